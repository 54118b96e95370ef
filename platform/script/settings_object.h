// The Settings object a script process offers its scripts.
//
// Contract
//   settingsObject() is an object with one member, Value(Name): the value of
//   the setting of that name as settings.h resolves it (environment, then
//   the settings file); for the three passwords of the till it falls back to
//   their documented defaults, for any other name to "". A script opens the
//   till's workbook as the launcher does: Workbooks.Open with
//   Password = Settings.Value("workbook_password").
#pragma once

#include "platform/automation/dispatch.h"

namespace till::script {

ObjectRef settingsObject();

}  // namespace till::script
