// tillstart: opens the till. Run from the shop folder's copy (the folder
// holding Dava). It takes no arguments; its notices go to the terminal.
// Exit status: 0 the till was opened, 1 a file of Dava is missing, 2 the
// till is already open, 3 the application could not be started or the
// workbook not opened.
#include <filesystem>
#include <iostream>

#include "launcher/launcher.h"

namespace {

class TerminalNotices : public till::launcher::Notices {
 public:
  void show(const std::string& text, const std::string& title) override {
    if (title.empty()) std::cerr << text << "\n";
    else std::cerr << title << ": " << text << "\n";
  }
};

}  // namespace

int main() {
  const std::string appFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  TerminalNotices notices;
  return static_cast<int>(till::launcher::launch(appFolder, notices));
}
