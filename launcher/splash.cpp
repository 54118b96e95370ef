#include "launcher/splash.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_PNG_Image.H>
#include <FL/Fl_Window.H>
#include <FL/fl_ask.H>
#include <FL/x.H>
#include <unistd.h>

#include <atomic>
#include <future>
#include <iostream>
#include <thread>

namespace till::launcher {

namespace {

// The dialogs' texts are Chinese; the toolkit's default face has no Chinese
// glyphs, so its standard face is pointed at the Chinese font the screen uses.
// A leading space names the plain style.
constexpr const char* kDialogFace = " WenQuanYi Zen Hei";
constexpr Fl_Fontsize kDialogFontSize = 16;
constexpr Fl_Color kPlainBackground = FL_DARK_YELLOW;  // when the picture cannot be shown

// A notice handed from the worker to the window's thread, answered there.
struct NoticeRequest {
  const std::string& text;
  const std::string& title;
  std::promise<void> answered;
};

void showMessageBox(void* data) {
  auto* request = static_cast<NoticeRequest*>(data);
  fl_message_title(request->title.c_str());
  fl_message("%s", request->text.c_str());
  request->answered.set_value();
}

// Notices of the worker thread, shown as message boxes by the window's thread.
class MessageBoxNotices : public Notices {
 public:
  void show(const std::string& text, const std::string& title) override {
    NoticeRequest request{text, title, {}};
    std::future<void> answer = request.answered.get_future();
    if (Fl::awake(showMessageBox, &request) != 0) {
      TerminalNotices().show(text, title);
      return;
    }
    answer.wait();
  }
};

// Reaches the display the environment names, without the toolkit's own
// open, which ends the program when there is none.
bool openDisplay() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  fl_open_display(display);
  return true;
}

void useChineseFace() {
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

}  // namespace

struct SplashScreen::Window {
  Fl_PNG_Image picture{nullptr, splashPicture().data(), static_cast<int>(splashPicture().size())};
  Fl_PNG_Image icon{nullptr, splashIcon().data(), static_cast<int>(splashIcon().size())};
  Fl_Window window{(Fl::w() - kSplashWidth) / 2, (Fl::h() - kSplashHeight) / 2, kSplashWidth, kSplashHeight,
                   kSplashTitle};
  Fl_Box box{0, 0, kSplashWidth, kSplashHeight};

  Window() {
    window.end();
    window.border(0);
    // Escape or a window manager's close must not take the window away mid-start.
    window.callback([](Fl_Widget*, void*) {});
    if (decoded(picture)) box.image(picture);
    else window.color(kPlainBackground);
    if (decoded(icon)) Fl_Window::default_icon(&icon);  // the message boxes' too
  }
};

SplashScreen::SplashScreen() = default;
SplashScreen::~SplashScreen() = default;

std::unique_ptr<SplashScreen> SplashScreen::open() {
  if (!openDisplay()) return nullptr;
  useChineseFace();
  std::unique_ptr<SplashScreen> splash(new SplashScreen);
  splash->window_ = std::make_unique<Window>();
  splash->window_->window.show();
  Fl::flush();
  return splash;
}

Outcome SplashScreen::runWhileShown(const std::function<Outcome(Notices&)>& work) {
  Fl::lock();  // lets the worker post message boxes to this thread
  keepDescriptorsFromChildren();
  MessageBoxNotices notices;
  std::atomic<bool> done{false};
  Outcome outcome = Outcome::StartFailed;
  std::thread worker([&] {
    try {
      outcome = work(notices);
    } catch (const std::exception& e) {
      std::cerr << "tillstart: " << e.what() << "\n";
    }
    done = true;
    Fl::awake();
  });
  while (!done) Fl::wait();
  worker.join();
  window_->window.hide();
  Fl::flush();
  Fl::unlock();
  return outcome;
}

}  // namespace till::launcher
