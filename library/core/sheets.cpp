#include "library/core/sheets.h"

#include "platform/settings/settings.h"

namespace till::tillkit {

namespace {
// The documented sheet password (its last character is a space); a shop may
// set another one.
constexpr const char* kDefaultSheetPassword = "9q5w4r7 ";
}  // namespace

std::string sheetPassword() { return settings::get(kSheetPasswordSetting, kDefaultSheetPassword); }

void protectSheet(sheet::Worksheet& sheet) {
  sheet::ProtectOptions options;
  options.password = sheetPassword();
  options.drawingObjects = true;
  options.contents = true;
  options.userInterfaceOnly = true;
  sheet.protect(options);
}

void unprotectSheet(sheet::Worksheet& sheet) { sheet.unprotect(sheetPassword()); }

}  // namespace till::tillkit
