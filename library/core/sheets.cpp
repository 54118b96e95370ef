/*
 * Protects and unprotects sheets by one convention, with the password read from the settings on
 * every call.
 */
#include "library/core/sheets.h"

#include "platform/settings/settings.h"

namespace till::tillkit {

std::string sheetPassword() { return settings::sheetPassword(); }

void protectSheet(sheet::Worksheet& sheet) {
  sheet::ProtectOptions options;
  options.password = sheetPassword();
  options.drawingObjects = true;
  options.contents = true;
  // User-interface-only protection lets the library write to locked cells while the user cannot.
  options.userInterfaceOnly = true;
  sheet.protect(options);
}

void unprotectSheet(sheet::Worksheet& sheet) { sheet.unprotect(sheetPassword()); }

}  // namespace till::tillkit
