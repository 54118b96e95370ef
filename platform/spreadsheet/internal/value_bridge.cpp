/*
 * Converts single values both ways between the engine's CellValue and the automation Variant, with
 * one case per kind. toCellValue unwraps an object to its resolved value recursively and raises
 * errors for inputs a cell cannot hold.
 */
#include "platform/spreadsheet/internal/value_bridge.h"

#include "platform/automation/automation_error.h"

namespace till::sheet {

Variant toVariant(const CellValue& value) {
  switch (value.kind) {
    case ValueKind::Empty: return Variant();
    case ValueKind::Number: return Variant(value.n);
    case ValueKind::Date: return Variant::date(value.n);
    case ValueKind::Text: return Variant(value.s);
    // A logical value is read from n, so any nonzero n gives true.
    case ValueKind::Boolean: return Variant(value.n != 0);
    case ValueKind::Error: return Variant::error(value.errorCode());
  }
  return Variant();
}

CellValue toCellValue(const Variant& value) {
  switch (value.type()) {
    case VarType::Empty:
    case VarType::Null: return {};
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double: return CellValue::number(value.toDouble());
    case VarType::Date: return CellValue::date(value.toDate().days);
    case VarType::String:
      // An empty string stores nothing, so the cell reads back as Empty rather than as "".
      if (value.string().empty()) return {};
      return CellValue::text(value.string());
    case VarType::Boolean: return CellValue::boolean(value.toBool());
    case VarType::Error:
      if (value.isMissing()) raiseError(err::kTypeMismatch, "Range");
      return CellValue::error(value.errorValue().code);
    case VarType::Object:
      if (value.isNothing()) raiseError(err::kObjectNotSet, "Range");
      return toCellValue(value.resolved());
    case VarType::Array: raiseError(err::kTypeMismatch, "Range");
  }
  // A type not listed in the switch gives an empty value.
  return {};
}

}  // namespace till::sheet
