// A virtual X display for tests of windows: an Xvfb server of the test's own
// (it picks a free display number itself), with the few things a test does
// on it as a person would: find a window by its title, look at its pixels,
// press a key in it.
#pragma once

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace till::testing {

struct Rgb {
  int r = 0, g = 0, b = 0;
};

class XDisplay {
 public:
  static constexpr int kWidth = 800, kHeight = 600;
  static constexpr int kStartTimeoutMs = 10000;

  // Starts Xvfb and connects to it; ok() tells whether both worked.
  XDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]), screen = std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24";
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&server_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) server_ = 0;
    else name_ = ":" + readNumber(fds[0]);
    ::close(fds[0]);
    if (name_.size() > 1) display_ = XOpenDisplay(name_.c_str());
    // A window that goes while the test looks at it is no reason to end the test.
    XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  }

  ~XDisplay() { stop(); }

  // Disconnects and ends the server: every client of the display loses it.
  void stop() {
    if (display_ != nullptr) XCloseDisplay(display_);
    display_ = nullptr;
    if (server_ > 0) {
      ::kill(server_, SIGTERM);
      ::waitpid(server_, nullptr, 0);
    }
    server_ = 0;
  }

  bool ok() const { return display_ != nullptr; }
  const std::string& name() const { return name_; }  // for DISPLAY, e.g. ":1"

  // The viewable top-level windows.
  std::vector<Window> viewableWindows() {
    std::vector<Window> found;
    Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display_, root, &root, &parent, &children, &count)) return found;
    for (unsigned i = 0; i < count; ++i)
      if (viewable(children[i])) found.push_back(children[i]);
    if (children != nullptr) XFree(children);
    return found;
  }

  // The viewable top-level windows whose title is `title`.
  std::vector<Window> windowsTitled(const std::string& title) {
    std::vector<Window> found;
    for (Window w : viewableWindows())
      if (titleOf(w) == title) found.push_back(w);
    return found;
  }

  std::optional<Window> windowTitled(const std::string& title) {
    const std::vector<Window> found = windowsTitled(title);
    if (found.empty()) return std::nullopt;
    return found.front();
  }

  // The window's pixels as the screen shows them, row by row.
  std::vector<Rgb> pixelsOf(Window window, int& width, int& height) {
    XWindowAttributes attributes;
    width = height = 0;
    if (!XGetWindowAttributes(display_, window, &attributes)) return {};
    width = attributes.width;
    height = attributes.height;
    std::vector<Rgb> pixels;
    XImage* image = XGetImage(display_, window, 0, 0, width, height, AllPlanes, ZPixmap);
    if (image == nullptr) return pixels;
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const unsigned long p = XGetPixel(image, x, y);
        pixels.push_back({int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)});
      }
    XDestroyImage(image);
    return pixels;
  }

  // The width of the window's icon (_NET_WM_ICON, its first image); 0 for none.
  long iconWidth(Window window) {
    const Atom icon = XInternAtom(display_, "_NET_WM_ICON", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    long width = 0;
    if (XGetWindowProperty(display_, window, icon, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after, &data) ==
            Success &&
        data != nullptr) {
      if (items == 1) width = reinterpret_cast<long*>(data)[0];
      XFree(data);
    }
    return width;
  }

  // Gives `window` the keyboard and presses and releases `key` there.
  void pressKey(Window window, KeySym key) {
    XSetInputFocus(display_, window, RevertToPointerRoot, CurrentTime);
    const KeyCode code = XKeysymToKeycode(display_, key);
    XTestFakeKeyEvent(display_, code, True, CurrentTime);
    XTestFakeKeyEvent(display_, code, False, CurrentTime);
    XFlush(display_);
  }

 private:
  static std::string readNumber(int fd) {
    std::string number;
    pollfd wait{fd, POLLIN, 0};
    char c = 0;
    while (::poll(&wait, 1, kStartTimeoutMs) == 1 && ::read(fd, &c, 1) == 1 && c != '\n') number += c;
    return number;
  }

  bool viewable(Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, window, &attributes) && attributes.map_state == IsViewable;
  }

  // The UTF-8 title (_NET_WM_NAME), else the plain WM_NAME.
  std::string titleOf(Window window) {
    const Atom netName = XInternAtom(display_, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display_, "UTF8_STRING", False);
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display_, window, netName, 0, 1024, False, utf8, &type, &format, &items, &after, &data) ==
            Success &&
        data != nullptr) {
      title.assign(reinterpret_cast<char*>(data), items);
      XFree(data);
      return title;
    }
    char* name = nullptr;
    if (XFetchName(display_, window, &name) && name != nullptr) {
      title = name;
      XFree(name);
    }
    return title;
  }

  pid_t server_ = 0;
  std::string name_;
  Display* display_ = nullptr;
};

}  // namespace till::testing
