// Between the engine's CellValue and the automation layer's Variant.
#pragma once

#include "platform/automation/variant.h"
#include "platform/spreadsheet/internal/cell_value.h"

namespace till::sheet {

// Empty -> Empty, numbers -> Double, dates -> Date, text -> String,
// logical -> Boolean, cell errors -> Error with the cell error code.
Variant toVariant(const CellValue& value);

// Empty, Null and "" -> Empty; numbers -> Number; Date -> Date; String ->
// Text; Boolean; Error -> cell error; an Object through its default value.
// Raises 13 for an array or a left-out argument.
CellValue toCellValue(const Variant& value);

}  // namespace till::sheet
