/*
 * Gives a script a Settings object with one member, Value, which is also its default member. Value
 * answers a setting name through till::settings, and sends the three password names to their own
 * accessors so each falls back to its own default.
 */
#include "platform/script/settings_object.h"

#include "platform/automation/dispatch_table.h"
#include "platform/settings/settings.h"

namespace till::script {

namespace {

class Settings : public DispatchObject<Settings> {
 public:
  static const DispatchTable<Settings>& dispatchTable() {
    static const auto table = DispatchTable<Settings>("_Settings").method("Value", &Settings::value, {"Name"}).defaultMember("Value");
    return table;
  }
  std::string value(const std::string& name) const {
    if (name == "workbook_password") return settings::workbookPassword();
    if (name == "sheet_password") return settings::sheetPassword();
    if (name == "database_password") return settings::databasePassword();
    // Any other name goes to settings::get with an empty fallback, so an unset name reads as "".
    return settings::get(name, "");
  }
};

}  // namespace

ObjectRef settingsObject() { return std::make_shared<Settings>(); }

}  // namespace till::script
