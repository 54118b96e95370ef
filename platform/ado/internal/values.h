// Conversions between stored values and variants, by the kind of a column.
//
// Contract
//   variantFromColumn turns a column of a statement's current row into the
//   variant kind of its declared column: numbers as Integer / Long / Single / Double / Boolean (true is
//   -1), ISO date text as Date, text as String, NULL as Null. A column without
//   a declared type (an expression) answers by what it holds; ISO date text
//   "YYYY-MM-DD HH:MM:SS" there is a Date, as Max of a date field is.
//
//   storedFromVariant turns a value assigned to a field (or read from a
//   worksheet) into what the column stores: Empty and Null as NULL, dates as
//   ISO text, Booleans as -1 / 0; text for a number or date column must read
//   as one, NaN or an infinity is no number or date, and no text may hold
//   the character NUL (sql_value.h), else
//   AutomationError err::kProviderTypeMismatch naming the field.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <sqlite3.h>

#include "platform/ado/internal/jet_translate.h"
#include "platform/ado/internal/sql_value.h"
#include "platform/automation/variant.h"

namespace till::ado {

Variant variantFromColumn(sqlite3_stmt* stmt, int column, jet::ColumnKind kind);
// The same for a value read from another engine.
Variant variantFromValue(SqlValue value, jet::ColumnKind kind);
SqlValue storedFromVariant(const Variant& value, jet::ColumnKind kind, std::string_view fieldName);

// "YYYY-MM-DD HH:MM:SS" (or "YYYY-MM-DD") to a date, read strictly: no value
// for a day the month does not have (2026-02-31), a year before 100, or
// anything else. A date column holding such text gives it back as text.
std::optional<DateValue> dateFromIso(std::string_view text);
std::string isoFromDate(DateValue date);

}  // namespace till::ado
