// tillshop: makes a shop folder for the till.
//   tillshop new FOLDER [--demo] [--admin-code CODE] [--admin-password PASSWORD]
// The administrator's code and password are asked on the terminal when not
// given (the password without echo); without a terminal to ask on, tillshop
// stops with exit code 2. When the launcher and the application process are
// installed beside tillshop, FOLDER gets a copy of the launcher and the
// application process is registered, so FOLDER/tillstart opens the till. Exit codes: 0 made, 1 failed, 2 wrong use.
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>

#include "workbook/shop_folder.h"

extern char** environ;

namespace {

constexpr int kMade = 0, kFailed = 1, kWrongUse = 2;
constexpr const char* kHostFileName = "tillhost";

const char* const kUsage =
    "usage: tillshop new FOLDER [--demo] [--admin-code CODE] [--admin-password PASSWORD]\n";

struct Arguments {
  std::string folder;
  bool demo = false;
  std::optional<std::string> code, password;
};

std::optional<Arguments> parse(int argc, char** argv) {
  if (argc < 3 || std::string(argv[1]) != "new") return std::nullopt;
  Arguments a;
  a.folder = argv[2];
  for (int i = 3; i < argc; ++i) {
    std::string option = argv[i];
    if (option == "--demo") {
      a.demo = true;
    } else if ((option == "--admin-code" || option == "--admin-password") && i + 1 < argc) {
      (option == "--admin-code" ? a.code : a.password) = argv[++i];
    } else {
      return std::nullopt;
    }
  }
  return a;
}

std::filesystem::path programFolder() {
  std::error_code ec;
  return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path();
}

// The library beside the build's programs (../lib/tillkit.so from this
// program), unless TILLKIT_SO names another.
std::string libraryPath() {
  if (const char* given = std::getenv("TILLKIT_SO"); given && *given) return given;
  return (programFolder() / ".." / "lib" / till::workbook::kLibraryFileName).lexically_normal().string();
}

// A program installed beside this one, or "" when there is none.
std::string besideThis(const char* name) {
  const auto path = programFolder() / name;
  return ::access(path.c_str(), X_OK) == 0 ? path.string() : std::string();
}

// The spreadsheet application process registers itself as the local server
// the launcher starts ("tillhost --register"), as installing it would.
bool registerApplication(const std::string& host) {
  pid_t pid = 0;
  const char* argv[] = {host.c_str(), "--register", nullptr};
  if (::posix_spawn(&pid, host.c_str(), nullptr, nullptr, const_cast<char**>(argv), environ) != 0) return false;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string askLine(const std::string& prompt) {
  std::cerr << prompt << std::flush;
  std::string line;
  std::getline(std::cin, line);
  return line;
}

// Reads a line with the terminal's echo off.
std::string askSecret(const std::string& prompt) {
  termios saved{};
  ::tcgetattr(STDIN_FILENO, &saved);
  termios silent = saved;
  silent.c_lflag &= ~tcflag_t(ECHO);
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
  std::string line = askLine(prompt);
  ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  std::cerr << "\n";
  return line;
}

std::string askPassword() {
  std::string first = askSecret("administrator's password: ");
  std::string again = askSecret("the same password again: ");
  if (first != again) throw till::workbook::ShopError("the two passwords differ");
  return first;
}

}  // namespace

int main(int argc, char** argv) {
  auto arguments = parse(argc, argv);
  if (!arguments) {
    std::cerr << kUsage;
    return kWrongUse;
  }
  if ((!arguments->code || !arguments->password) && !::isatty(STDIN_FILENO)) {
    std::cerr << "tillshop: no terminal to ask for the administrator's code and password on; "
                 "give them with --admin-code and --admin-password\n";
    return kWrongUse;
  }
  try {
    till::workbook::ShopOptions options;
    options.folder = arguments->folder;
    options.demo = arguments->demo;
    options.library = libraryPath();
    options.launcher = besideThis(till::workbook::kLauncherFileName);
    options.admin.code = arguments->code ? *arguments->code : askLine("administrator's code: ");
    options.admin.password = arguments->password ? *arguments->password : askPassword();
    till::workbook::createShop(options);
    std::cout << "made the shop folder " << till::workbook::shopDataFolder(options.folder)
              << (options.demo ? " with demonstration data" : "") << "\n";
    const std::string host = besideThis(kHostFileName);
    if (!host.empty() && !registerApplication(host))
      std::cerr << "tillshop: " << host << " --register failed; the launcher cannot start the till\n";
    if (!options.launcher.empty())
      std::cout << "start the till with " << (std::filesystem::path(options.folder) / till::workbook::kLauncherFileName).string()
                << "\n";
    return kMade;
  } catch (const std::exception& e) {
    std::cerr << "tillshop: " << e.what() << "\n";
    return kFailed;
  }
}
