// A test machine for the launcher: shops made by tillshop, tillstart run from
// a shop folder as a user starts it, and the tills running afterwards.
#pragma once

#include <string>

#include "platform/automation/objects.h"
#include "platform/automation/remote.h"
#include "tests/host/till_machine.h"

namespace till::testing {

inline constexpr const char* kTillCaption = "Vendalo收银机";
inline constexpr const char* kMissingFilesTitle = "错误提示";
inline constexpr const char* kMissingFilesText = "发生了错误，缺失了文件，可能是文件被删改移。";
inline constexpr const char* kMissingFiles = "错误提示: 发生了错误，缺失了文件，可能是文件被删改移。";
inline constexpr const char* kAlreadyOpen = "Vendalo收银机已经打开!";
enum LaunchStatus { kOpened = 0, kFilesMissing = 1, kAlreadyOpenStatus = 2, kStartFailed = 3 };

class LauncherMachine : public TillMachine {
 public:
  // Runs the shop's tillstart. It sees no display unless `environment`
  // names one (e.g. "DISPLAY=:1").
  CommandResult tillstart(const std::string& shop, const std::string& environment = "") {
    return run("env -u DISPLAY -u WAYLAND_DISPLAY " + environment + " '" + shop + "/tillstart'");
  }
  // The running applications that show the till.
  int tills() {
    int count = 0;
    for (const ObjectRef& app : runningObjectsOfClass("Excel.Application"))
      if (app->get("Caption").toText() == kTillCaption) ++count;
    return count;
  }
  // Ends every application process of this machine.
  void endServers() {
    for (pid_t pid : servers()) ::kill(pid, SIGKILL);
    EXPECT_TRUE(eventually([&] { return servers().empty(); }));
  }
};

}  // namespace till::testing
