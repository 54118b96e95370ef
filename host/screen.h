// Screen: the till's screen appears when the application is made visible.
//
// Contract
//   afterAction() (workbook thread, after every action) starts the screen
//   server the first time the application's Visible is true, routes the
//   application's message boxes and input boxes (InputBox, and PasswordBox
//   in a masked field) to the screen from then on, prints the
//   screen's address (with its token) on standard output and in
//   "<runtime folder>/<pid>.screen" (readable by this user only), and opens
//   Chromium in app mode on it when a display is present (DISPLAY or
//   WAYLAND_DISPLAY set, and TILL_NO_BROWSER unset). Later calls send the
//   open screens what changed, and the progress of long work (at most every
//   kProgressInterval, and its end). From then on what `prints` prints is offered
//   on the screens too. The destructor closes the screen.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "platform/automation/work_queue.h"

namespace till::host {

inline constexpr std::chrono::milliseconds kProgressInterval{100};

class Host;
class PrintRoom;
class ScreenServer;

class Screen {
 public:
  Screen(WorkQueue& queue, Host& host, PrintRoom& prints);
  ~Screen();
  void afterAction();

 private:
  void show();
  class Input;
  class Progress;
  WorkQueue& queue_;
  Host& host_;
  PrintRoom& prints_;
  std::unique_ptr<ScreenServer> server_;
  std::unique_ptr<Input> input_;
  std::unique_ptr<Progress> progress_;
  std::string addressFile_;
};

}  // namespace till::host
