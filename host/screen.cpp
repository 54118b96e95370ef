/*
 * Starts the screen server the first time afterAction finds the spreadsheet visible and the host
 * not stopped. It then points the print watcher, the message box hook and the input and progress
 * services at that server. The address goes to standard output, to a per-process file and, when a
 * display is present, to a browser. The destructor clears every hook before stopping the server
 * and deleting the address file.
 */
#include "host/screen.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "host/host.h"
#include "host/print_room.h"
#include "host/screen_server.h"
#include "platform/automation/remote.h"
#include "platform/script/message_boxes.h"

extern char** environ;

namespace till::host {

namespace {

constexpr const char* kBrowser = "/usr/bin/chromium";

bool displayPresent() {
  // Any value of TILL_NO_BROWSER, even an empty one, disables the browser.
  if (std::getenv("TILL_NO_BROWSER")) return false;
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"})
    if (const char* v = std::getenv(name); v && *v) return true;
  return false;
}

// Chromium in app mode (no tabs, no address bar) on a profile of the till's own.
void openBrowser(const std::string& address) {
  const std::string profile = "--user-data-dir=" + runtimeFolder() + "/screen-browser";
  const std::string app = "--app=" + address;
  std::vector<std::string> words{kBrowser, app, profile, "--no-first-run", "--disable-sync",
                                 "--disable-background-networking", "--disable-component-update"};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawn uses the fixed path with no PATH search, and the child is not waited for; on
  // failure the address is written to standard error so it can be opened by hand.
  if (::posix_spawn(&pid, kBrowser, nullptr, nullptr, argv.data(), environ) != 0)
    std::cerr << "tillhost: cannot start " << kBrowser << "; open " << address << "\n";
}

// Writes the address where only this user can read it.
void writePrivately(const std::string& file, const std::string& text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, S_IRUSR | S_IWUSR);
  // When the file cannot be opened, the address is simply not written there; it still goes to
  // standard output.
  if (fd < 0) return;
  const std::string line = text + "\n";
  [[maybe_unused]] auto written = ::write(fd, line.data(), line.size());
  ::close(fd);
}

}  // namespace

// The application's input boxes, asked on the screen.
class Screen::Input : public sheet::InputService {
 public:
  explicit Input(ScreenServer& server) : server_(server) {}
  std::optional<std::string> ask(const std::string& prompt, const std::string& title, bool masked) override {
    return server_.askText(prompt, title, masked);
  }

 private:
  ScreenServer& server_;
};

// Progress of long work, shown on the screen: at most every
// kProgressInterval, so that a fast copy is not slowed by its own reports.
class Screen::Progress : public sheet::ProgressService {
 public:
  explicit Progress(ScreenServer& server) : server_(server) {}
  void progress(long done, long total) override {
    const auto now = std::chrono::steady_clock::now();
    // The final report (done reaching total) is always sent. Otherwise a report within 100 ms of
    // the last one sent is dropped, for example one 30 ms after.
    if (done < total && now - last_ < kProgressInterval) return;
    last_ = now;
    server_.progress(done, total);
  }

 private:
  ScreenServer& server_;
  std::chrono::steady_clock::time_point last_{};
};

Screen::Screen(WorkQueue& queue, Host& host, PrintRoom& prints) : queue_(queue), host_(host), prints_(prints) {}

Screen::~Screen() {
  // When show never ran, none of the hooks were set, so there is nothing to undo.
  if (!server_) return;
  script::setMessageBoxHook({});
  prints_.setWatcher({});
  host_.spreadsheet().setInputService(nullptr);
  host_.spreadsheet().setProgressService(nullptr);
  server_->stop();
  std::error_code ignored;
  std::filesystem::remove(addressFile_, ignored);
}

void Screen::afterAction() {
  // Once the server exists this branch is never taken again, so show runs at most once.
  if (!server_ && host_.spreadsheet().visible() && !host_.stopped()) show();
  if (server_) server_->afterAction();
}

void Screen::show() {
  server_ = std::make_unique<ScreenServer>(queue_, host_, screenWebFolder(), prints_.folder());
  server_->start();
  // The closures keep a raw pointer, so the destructor clears them before the server is stopped.
  ScreenServer* server = server_.get();
  prints_.setWatcher([server](const std::string& fileName) { server->printed(fileName); });
  script::setMessageBoxHook([server](const std::string& text, int buttons, const std::string& title) {
    return server->showMessage(text, buttons, title);
  });
  input_ = std::make_unique<Input>(*server_);
  host_.spreadsheet().setInputService(input_.get());
  progress_ = std::make_unique<Progress>(*server_);
  host_.spreadsheet().setProgressService(progress_.get());
  const std::string address = server_->address();
  // The process id in the file name keeps the address files of several hosts apart.
  addressFile_ = runtimeFolder() + "/" + std::to_string(::getpid()) + ".screen";
  writePrivately(addressFile_, address);
  std::cout << "till screen: " << address << std::endl;
  if (displayPresent()) openBrowser(address);
}

}  // namespace till::host
