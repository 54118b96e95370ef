/*
 * Sends printed pages to PDF files in a folder and optionally on to a printer. print renders the
 * job through the PDF service under a name taken from a per-process counter, tells the watcher,
 * and then hands the file to lp when the printer setting is non-empty.
 */
#include "host/print_room.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/automation/remote.h"
#include "platform/settings/settings.h"

extern char** environ;

namespace till::host {

namespace {

constexpr const char* kPrintProgram = "lp";

// `lp -d printer file`, waited for; false when it cannot start or fails.
bool sendToPrinter(const std::string& printer, const std::string& file) {
  std::vector<std::string> words{kPrintProgram, "-d", printer, file};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  // posix_spawnp finds lp on PATH and starts it with the argument vector, with no shell involved.
  if (::posix_spawnp(&pid, kPrintProgram, nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // The wait is retried when interrupted by a signal, so an EINTR is not reported as a failed
  // print.
  while (::waitpid(pid, &status, 0) < 0)
    if (errno != EINTR) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string printFolder() {
  if (const char* given = std::getenv("TILL_PRINT_DIR"); given && *given) return given;
  return runtimeFolder() + "/prints";
}

PrintRoom::PrintRoom(std::string folder, sheet::Application& app)
    : folder_(std::filesystem::absolute(folder).lexically_normal().string()), app_(app), pdf_(folder_) {}

void PrintRoom::print(const sheet::PrintJob& job) {
  if (!job.printToFile.empty()) return pdf_.print(job);
  std::error_code ignored;
  // The permissions are set only when this call created the folder.
  if (std::filesystem::create_directories(folder_, ignored)) ::chmod(folder_.c_str(), S_IRWXU);
  const std::string name = "print-" + std::to_string(next_++) + ".pdf";
  sheet::PrintJob toFile = job;
  toFile.printToFile = folder_ + "/" + name;
  pdf_.print(toFile);
  const std::string printer = settings::get(kPrinterSetting, "");
  if (watcher_) watcher_(name);
  // A refused print shows a message naming the printer and the saved file; it raises nothing, so
  // print still returns normally.
  if (!printer.empty() && !sendToPrinter(printer, toFile.printToFile))
    app_.msgBox("打印机" + printer + "没有接受打印，页面已保存在" + toFile.printToFile + "。", vb::kOKOnly, app_.caption());
}

}  // namespace till::host
