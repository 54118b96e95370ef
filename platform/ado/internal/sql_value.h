// SqlValue: a value bound to, or read from, a SQLite statement.
//
// Contract
//   Null, a 64-bit integer, a double or UTF-8 text: exactly SQLite's storage
//   classes without blobs. The translator turns Jet literals into SqlValues
//   bound as parameters; the recordset turns them into variants by the kind of
//   their column.
//
//   No text the store takes holds the character NUL: SQLite's LIKE and its
//   text functions stop at it, so "\0" would match every row. holdsNul
//   finds it; kNulRefused is the message of every refusal.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <variant>

namespace till::ado {

using SqlValue = std::variant<std::monostate, std::int64_t, double, std::string>;

inline bool isNull(const SqlValue& v) { return std::holds_alternative<std::monostate>(v); }

inline bool holdsNul(std::string_view text) { return std::memchr(text.data(), '\0', text.size()) != nullptr; }
inline constexpr const char* kNulRefused =
    "The text holds the character NUL (code 0), which the store does not take in a statement or a field.";

}  // namespace till::ado
