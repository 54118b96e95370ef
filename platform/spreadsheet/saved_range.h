// Reading a block of a saved workbook document without opening it in an
// application (the database layer imports sheet ranges as tables this way).
//
// Contract
//   readSavedRange(file, password, sheetName, a1Range) returns the values of
//   the rectangle `a1Range` (one area, e.g. "B7:J12" or "A:J") of the sheet
//   named `sheetName` as last saved in `file`: a 1-based 2-D Variant array
//   of rows x columns, empty cells as Empty, dates as Date, formulas as their
//   saved results. A whole-column or whole-row area is cut at the sheet's
//   last used row / column.
//   Errors (AutomationError): 1004 when the file is missing or is not a
//   workbook document, 1004 when the password is wrong, 9 when the sheet does
//   not exist, 1004 when `a1Range` is not one rectangle.
#pragma once

#include <string>

#include "platform/automation/variant.h"

namespace till::sheet {

Variant readSavedRange(const std::string& file, const std::string& password, const std::string& sheetName,
                       const std::string& a1Range);

}  // namespace till::sheet
