// tillstart, run from a shop folder as a user starts it: the start-up's
// outcomes as exit statuses, notices on the terminal, and the processes it
// leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "tests/launcher/launcher_machine.h"

namespace till {
namespace {

using testing::eventually;
using namespace testing;  // the launcher's texts and statuses

class LauncherTest : public LauncherMachine {};

struct Case {
  const char* name;
  std::function<void(LauncherTest&, const std::string& shop, std::vector<ObjectRef>& held)> before;
  std::string environment;
  int status;
  std::string notice;         // "" for none
  std::size_t processesAfter;  // application processes running afterwards
  int tillsAfter;
};

TEST_F(LauncherTest, StartUpOutcomes) {
  const Case cases[] = {
      {"no application running", nullptr, "", kOpened, "", 1, 1},
      {"one running with another caption",
       [](LauncherTest&, const std::string&, std::vector<ObjectRef>& held) {
         ObjectRef other = CreateObject("Excel.Application");
         other->get("Workbooks").object()->call("Add");
         held.push_back(other);
       },
       "", kOpened, "", 2, 1},
      {"the till already running",
       [](LauncherTest& t, const std::string& shop, std::vector<ObjectRef>&) {
         ASSERT_EQ(t.tillstart(shop).status, kOpened);
       },
       "", kAlreadyOpenStatus, kAlreadyOpen, 1, 1},
      {"the library missing",
       [](LauncherTest&, const std::string& shop, std::vector<ObjectRef>&) {
         std::filesystem::remove(shop + "/Dava/tillkit.so");
       },
       "", kFilesMissing, kMissingFiles, 0, 0},
      {"the workbook missing",
       [](LauncherTest&, const std::string& shop, std::vector<ObjectRef>&) {
         std::filesystem::remove(shop + "/Dava/ZOrevaziz.xls");
       },
       "", kFilesMissing, kMissingFiles, 0, 0},
      {"a wrong workbook password", nullptr, "TILL_WORKBOOK_PASSWORD=wrong", kStartFailed, kMissingFiles, 0, 0},
      {"a damaged workbook",
       [](LauncherTest&, const std::string& shop, std::vector<ObjectRef>&) {
         std::ofstream(shop + "/Dava/ZOrevaziz.xls", std::ios::trunc) << "damaged";
       },
       "", kStartFailed, kMissingFiles, 0, 0},
      // No display to show the window on: the notices go to the terminal.
      {"a display that cannot be reached, the library missing",
       [](LauncherTest&, const std::string& shop, std::vector<ObjectRef>&) {
         std::filesystem::remove(shop + "/Dava/tillkit.so");
       },
       "DISPLAY=:65000", kFilesMissing, kMissingFiles, 0, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string shop = makeShop("shop" + std::to_string(++n));
    std::vector<ObjectRef> held;
    if (c.before) c.before(*this, shop, held);
    const testing::CommandResult result = tillstart(shop, c.environment);
    EXPECT_EQ(result.status, c.status) << result.output;
    if (c.notice.empty()) EXPECT_EQ(result.output, "");
    else EXPECT_NE(result.output.find(c.notice), std::string::npos) << result.output;
    // A host that could not open the workbook ends once the launcher lets go.
    EXPECT_TRUE(eventually([&] { return servers().size() == c.processesAfter; })) << servers().size();
    EXPECT_EQ(tills(), c.tillsAfter);
    held.clear();
    endServers();
  }
}

}  // namespace
}  // namespace till
