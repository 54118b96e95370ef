// tillshop: makes a shop folder for the till, and changes its store's password.
//   tillshop new FOLDER [--demo] [--admin-code CODE] [--admin-password PASSWORD]
//   tillshop password FOLDER
//   tillshop macros FOLDER
//   tillshop backup FOLDER FILE
//   tillshop restore FOLDER FILE
//   tillshop pg new FOLDER URI [--demo] [--admin-code CODE] [--admin-password PASSWORD]
//   tillshop pg copy FOLDER URI
//   tillshop pg back FOLDER
// Options go anywhere on the line ("--name=value" works too); "--" ends them,
// so a FOLDER may begin with "-".
//
// new: the administrator's code and password are asked on the terminal when
// not given (the password without echo); without a terminal to ask on,
// tillshop stops with exit code 2.
//
// password: passwords never come from the command line. The present one is
// the setting database_password (what the till opens the store with); when it
// does not open the store, it is asked on the terminal. The new one is asked
// twice on the terminal, or read as the first line of standard input. The
// store's verifier is made anew, and tillshop says which setting to set.
//
// macros: the workbook of a shop made before gets this build's macros.
//
// backup: the shop's store is copied into the new file FILE while the till
// may be running; the copy is opened and its counts (receipts, lines,
// products, stock...) must match the store's at the moment of the copy.
// restore: the backup FILE becomes the shop's store; it must open with the
// setting database_password, and the store's counts afterwards must match
// the backup's. Restore while the tills stand still: they see the restored
// store at their next action. Both print the counts.
// A store on a PostgreSQL server is backed up into FILE as pg_dump's
// archive (one snapshot; the tills go on selling), read back whole and
// counted; restore reads and counts the archive before it touches the
// server, loads its rows in one transaction and counts the store again.
//
// pg new: as new, with the store on a PostgreSQL server: URI names an empty
// database there ("postgresql://user@host:port/database"). pg copy: the
// shop's store file is copied into such a database and the shop then uses
// it; the rows of each table are counted on both sides. The server's
// password never comes from the command line (a URI holding one is
// refused): it is PGPASSWORD or the setting store_server_password.
// pg back: the store on the server is copied into a new store file and the
// shop uses the file again (a file it had is kept as shopdb.mdb.before-server).
//
// new: when the launcher and the application process are installed beside
// tillshop, FOLDER gets a copy of the launcher and the application process
// is registered, so FOLDER/tillstart opens the till.
//
// Exit codes: 0 done, 1 failed, 2 wrong use.
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/ado/connection_string.h"
#include "platform/settings/settings.h"
#include "workbook/shop_folder.h"
#include "workbook/store_backup.h"

extern char** environ;

namespace {

constexpr int kDone = 0, kFailed = 1, kWrongUse = 2;
constexpr const char* kHostFileName = "tillhost";

const char* const kUsage =
    "usage: tillshop new FOLDER [--demo] [--admin-code CODE] [--admin-password PASSWORD]\n"
    "       tillshop password FOLDER   (the new password on the terminal or as the first line of standard input)\n"
    "       tillshop macros FOLDER     (puts this build's macros into the shop's workbook)\n"
    "       tillshop backup FOLDER FILE   (copies the shop's store into the new file FILE, the till may run)\n"
    "       tillshop restore FOLDER FILE  (makes the backup FILE the shop's store)\n"
    "       tillshop pg new FOLDER URI [--demo] [--admin-code CODE] [--admin-password PASSWORD]\n"
    "       tillshop pg copy FOLDER URI (copies the shop's store into the server's empty database URI)\n"
    "       tillshop pg back FOLDER     (copies the shop's store from its server back into a store file)\n"
    "       (URI: postgresql://user@host:port/database; the server's password from PGPASSWORD or the setting\n"
    "        store_server_password, never in the URI)\n";

const char* const kNewCommand = "new";
const char* const kPasswordCommand = "password";
const char* const kMacrosCommand = "macros";
const char* const kBackupCommand = "backup";
const char* const kRestoreCommand = "restore";
const char* const kServerCommand = "pg";
const char* const kServerCopy = "copy";
const char* const kServerBack = "back";

struct Arguments {
  std::string command, folder;
  std::string file;  // backup and restore
  std::string uri;   // pg: the server's database
  bool demo = false;
  std::optional<std::string> code, password;
};

// Takes an option's value from "--name=value" or from the next argument; a
// next argument that is itself an option is no value.
bool takeValue(const std::string& option, const std::string& name, int argc, char** argv, int& i,
               std::optional<std::string>& value) {
  if (option.starts_with(name + "=")) {
    value = option.substr(name.size() + 1);
    return true;
  }
  if (option != name) return false;
  if (i + 1 >= argc || std::string(argv[i + 1]).starts_with("--")) throw std::invalid_argument(name);
  value = argv[++i];
  return true;
}

std::optional<Arguments> parse(int argc, char** argv) {
  Arguments a;
  std::vector<std::string> words;
  bool optionsEnded = false;
  try {
    for (int i = 1; i < argc; ++i) {
      const std::string arg = argv[i];
      if (optionsEnded || !arg.starts_with("-") || arg == "-") {
        words.push_back(arg);
      } else if (arg == "--") {
        optionsEnded = true;
      } else if (arg == "--demo") {
        a.demo = true;
      } else if (!takeValue(arg, "--admin-code", argc, argv, i, a.code) &&
                 !takeValue(arg, "--admin-password", argc, argv, i, a.password)) {
        return std::nullopt;
      }
    }
  } catch (const std::invalid_argument&) {
    return std::nullopt;  // an option without its value
  }
  if (words.size() == 3 && words[0] == kServerCommand && words[1] == kServerBack) {
    if (a.demo || a.code || a.password) return std::nullopt;
    a.command = kServerBack;
    a.folder = words[2];
    return a;
  }
  if (!words.empty() && words[0] == kServerCommand) {
    // pg new FOLDER URI, pg copy FOLDER URI
    if (words.size() != 4 || (words[1] != kNewCommand && words[1] != kServerCopy)) return std::nullopt;
    words = {words[1], words[2], words[3]};
    a.uri = words[2];
    if (words[0] == kServerCopy && (a.demo || a.code || a.password)) return std::nullopt;
    words.pop_back();
  }
  if (words.empty()) return std::nullopt;
  a.command = words[0];
  const bool withFile = a.command == kBackupCommand || a.command == kRestoreCommand;
  if (words.size() != (withFile ? 3u : 2u)) return std::nullopt;
  a.folder = words[1];
  if (withFile) a.file = words[2];
  if (a.command == kServerCopy && !a.uri.empty()) return a;
  if (a.command != kNewCommand && (a.demo || a.code || a.password)) return std::nullopt;
  if (a.command != kNewCommand && a.command != kPasswordCommand && a.command != kMacrosCommand && !withFile)
    return std::nullopt;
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

bool onTerminal() { return ::isatty(STDIN_FILENO) != 0; }

std::string readLine() {
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

std::string askLine(const std::string& prompt) {
  std::cerr << prompt << std::flush;
  return readLine();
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

std::string askPasswordTwice(const std::string& what) {
  std::string first = askSecret(what + ": ");
  std::string again = askSecret("the same password again: ");
  if (first != again) throw till::workbook::ShopError("the two passwords differ");
  return first;
}

int makeShop(const Arguments& arguments) {
  if ((!arguments.code || !arguments.password) && !onTerminal()) {
    std::cerr << "tillshop: no terminal to ask for the administrator's code and password on; "
                 "give them with --admin-code and --admin-password\n";
    return kWrongUse;
  }
  till::workbook::ShopOptions options;
  options.folder = arguments.folder;
  options.demo = arguments.demo;
  options.library = libraryPath();
  options.launcher = besideThis(till::workbook::kLauncherFileName);
  options.admin.code = arguments.code ? *arguments.code : askLine("administrator's code: ");
  options.admin.password = arguments.password ? *arguments.password : askPasswordTwice("administrator's password");
  options.storeUri = arguments.uri;
  if (!options.storeUri.empty()) till::workbook::refusePasswordInUri(options.storeUri);
  till::workbook::createShop(options);
  std::cout << "made the shop folder " << till::workbook::shopDataFolder(options.folder)
            << (options.demo ? " with demonstration data" : "") << "\n";
  const std::string host = besideThis(kHostFileName);
  if (!host.empty() && !registerApplication(host))
    std::cerr << "tillshop: " << host << " --register failed; the launcher cannot start the till\n";
  if (!options.launcher.empty())
    std::cout << "start the till with "
              << (std::filesystem::path(options.folder) / till::workbook::kLauncherFileName).string() << "\n";
  return kDone;
}

// What the user must do next: the till opens the store with the setting
// database_password, so that setting must now hold the new password.
std::string settingToSet() {
  const std::string setting = till::ado::kDatabasePasswordSetting;
  const std::string variable = "TILL_DATABASE_PASSWORD";
  std::string text = "The till opens the store with the setting " + setting +
                     " and refuses it until that setting holds the new password: put the line \"" + setting +
                     " = <new password>\" in " + till::settings::settingsFile() + ", or set " + variable +
                     " in the till's environment (it wins over the file).";
  if (const char* set = std::getenv(variable.c_str()); set && *set)
    text += " " + variable + " is set in this environment: change or unset it too.";
  return text;
}

int changePassword(const Arguments& arguments) {
  namespace wb = till::workbook;
  std::string current = till::settings::databasePassword();
  const std::string next = onTerminal() ? askPasswordTwice("the store's new password") : readLine();
  try {
    wb::changeStorePassword(arguments.folder, current, next);
  } catch (const wb::WrongPassword&) {
    if (!onTerminal())
      throw wb::ShopError("the store does not open with the setting " + std::string(till::ado::kDatabasePasswordSetting) +
                          "; give its present password as TILL_DATABASE_PASSWORD for this command, or run it on a "
                          "terminal to be asked for it");
    current = askSecret("the store's present password: ");
    wb::changeStorePassword(arguments.folder, current, next);
  }
  std::cout << "the password of the store in " << wb::shopDataFolder(arguments.folder) << " is changed.\n"
            << settingToSet() << "\n";
  return kDone;
}

int copyToServer(const Arguments& arguments) {
  for (const auto& table : till::workbook::copyStoreToServer(arguments.folder, arguments.uri))
    std::cout << table.table << ": " << table.rows << " rows\n";
  std::cout << "the shop in " << till::workbook::shopDataFolder(arguments.folder) << " now keeps its store on "
            << arguments.uri << "\n";
  return kDone;
}

int copyFromServer(const Arguments& arguments) {
  for (const auto& table : till::workbook::copyStoreFromServer(arguments.folder))
    std::cout << table.table << ": " << table.rows << " rows\n";
  std::cout << "the shop in " << till::workbook::shopDataFolder(arguments.folder)
            << " keeps its store in its file again\n";
  return kDone;
}

int updateMacros(const Arguments& arguments) {
  till::workbook::updateMacros(arguments.folder);
  std::cout << "the workbook in " << till::workbook::shopDataFolder(arguments.folder) << " has this build's macros\n";
  return kDone;
}

// backup and restore: the store copied one way or the other, checked, and
// its counts said.
int copyStore(const Arguments& arguments) {
  namespace wb = till::workbook;
  const bool restoring = arguments.command == kRestoreCommand;
  const std::string password = till::settings::databasePassword();
  const wb::StoreCounts counts = restoring ? wb::restoreShop(arguments.folder, arguments.file, password)
                                           : wb::backupShop(arguments.folder, arguments.file, password);
  std::cout << "the store of " << wb::shopDataFolder(arguments.folder)
            << (restoring ? " is restored from " : " is backed up in ") << arguments.file
            << " and checked: " << wb::describe(counts) << "\n";
  return kDone;
}

}  // namespace

int main(int argc, char** argv) {
  auto arguments = parse(argc, argv);
  if (!arguments) {
    std::cerr << kUsage;
    return kWrongUse;
  }
  try {
    if (arguments->command == kNewCommand) return makeShop(*arguments);
    if (arguments->command == kPasswordCommand) return changePassword(*arguments);
    if (arguments->command == kBackupCommand || arguments->command == kRestoreCommand) return copyStore(*arguments);
    if (arguments->command == kServerCopy) return copyToServer(*arguments);
    if (arguments->command == kServerBack) return copyFromServer(*arguments);
    return updateMacros(*arguments);
  } catch (const std::exception& e) {
    std::cerr << "tillshop: " << e.what() << "\n";
    return kFailed;
  }
}
