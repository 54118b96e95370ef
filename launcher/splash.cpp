#include "launcher/splash.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>

namespace till::launcher {

namespace {

// The dialogs' texts are Chinese; the toolkit's default face has no Chinese
// glyphs, so its standard face is pointed at the Chinese font the screen uses.
// A leading space names the plain style.
constexpr const char* kDialogFace = " WenQuanYi Zen Hei";
constexpr Fl_Fontsize kDialogFontSize = 16;
constexpr Fl_Color kPlainBackground = FL_DARK_YELLOW;  // when the picture cannot be shown

// Notices of the worker thread, shown as message boxes by the window's
// thread, or on the terminal once the display is lost.
class MessageBoxNotices : public Notices {
 public:
  // Worker thread: waits until the box is answered.
  void show(const std::string& text, const std::string& title) override {
    Request request{text, title, false, {}};
    std::future<void> answered = request.done.get_future();
    if (!post(request)) {
      TerminalNotices().show(text, title);
      return;
    }
    answered.wait();
    std::lock_guard<std::mutex> lock(mutex_);
    pending_ = nullptr;
  }

  // Window's thread: the display is gone; the notice waiting for an answer
  // goes to the terminal, and so do the later ones.
  void displayLost() {
    std::lock_guard<std::mutex> lock(mutex_);
    displayLost_ = true;
    if (pending_ != nullptr && !pending_->answered) {
      TerminalNotices().show(pending_->text, pending_->title);
      answer(*pending_);
    }
  }

 private:
  struct Request {
    const std::string& text;
    const std::string& title;
    bool answered = false;
    std::promise<void> done;
  };

  bool post(Request& request) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (displayLost_) return false;
    pending_ = &request;
    if (Fl::awake(showPendingBox, this) == 0) return true;
    pending_ = nullptr;
    return false;
  }

  static void showPendingBox(void* self) { static_cast<MessageBoxNotices*>(self)->showPending(); }

  void showPending() {
    Request* request = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (pending_ == nullptr || pending_->answered) return;
      request = pending_;  // stays alive: its worker waits for the answer
    }
    fl_message_title(request->title.c_str());
    fl_message("%s", request->text.c_str());
    std::lock_guard<std::mutex> lock(mutex_);
    if (!request->answered) answer(*request);
  }

  static void answer(Request& request) {
    request.answered = true;
    request.done.set_value();
  }

  std::mutex mutex_;
  Request* pending_ = nullptr;
  bool displayLost_ = false;
};

// The start-up under way. Xlib's handler of a lost display takes no data of
// ours, so it finds the start-up here; the outcome is set once it is known.
struct StartUp {
  std::function<Outcome(Notices&)> work;
  MessageBoxNotices notices;
  std::atomic<bool> begun{false};
  std::promise<Outcome> outcome;
};
StartUp* current = nullptr;

// Xlib ends the program when this handler returns, so it does not return:
// it lets the start-up finish without the window and exits with its outcome.
int finishWithoutDisplay(Display*) {
  if (!current->begun) {
    TerminalNotices notices;
    std::_Exit(static_cast<int>(current->work(notices)));
  }
  current->notices.displayLost();
  std::_Exit(static_cast<int>(current->outcome.get_future().get()));
}

// Reaches the display the environment names, without the toolkit's own
// open, which ends the program when there is none.
bool openDisplay() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  fl_open_display(display);
  XSetIOErrorHandler(finishWithoutDisplay);  // after the toolkit's, which would end the program
  return true;
}

// The message boxes' face and button, and the class (WM_CLASS) by which a
// window manager's rules know this program's windows.
void setUpToolkit() {
  Fl_Window::default_xclass(kSplashTitle);
  Fl::set_font(FL_HELVETICA, kDialogFace);
  fl_message_font(FL_HELVETICA, kDialogFontSize);
  fl_close = kOkButton;
}

// The toolkit's descriptors (its wake-up pipe) are not for the application
// process this program starts, which would otherwise hold them for its life.
void keepDescriptorsFromChildren() {
  constexpr unsigned kFirstAfterStandard = 3;
  ::close_range(kFirstAfterStandard, ~0U, CLOSE_RANGE_CLOEXEC);  // best effort: an old kernel leaves them
}

bool decoded(Fl_PNG_Image& image) { return image.fail() == 0 && image.w() > 0; }

struct SplashWindow {
  Fl_PNG_Image picture{nullptr, splashPicture().data(), static_cast<int>(splashPicture().size())};
  Fl_PNG_Image icon{nullptr, splashIcon().data(), static_cast<int>(splashIcon().size())};
  Fl_Window window{(Fl::w() - kSplashWidth) / 2, (Fl::h() - kSplashHeight) / 2, kSplashWidth, kSplashHeight,
                   kSplashTitle};
  Fl_Box box{0, 0, kSplashWidth, kSplashHeight};

  SplashWindow() {
    window.end();
    window.border(0);
    // Escape or a window manager's close must not take the window away mid-start.
    window.callback([](Fl_Widget*, void*) {});
    if (decoded(picture)) box.image(picture);
    else window.color(kPlainBackground);
    if (decoded(icon)) Fl_Window::default_icon(&icon);  // the message boxes' too
  }
};

}  // namespace

std::optional<Outcome> startWithSplash(const std::function<Outcome(Notices&)>& work) {
  // Kept to the program's end: the display can be lost until then.
  current = new StartUp{work, {}, {}, {}};
  if (!openDisplay()) {
    delete current;
    current = nullptr;
    return std::nullopt;
  }
  Fl::lock();  // lets the worker post message boxes to this thread
  keepDescriptorsFromChildren();
  setUpToolkit();

  // The start-up begins at once; the window comes up beside it, and the
  // message boxes it asks for wait for the loop below.
  std::atomic<bool> done{false};
  Outcome outcome = Outcome::StartFailed;
  current->begun = true;
  std::thread worker([&] {
    try {
      outcome = work(current->notices);
    } catch (const std::exception& e) {
      std::cerr << "tillstart: " << e.what() << "\n";
    }
    current->outcome.set_value(outcome);
    done = true;
    Fl::awake();
  });
  SplashWindow splash;
  splash.window.show();
  while (!done) Fl::wait();
  worker.join();
  splash.window.hide();
  Fl::flush();
  Fl::unlock();
  return outcome;
}

}  // namespace till::launcher
