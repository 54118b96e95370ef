#include "platform/settings/settings.h"

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace till::settings {

namespace {

std::string envName(std::string_view name) {
  std::string out = "TILL_";
  for (char c : name) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::optional<std::string> fromFile(std::string_view name) {
  std::ifstream in(settingsFile());
  std::string line;
  while (std::getline(in, line)) {
    std::string_view text = trim(line);
    if (text.empty() || text.front() == '#') continue;
    auto eq = text.find('=');
    if (eq == std::string_view::npos) continue;
    if (trim(text.substr(0, eq)) == name) return std::string(trim(text.substr(eq + 1)));
  }
  return std::nullopt;
}

}  // namespace

std::string settingsFile() {
  if (const char* explicitFile = std::getenv("TILL_SETTINGS")) return explicitFile;
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config) return std::string(config) + "/till/settings";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : ".") + "/.config/till/settings";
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
  if (const char* env = std::getenv(envName(name).c_str())) return env;
  if (auto value = fromFile(name)) return *value;
  return std::string(fallback);
}

}  // namespace till::settings
