// A machine of its own for tests that start till processes: a temporary
// folder with its class registry (the host registered as the local server
// of "Excel.Application") and its runtime folder, and shops made in it by
// tillshop. Every server process started in it is killed at the end.
#pragma once

#include <gtest/gtest.h>

#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/processes.h"

namespace till::testing {

inline constexpr const char* kAdminCode = "boss";
inline constexpr const char* kAdminPassword = "s3cret";

struct CommandResult {
  int status = -1;  // the exit status, -1 when killed
  std::string output;
};

class TillMachine : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/till_machine_XXXXXX";
    root_ = ::mkdtemp(pattern);
    ::setenv("TILL_REGISTRY", (root_ + "/registry").c_str(), 1);
    ::setenv("TILL_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
    ::setenv("TILL_PRINT_DIR", root_.c_str(), 1);
    ASSERT_EQ(run(std::string("'") + TILLHOST_PATH + "' --register").status, 0);
  }

  void TearDown() override {
    const std::vector<pid_t> left = servers();
    for (pid_t pid : left) ::kill(pid, SIGKILL);
    for (pid_t pid : left) eventually([&] { return !processAlive(pid); });
    ::unsetenv("TILL_REGISTRY");
    ::unsetenv("TILL_RUNTIME_DIR");
    ::unsetenv("TILL_PRINT_DIR");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Runs a shell command; its output (both streams) and exit status.
  CommandResult run(const std::string& command) {
    const std::string out = root_ + "/out";
    const int status = std::system((command + " </dev/null >'" + out + "' 2>&1").c_str());
    CommandResult r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.output = text(out);
    return r;
  }

  // Makes a demo shop FOLDER (under the test's folder); tillshop copies the
  // launcher in beside its Dava. Returns FOLDER.
  std::string makeShop(const std::string& name) {
    const std::string folder = root_ + "/" + name;
    CommandResult made = run(std::string("TILLKIT_SO='") + TILLKIT_PATH + "' '" + TILLSHOP_PATH + "' new '" + folder +
                   "' --demo --admin-code " + kAdminCode + " --admin-password " + kAdminPassword);
    EXPECT_EQ(made.status, 0) << made.output;
    EXPECT_TRUE(std::filesystem::exists(folder + "/tillstart"));
    return folder;
  }
  static std::string workbookOf(const std::string& shop) { return shop + "/Dava/ZOrevaziz.xls"; }

  // The processes serving objects on this test's machine.
  std::vector<pid_t> servers() const {
    std::vector<pid_t> pids;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root_ + "/run", ec)) {
      if (entry.path().extension() != ".sock") continue;
      const pid_t pid = std::atoi(entry.path().stem().c_str());
      if (processAlive(pid)) pids.push_back(pid);
    }
    return pids;
  }

  std::string serverLog() const { return text(root_ + "/run/server.log"); }

  static std::string text(const std::string& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  std::string root_;
};

}  // namespace till::testing
