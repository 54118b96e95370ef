// tillstart: opens the till. Run from the shop folder's copy (the folder
// holding Dava). It takes no arguments. With a display it shows its splash
// window while it works and its notices as message boxes; without one (or
// when the display cannot be opened) its notices go to the terminal.
// Exit status: 0 the till was opened, 1 a file of Dava is missing, 2 the
// till is already open, 3 the application could not be started or the
// workbook not opened.
#include <filesystem>

#include "launcher/launcher.h"
#include "launcher/splash.h"

int main() {
  using namespace till::launcher;
  const std::string appFolder = std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
  const auto start = [&](Notices& notices) { return launch(appFolder, notices); };
  if (const std::optional<Outcome> outcome = startWithSplash(start)) return static_cast<int>(*outcome);
  TerminalNotices notices;
  return static_cast<int>(start(notices));
}
