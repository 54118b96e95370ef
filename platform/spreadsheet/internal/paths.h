// File paths as workbooks are named by: the automation layer's rule ("\" a
// separator, "." and ".." resolved, relative made absolute), so that a
// workbook's FullName is the key the running-object table uses.
#pragma once

#include <string>
#include <string_view>

#include "platform/automation/objects.h"

namespace till::sheet {

inline std::string normalisedPath(std::string_view path) { return normalisePath(path); }

}  // namespace till::sheet
