/*
 * Resolves a setting from the environment variable TILL_<NAME>, then from the settings file, then
 * from the caller's fallback. The parsed file is held in one process-wide cache behind a mutex. A
 * stat refreshes it only when the path, existence, modification time, size or inode has changed.
 * Environment names and the file path are built in thread-local buffers, so repeated lookups
 * mostly avoid allocating.
 */
#include "platform/settings/settings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include <sys/stat.h>

namespace till::settings {

namespace {

// Every store connection asks for a setting: the names are built in a
// buffer the thread keeps, without allocating.
const char* envName(std::string_view name) {
  // The returned pointer is valid only until this thread calls envName again, so get() uses it at
  // once. Only ASCII a-z is upper-cased and other bytes are copied as they are:
  // "database_password" becomes TILL_DATABASE_PASSWORD.
  thread_local std::string out;
  out.assign("TILL_");
  for (char c : name) out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  return out.c_str();
}

void settingsFileInto(std::string& out) {
  // TILL_SETTINGS wins even when it is empty. XDG_CONFIG_HOME counts only when it is set and
  // non-empty. Without HOME, the path is relative to the working directory.
  if (const char* explicitFile = std::getenv("TILL_SETTINGS")) {
    out.assign(explicitFile);
  } else if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) {
    out.assign(config).append("/till/settings");
  } else {
    const char* home = std::getenv("HOME");
    out.assign(home ? home : ".").append("/.config/till/settings");
  }
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// The settings file's lines as name -> value, read again only when the file
// changes: every store connection asks for a setting, and a stat costs far
// less than reading and parsing the file each time.
struct FileCache {
  std::mutex mutex;
  std::string path;
  bool exists = false;
  struct timespec modified{};
  off_t size = 0;
  ino_t inode = 0;
  std::map<std::string, std::string, std::less<>> values;
  bool loaded = false;
};

std::map<std::string, std::string, std::less<>> parse(const std::string& path) {
  std::map<std::string, std::string, std::less<>> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::string_view text = trim(line);
    // Blank lines, '#' lines and lines without '=' are skipped. Only the first '=' splits the
    // line, so a value may itself contain '='.
    if (text.empty() || text.front() == '#') continue;
    auto eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    values.emplace(std::string(trim(text.substr(0, eq))), std::string(trim(text.substr(eq + 1))));  // first wins
  }
  return values;
}

std::optional<std::string> fromFile(std::string_view name) {
  static FileCache cache;
  thread_local std::string path;
  settingsFileInto(path);
  struct stat info {};
  // A missing file is a valid state that caches an empty map. If the file appears later, its
  // existence differs and it is read then.
  const bool exists = ::stat(path.c_str(), &info) == 0;
  std::lock_guard lock(cache.mutex);
  // The stat runs before the lock is taken. Comparing the path notices a changed TILL_SETTINGS.
  // The nanosecond time, size and inode catch a rewrite within the same second or a file replaced
  // by rename.
  const bool same = cache.loaded && cache.path == path && cache.exists == exists &&
                    (!exists || (cache.modified.tv_sec == info.st_mtim.tv_sec &&
                                 cache.modified.tv_nsec == info.st_mtim.tv_nsec && cache.size == info.st_size &&
                                 cache.inode == info.st_ino));
  if (!same) {
    cache.path = path;
    cache.exists = exists;
    cache.modified = exists ? info.st_mtim : timespec{};
    cache.size = exists ? info.st_size : 0;
    cache.inode = exists ? info.st_ino : 0;
    cache.values = exists ? parse(path) : decltype(cache.values){};
    cache.loaded = true;
  }
  // The value is copied into the result while the lock is still held, because another thread may
  // replace the map once it is released.
  auto it = cache.values.find(name);
  if (it == cache.values.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::string settingsFile() {
  std::string path;
  settingsFileInto(path);
  return path;
}

namespace {
constexpr const char* kDocumentedWorkbookPassword = "k1357m9024Q";
constexpr const char* kDocumentedSheetPassword = "9q5w4r7 ";  // its last character is a space
constexpr const char* kDocumentedDatabasePassword = "Rw5甲乙丙_93丁戊Kz己h2庚n辛!";
}  // namespace

std::string workbookPassword() { return get("workbook_password", kDocumentedWorkbookPassword); }
std::string sheetPassword() { return get("sheet_password", kDocumentedSheetPassword); }
std::string databasePassword() { return get("database_password", kDocumentedDatabasePassword); }

std::string get(std::string_view name, std::string_view fallback) {
  // A variable set to the empty string still counts as set and yields "", and the file is not
  // consulted.
  if (const char* env = std::getenv(envName(name))) return env;
  if (auto value = fromFile(name)) return *value;
  return std::string(fallback);
}

}  // namespace till::settings
