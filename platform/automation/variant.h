// Variant: the one value type that crosses every automation boundary.
//
// Contract
//   A Variant holds one of: Empty (a fresh variable, an empty cell), Null (no
//   value, from the database), Integer (16-bit), Long (32-bit), Single, Double,
//   Date (days since 1899-12-30, the fraction is the time of day), String
//   (UTF-8), Boolean (true is -1 when converted to a number), Error (a code,
//   as cells hold #DIV/0! and as a missing optional argument is passed),
//   Object (a Dispatch, or Nothing) and Array (1-D or 2-D, any lower bound;
//   a range's values come as a 1-based 2-D array).
//
//   Conversions follow the original platform's rules:
//   - to Integer / Long round half to even (2.5 -> 2, 3.5 -> 4, -2.5 -> -2)
//     and raise error 6 (overflow) when out of range, NaN and infinities
//     included;
//   - a Date lies between 100-01-01 and 9999-12-31 (kMinDateDays to
//     kMaxDateDays, the time of the last day included): CDate of anything
//     outside, date arithmetic that leaves the range, and turning such a
//     day number into a date or its text raise error 6;
//   - text that is not a number raises error 13 (type mismatch), Null raises
//     error 94 (invalid use of Null), Empty converts to 0, "" and False;
//   - numbers turn into text without trailing zeros; a Single keeps at most 7
//     significant digits, a Double at most 15; a Date turns into text as
//     "yyyy-m-d h:mm:ss" (the date alone when the time is 0, the time alone
//     when the date part is 0);
//   - an Object converts through its default member (a range through Value).
//
//   Arrays have value semantics: copying a Variant copies its array (lazily,
//   on the first write to a shared copy).
#pragma once

#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace till {

class Dispatch;
using ObjectRef = std::shared_ptr<Dispatch>;
class VariantArray;

enum class VarType : std::uint8_t {
  Empty,
  Null,
  Integer,
  Long,
  Single,
  Double,
  Date,
  String,
  Boolean,
  Error,
  Object,
  Array,
};

// The type's name as the original platform's TypeName printed it ("Integer", "Date", ...).
std::string_view typeName(VarType type);

// The first and the last day a Date holds, in days since 1899-12-30:
// 100-01-01 and 9999-12-31 (its times run up to, not including, the next day).
inline constexpr double kMinDateDays = -657434;
inline constexpr double kMaxDateDays = 2958465;
// True for a day number inside that range (false for NaN and infinities).
bool isDateInRange(double days);

struct DateValue {
  double days = 0;  // since 1899-12-30 00:00; fraction = time of day
  friend bool operator==(const DateValue&, const DateValue&) = default;
};

struct ErrorValue {
  std::int32_t code = 0;
  friend bool operator==(const ErrorValue&, const ErrorValue&) = default;
};

// The error code a caller passes for an optional argument it leaves out.
inline constexpr std::int32_t kParamNotFound = static_cast<std::int32_t>(0x80020004u);

class Variant {
 public:
  Variant() = default;  // Empty
  Variant(std::int16_t v) : value_(v) {}
  Variant(std::int32_t v) : value_(v) {}
  Variant(float v) : value_(v) {}
  Variant(double v) : value_(v) {}
  Variant(bool v) : value_(v) {}
  Variant(DateValue v) : value_(v) {}
  Variant(ErrorValue v) : value_(v) {}
  Variant(std::string v) : value_(std::move(v)) {}
  Variant(std::string_view v) : value_(std::string(v)) {}
  Variant(const char* v) : value_(std::string(v)) {}
  Variant(ObjectRef v) : value_(std::move(v)) {}
  Variant(VariantArray array);
  // Any other integer: Long when it fits, Double when it does not.
  template <typename T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool> &&
             !std::is_same_v<T, std::int16_t> && !std::is_same_v<T, std::int32_t>)
  Variant(T v) {
    if (static_cast<long double>(v) >= INT32_MIN && static_cast<long double>(v) <= INT32_MAX)
      value_ = static_cast<std::int32_t>(v);
    else
      value_ = static_cast<double>(v);
  }

  static Variant null();
  static Variant date(double days) { return Variant(DateValue{days}); }
  static Variant error(std::int32_t code) { return Variant(ErrorValue{code}); }
  // The value passed for an optional argument that the caller left out.
  static Variant missing() { return error(kParamNotFound); }
  static Variant nothing() { return Variant(ObjectRef{}); }

  VarType type() const;
  bool isEmpty() const { return type() == VarType::Empty; }
  bool isNull() const { return type() == VarType::Null; }
  bool isString() const { return type() == VarType::String; }
  bool isObject() const { return type() == VarType::Object; }
  bool isArray() const { return type() == VarType::Array; }
  bool isError() const { return type() == VarType::Error; }
  bool isMissing() const;
  // Integer, Long, Single, Double, Date or Boolean.
  bool isNumber() const;
  // True for a number, or for text that converts to a number (IsNumeric).
  bool isNumeric() const;
  // An Object variant that holds no object.
  bool isNothing() const;

  // Raw access; each requires the matching type (else error 13).
  const std::string& string() const;
  const ObjectRef& object() const;
  const VariantArray& array() const;
  VariantArray& mutableArray();  // copies a shared array first
  ErrorValue errorValue() const;

  // Conversions (CInt, CLng, CSng, CDbl, CDate, CStr, CBool). Throw AutomationError.
  std::int16_t toInteger() const;
  std::int32_t toLong() const;
  float toSingle() const;
  double toDouble() const;
  DateValue toDate() const;
  std::string toText() const;
  bool toBool() const;

  // This value with an Object replaced by its default member's value.
  Variant resolved() const;

  // Strict identity of type and value (for tests and caches); not the
  // language's "=", which is compare() below.
  bool sameAs(const Variant& other) const;

 private:
  struct NullTag {
    friend bool operator==(NullTag, NullTag) { return true; }
  };
  using Storage = std::variant<std::monostate, NullTag, std::int16_t, std::int32_t, float, double,
                               DateValue, std::string, bool, ErrorValue, ObjectRef,
                               std::shared_ptr<VariantArray>>;
  Storage value_;
};

// A 1-D or 2-D array of Variants with lower bounds, stored row-major.
class VariantArray {
 public:
  VariantArray() = default;
  // rows x cols, both 1-based: the shape of a range's values.
  static VariantArray grid(std::int32_t rows, std::int32_t cols, std::int32_t lowerBound = 1);
  // count elements from lowerBound (0 for a script's list).
  static VariantArray list(std::int32_t count, std::int32_t lowerBound = 0);

  int dimensions() const { return dims_; }
  std::int32_t lowerBound(int dim = 1) const { return dim == 1 ? lower1_ : lower2_; }
  std::int32_t upperBound(int dim = 1) const;
  std::int32_t rows() const { return rows_; }
  std::int32_t cols() const { return cols_; }
  std::size_t size() const { return cells_.size(); }

  // Element access by index as the array's bounds give it; error 9 outside them.
  Variant& at(std::int32_t i);
  const Variant& at(std::int32_t i) const;
  Variant& at(std::int32_t row, std::int32_t col);
  const Variant& at(std::int32_t row, std::int32_t col) const;

  std::vector<Variant>& cells() { return cells_; }
  const std::vector<Variant>& cells() const { return cells_; }

 private:
  int dims_ = 1;
  std::int32_t lower1_ = 0, lower2_ = 0;
  std::int32_t rows_ = 0, cols_ = 1;
  std::vector<Variant> cells_;
};

// The language's comparison: negative, zero or positive; no value when
// either side is Null. Empty equals 0 and ""; a number and a text that holds
// a number compare as numbers, any other text sorts after every number;
// `ignoreCase` compares text without regard to (ASCII) case.
std::optional<int> compare(const Variant& a, const Variant& b, bool ignoreCase = false);
// a = b as a condition: false when either is Null.
bool equals(const Variant& a, const Variant& b, bool ignoreCase = false);

// Arithmetic as the language does it: Null propagates; Empty counts as 0;
// text converts to a number (error 13 when it is not one), except that + of
// two texts joins them; Integer results that overflow widen to Long, Long to
// Double; division by zero raises error 11.
Variant add(const Variant& a, const Variant& b);
Variant subtract(const Variant& a, const Variant& b);
Variant multiply(const Variant& a, const Variant& b);
Variant divide(const Variant& a, const Variant& b);
Variant intDivide(const Variant& a, const Variant& b);  // the \ operator
Variant modulo(const Variant& a, const Variant& b);     // Mod
Variant negate(const Variant& a);
// The & operator: both sides as text, Null as "" (Null only when both are Null).
Variant concat(const Variant& a, const Variant& b);

// Dates.
DateValue makeDate(int year, int month, int day, int hour = 0, int minute = 0, double second = 0);
struct CivilTime {
  int year, month, day, hour, minute, second;
};
CivilTime civilTime(DateValue date);  // rounded to the second; error 6 outside the date range
// Parses a date as users type one: "2026-12-13", "2026/12/13", "2026-12-13 8:05",
// "12/13/2026", "12/13/2026 8:05:00 PM", "8:05". No value when it is not a date.
std::optional<DateValue> parseDate(std::string_view text);
// Parses a number as CDbl reads text: surrounding spaces allowed, sign,
// decimals, exponent. No value when it is not a number.
std::optional<double> parseNumber(std::string_view text);
// Round half to even, as CInt and CLng do.
double roundHalfEven(double v);

}  // namespace till
