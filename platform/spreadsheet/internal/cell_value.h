// CellValue: what a cell holds after evaluation, in the engine's own compact form.
// The public API turns it into a till::Variant at its edge (see value_bridge.h).
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <string_view>

namespace till::sheet {

enum class ValueKind : std::uint8_t { Empty, Number, Date, Text, Boolean, Error };

// Cell error values, by the codes a cell's Variant Error carries.
namespace cellerr {
inline constexpr int kNull = 2000;
inline constexpr int kDiv0 = 2007;
inline constexpr int kValue = 2015;
inline constexpr int kRef = 2023;
inline constexpr int kName = 2029;
inline constexpr int kNum = 2036;
inline constexpr int kNA = 2042;
}  // namespace cellerr

struct CellValue {
  ValueKind kind = ValueKind::Empty;
  double n = 0;   // Number, Date (days since 1899-12-30), Boolean (0/1), Error (its code)
  std::string s;  // Text

  static CellValue number(double v) { return {ValueKind::Number, v, {}}; }
  static CellValue date(double days) { return {ValueKind::Date, days, {}}; }
  static CellValue text(std::string v) { return {ValueKind::Text, 0, std::move(v)}; }
  static CellValue boolean(bool v) { return {ValueKind::Boolean, v ? 1.0 : 0.0, {}}; }
  static CellValue error(int code) { return {ValueKind::Error, double(code), {}}; }

  bool isEmpty() const { return kind == ValueKind::Empty; }
  bool isNumeric() const { return kind == ValueKind::Number || kind == ValueKind::Date; }
  bool isError() const { return kind == ValueKind::Error; }
  // A code read from a damaged document may lie outside int: it counts as
  // unknown (0), which shows as "#VALUE!".
  int errorCode() const { return n >= double(INT_MIN) && n <= double(INT_MAX) ? int(n) : 0; }
  friend bool operator==(const CellValue&, const CellValue&) = default;
};

// "#DIV/0!" for kDiv0 and so on; "#VALUE!" for an unknown code.
std::string_view errorText(int code);
// The code of an error text ("#N/A" -> kNA); 0 when the text is none.
int errorCodeOf(std::string_view text);

// A number as the general format shows it: at most 15 significant digits,
// no trailing zeros ("0.3", "1E+20" style only beyond 1e15).
std::string generalNumberText(double v);
// The text a value compares and searches as: numbers in general form,
// booleans "TRUE"/"FALSE", errors their text, dates as their serial number.
std::string valueText(const CellValue& v);
// A whole text that is a plain number ("12", "-3.5", "1e3", " 7 "); no value otherwise.
bool parsePlainNumber(std::string_view text, double& out);

}  // namespace till::sheet
