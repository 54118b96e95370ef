// SqlValue: a value bound to, or read from, a SQLite statement.
//
// Contract
//   Null, a 64-bit integer, a double or UTF-8 text: exactly SQLite's storage
//   classes without blobs. The translator turns Jet literals into SqlValues
//   bound as parameters; the recordset turns them into variants by the kind of
//   their column.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace till::ado {

using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

inline bool isNull(const SqlValue& v) { return std::holds_alternative<std::monostate>(v); }

}  // namespace till::ado
