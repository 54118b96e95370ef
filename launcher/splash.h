// The launcher's window: a small borderless window showing the splash
// picture while the start-up runs, and the start-up's notices as message
// boxes of the same toolkit (FLTK), each with its title and one OK button.
//
// Contract
//   startWithSplash(work) connects to the X display the environment names
//   (DISPLAY; a Wayland desktop serves it through its X server), shows the
//   window centred on the screen and runs `work` on a worker thread while
//   this thread keeps the window drawn. Each notice `work` shows becomes a
//   modal message box over the window; `work` waits until it is answered.
//   The window closes when `work` returns; the result is what `work`
//   returned. When no display can be reached it returns nullopt without
//   running `work`: the caller runs it with its notices on the terminal.
//
//   The window never fails the start-up: a picture that cannot be decoded
//   leaves a plain window, a message box that cannot be posted goes to the
//   terminal, and when the display is lost midway (its server ends, a
//   remote session drops) the start-up goes on to its end, any notice still
//   unanswered and every later one on the terminal, and the program ends
//   with the start-up's outcome as its exit status.
#pragma once

#include <functional>
#include <optional>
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

std::optional<Outcome> startWithSplash(const std::function<Outcome(Notices&)>& work);

}  // namespace till::launcher
