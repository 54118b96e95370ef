// tillscript: runs a Lua script that drives automation objects.
//   tillscript FILE.lua [args...]
// The script sees the globals of till::script::Engine and `arg` (arg[0] the
// script, arg[1..n] the arguments). Exit status: 0 when the script ends,
// kExitAutomationError with "error <number>: <description>" on standard error
// when an automation error is not caught, kExitScriptError for any other
// Lua error, kExitUsage for a wrong command line. The process hosts a
// spreadsheet application (application_host.h) that the script can reach.
#include <iostream>
#include <string>
#include <vector>

#include "platform/automation/automation_error.h"
#include "platform/script/application_host.h"
#include "platform/script/engine.h"
#include "platform/script/settings_object.h"

namespace {

constexpr int kExitAutomationError = 1;
constexpr int kExitScriptError = 2;
constexpr int kExitUsage = 64;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << "usage: tillscript FILE.lua [args...]\n";
    return kExitUsage;
  }
  const std::vector<std::string> args(argv + 2, argv + argc);
  try {
    till::script::ApplicationHost host;  // "Excel.Application" of this process
    till::script::Engine engine;
    engine.setGlobal("Settings", till::script::settingsObject());
    engine.runFile(argv[1], args);
  } catch (const till::AutomationError& e) {
    std::cout.flush();
    std::cerr << "tillscript: error " << e.number() << ": " << e.description();
    if (!e.source().empty()) std::cerr << " (" << e.source() << ")";
    std::cerr << "\n";
    return kExitAutomationError;
  } catch (const std::exception& e) {
    std::cout.flush();
    std::cerr << "tillscript: " << e.what() << "\n";
    return kExitScriptError;
  }
  return 0;
}
