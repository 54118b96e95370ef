// Settings: values that were built-in constants of the original system.
//
// Contract
//   A setting has a name ("workbook_password", "sheet_password",
//   "database_password", ...) and a documented default. Its value comes from,
//   first found wins:
//     1. the environment variable TILL_<NAME> (upper case), e.g.
//        TILL_DATABASE_PASSWORD;
//     2. the settings file: the file named by TILL_SETTINGS, else
//        $XDG_CONFIG_HOME/till/settings (~/.config/till/settings), lines of
//        "name = value" ('#' starts a comment line);
//     3. the default.
//   The file is read again whenever it has changed (its time, size or inode),
//   so a changed setting takes effect without a restart. Values are never
//   logged.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace till::settings {

// The value of setting `name`, or `fallback` when nothing sets it.
std::string get(std::string_view name, std::string_view fallback);

// The path of the settings file in use (it may not exist).
std::string settingsFile();

// The passwords the original system had built in, each a setting whose
// default is the documented value.
std::string workbookPassword();  // "workbook_password": opens the till's workbook
std::string sheetPassword();     // "sheet_password": protects its sheets
std::string databasePassword();  // "database_password": opens the store

}  // namespace till::settings
