// Small helpers shared by the test suites.
#pragma once

#include <cstdio>
#include <string>

#include "platform/automation/automation_error.h"

namespace till::testing {

// The name generator of a parametrised suite whose cases carry a `name`:
//   INSTANTIATE_TEST_SUITE_P(Jet, RewriteTest, ::testing::ValuesIn(kRewrites), till::testing::CaseName());
// The name is part of the test's full name, so it must be unique within the
// suite and hold only letters, digits and underscores.
struct CaseName {
  template <typename ParamInfo>
  std::string operator()(const ParamInfo& info) const {
    return std::string(info.param.name);
  }
};

// The number of the AutomationError `fn` throws, or 0 when it throws none.
template <typename Fn>
int errorOf(Fn&& fn) {
  try {
    fn();
  } catch (const AutomationError& e) {
    return e.number();
  }
  return 0;
}

struct CommandRun {
  int status = -1;     // as pclose gives it: 0 on success
  std::string output;  // standard output and standard error together
};

// Runs a shell command and collects what it prints.
inline CommandRun runCommand(const std::string& command) {
  CommandRun run;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buf[4096];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) run.output.append(buf, n);
  run.status = ::pclose(pipe);
  return run;
}

}  // namespace till::testing
