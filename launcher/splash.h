// The launcher's window: a small borderless window showing the splash
// picture while the start-up runs, and the start-up's notices as message
// boxes of the same toolkit (FLTK), each with its title and one OK button.
//
// Contract
//   SplashScreen::open() connects to the X display the environment names
//   (DISPLAY; a Wayland desktop serves it through its X server) and shows
//   the window centred on the screen. It returns nullptr when no display can
//   be reached; the caller then shows its notices on the terminal. The
//   window never fails the start-up: a picture that cannot be decoded leaves
//   a plain window, a message box that cannot be posted goes to the terminal.
//
//   runWhileShown(work) runs `work` on a worker thread while this thread
//   keeps the window drawn. Each notice `work` shows becomes a modal message
//   box over the window; `work` waits until it is answered. The window
//   closes when `work` returns; runWhileShown returns what `work` returned.
//   Call it once.
#pragma once

#include <functional>
#include <memory>
#include <span>

#include "launcher/launcher.h"

namespace till::launcher {

// The size of the splash picture and of the window, in pixels.
inline constexpr int kSplashWidth = 440;
inline constexpr int kSplashHeight = 220;
// The size of the window's icon (square), in pixels.
inline constexpr int kSplashIconSize = 48;

// The window's title, by which a window manager or a test finds it.
inline constexpr const char* kSplashTitle = "tillstart";

// The label of the message boxes' only button.
inline constexpr const char* kOkButton = "确定";

// The splash picture and the icon as PNG bytes, drawn at build time by splash_art.
std::span<const unsigned char> splashPicture();
std::span<const unsigned char> splashIcon();

class SplashScreen {
 public:
  static std::unique_ptr<SplashScreen> open();
  ~SplashScreen();

  Outcome runWhileShown(const std::function<Outcome(Notices&)>& work);

 private:
  SplashScreen();
  struct Window;
  std::unique_ptr<Window> window_;
};

}  // namespace till::launcher
