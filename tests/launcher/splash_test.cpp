// tillstart on a display (a virtual X server of the test's own): the splash
// window while it works, its notices as message boxes answered with the
// keyboard, nothing on the terminal, the same exit statuses and tills as
// without a display.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <future>

#include "tests/launcher/launcher_machine.h"
// Last: Xlib's macros (Status, None, ...) would clash with the headers above.
#include "tests/launcher/x_display.h"

namespace till {
namespace {

using namespace testing;

constexpr const char* kSplashTitle = "tillstart";
constexpr long kIconSize = 48;
constexpr auto kAnswerTimeout = std::chrono::seconds(30);
constexpr int kPresses = 5;
constexpr auto kPressInterval = std::chrono::seconds(2);
constexpr double kPictureShare = 0.9;  // of the splash's top band drawn in the picture's warm colours
constexpr int kTopBandRows = 10;       // above any message box, which opens under the pointer in the middle

// The picture's background: bright, red well above green, green above blue.
bool warmOrange(const Rgb& p) {
  constexpr int kBright = 150, kRedOverGreen = 30;
  return p.r > kBright && p.r > p.g + kRedOverGreen && p.g > p.b;
}

class SplashTest : public LauncherMachine {
 protected:
  void SetUp() override {
    LauncherMachine::SetUp();
    ASSERT_TRUE(x_.ok()) << "Xvfb could not be started (scripts/deps.sh installs it)";
  }

  // tillstart on the test's display, running while the test looks at the
  // screen. The till's own screen (a browser) stays closed: only the
  // launcher's windows are looked at.
  std::future<CommandResult> startOnDisplay(const std::string& shop) {
    return std::async(std::launch::async,
                      [this, shop] { return tillstart(shop, "TILL_NO_BROWSER=1 DISPLAY=" + x_.name()); });
  }

  // Whether the splash shows the picture: its top band in warm orange, not
  // black (not drawn) nor the plain colour left when the picture fails.
  bool splashShowsPicture() {
    const std::optional<Window> splash = x_.windowTitled(kSplashTitle);
    if (!splash) return false;
    int width = 0, height = 0;
    const std::vector<Rgb> pixels = x_.pixelsOf(*splash, width, height);
    const std::size_t band = std::min<std::size_t>(pixels.size(), std::size_t(width) * kTopBandRows);
    std::size_t warm = 0;
    for (std::size_t i = 0; i < band; ++i)
      if (warmOrange(pixels[i])) ++warm;
    return band > 0 && warm >= kPictureShare * band;
  }

  // Presses Return in the message box titled `title`, again while it stays
  // up: a key pressed in the moment the box is being mapped can be lost.
  void answer(std::future<CommandResult>& started, const std::string& title) {
    for (int press = 0; press < kPresses; ++press) {
      const std::optional<Window> box = x_.windowTitled(title);
      if (!box) return;
      x_.pressKey(*box, XK_Return);
      if (started.wait_for(kPressInterval) == std::future_status::ready) return;
    }
  }

  XDisplay x_;
};

using Prepare = std::function<void(SplashTest&, const std::string& shop)>;

struct NoticeCase {
  const char* name;
  Prepare before;
  int status;
  const char* boxTitle;  // the message box's title
  const char* notice;    // its text, which must not reach the terminal
  int tillsAfter;
};

// Each notice is a message box over the splash instead of a line on the
// terminal; answering it ends tillstart with the status of its outcome.
TEST_F(SplashTest, NoticesAreMessageBoxesOverTheSplash) {
  const NoticeCase cases[] = {
      {"the library missing",
       [](SplashTest&, const std::string& shop) { std::filesystem::remove(shop + "/Dava/tillkit.so"); },
       kFilesMissing, kMissingFilesTitle, kMissingFilesText, 0},
      {"a damaged workbook",
       [](SplashTest&, const std::string& shop) {
         std::ofstream(shop + "/Dava/ZOrevaziz.xls", std::ios::trunc) << "damaged";
       },
       kStartFailed, kMissingFilesTitle, kMissingFilesText, 0},
      {"the till already running",
       [](SplashTest& t, const std::string& shop) { ASSERT_EQ(t.tillstart(shop).status, kOpened); }, kAlreadyOpenStatus,
       "", kAlreadyOpen, 1},
  };
  int n = 0;
  for (const NoticeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shop = makeShop("shop" + std::to_string(++n));
    c.before(*this, shop);
    std::future<CommandResult> started = startOnDisplay(shop);

    EXPECT_TRUE(eventually([&] { return x_.windowTitled(c.boxTitle).has_value(); })) << "no message box";
    EXPECT_TRUE(eventually([&] { return splashShowsPicture(); })) << "the splash is not on the screen";
    answer(started, c.boxTitle);

    if (started.wait_for(kAnswerTimeout) != std::future_status::ready) {
      x_.stop();  // tillstart loses its display and ends
      FAIL() << "tillstart did not end once its message box was answered";
    }
    const CommandResult result = started.get();
    EXPECT_EQ(result.status, c.status) << result.output;
    EXPECT_EQ(result.output.find(c.notice), std::string::npos) << result.output;
    EXPECT_TRUE(eventually([&] { return x_.viewableWindows().empty(); })) << "windows left on the screen";
    EXPECT_EQ(tills(), c.tillsAfter);
    endServers();
  }
}

// The splash, with its picture and icon, stays up while the till opens and
// goes when tillstart ends.
TEST_F(SplashTest, SplashShowsWhileTheTillOpens) {
  const std::string shop = makeShop("shop");
  std::future<CommandResult> started = startOnDisplay(shop);
  bool seen = false;
  long iconWidth = 0;
  while (started.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
    if (seen || !splashShowsPicture()) continue;
    seen = true;
    if (const std::optional<Window> splash = x_.windowTitled(kSplashTitle)) iconWidth = x_.iconWidth(*splash);
  }
  const CommandResult result = started.get();
  EXPECT_TRUE(seen);
  EXPECT_EQ(iconWidth, kIconSize);
  EXPECT_EQ(result.status, kOpened) << result.output;
  for (const char* notice : {kMissingFilesText, kAlreadyOpen})
    EXPECT_EQ(result.output.find(notice), std::string::npos) << result.output;
  EXPECT_TRUE(eventually([&] { return x_.viewableWindows().empty(); }));
  EXPECT_EQ(tills(), 1);
}

// The display lost midway (its server ends): the start-up goes on to its end
// without the window, its notices on the terminal, with the same status.
TEST_F(SplashTest, LosingTheDisplayWhileAMessageBoxWaits) {
  const std::string shop = makeShop("shop");
  std::filesystem::remove(shop + "/Dava/tillkit.so");
  std::future<CommandResult> started = startOnDisplay(shop);
  EXPECT_TRUE(eventually([&] { return x_.windowTitled(kMissingFilesTitle).has_value(); })) << "no message box";
  x_.stop();
  ASSERT_EQ(started.wait_for(kAnswerTimeout), std::future_status::ready);
  const CommandResult result = started.get();
  EXPECT_EQ(result.status, kFilesMissing) << result.output;
  EXPECT_NE(result.output.find(kMissingFiles), std::string::npos) << result.output;
}

TEST_F(SplashTest, LosingTheDisplayWhileTheTillOpens) {
  const std::string shop = makeShop("shop");
  std::future<CommandResult> started = startOnDisplay(shop);
  EXPECT_TRUE(eventually([&] { return x_.windowTitled(kSplashTitle).has_value(); }));
  x_.stop();
  ASSERT_EQ(started.wait_for(kAnswerTimeout), std::future_status::ready);
  const CommandResult result = started.get();
  EXPECT_EQ(result.status, kOpened) << result.output;
  EXPECT_EQ(tills(), 1);
}

}  // namespace
}  // namespace till
