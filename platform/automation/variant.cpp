/*
 * Implements Variant values: conversions between the scalar kinds, dates as day numbers counted
 * from 1899-12-30, comparison and arithmetic. Operators and most conversions first resolve objects
 * through their default member, get(""), until a plain value remains. Integer conversions round
 * half to even and raise overflow outside their range; text converts only where parseNumber or
 * parseDate accept it. Arithmetic chooses a result type from the wider operand's rank, and
 * numericResult narrows the double result into it. VariantArray stores cells row by row with a
 * lower bound per dimension; a Variant's array is shared until mutableArray copies it.
 */
#include "platform/automation/variant.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

#include "platform/automation/automation_error.h"
#include "platform/automation/dispatch.h"

namespace till {

namespace {

// The Integer and Long ranges as doubles, so results can be checked before a cast.
constexpr double kIntegerMin = -32768.0, kIntegerMax = 32767.0;
constexpr double kLongMin = -2147483648.0, kLongMax = 2147483647.0;
// Days from 1970-01-01 back to 1899-12-30, the epoch of Date values.
constexpr int kUnixEpochInDateDays = 25569;
constexpr int kSecondsPerDay = 86400;
constexpr int kSingleDigits = 7;   // significant digits printed for a Single
constexpr int kDoubleDigits = 15;  // ... and for a Double
// True as a number is -1.
constexpr std::int16_t kTrueNumber = -1;

[[noreturn]] void mismatch() { raiseError(err::kTypeMismatch); }

// A day number as a Date; error 6 outside the years 100 to 9999.
DateValue checkedDate(double days) {
  if (!isDateInRange(days)) raiseError(err::kOverflow);
  return DateValue{days};
}

// Only spaces and tabs are trimmed.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) { return namesEqual(a, b); }

// days_from_civil (proleptic Gregorian), days since 1970-01-01.
long daysFromCivil(long y, unsigned m, unsigned d) {
  // Example: 1970-01-01 gives y = 1969, era 4, yoe 369, doy 306, doe 135080, and 4 * 146097 +
  // 135080 - 719468 = 0.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<long>(doe) - 719468;
}

void civilFromDays(long z, int& y, int& m, int& d) {
  // The inverse of daysFromCivil: 0 gives 1970-1-1, so a Date's days minus kUnixEpochInDateDays
  // goes in here.
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long yy = static_cast<long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yy + (m <= 2));
}

// m must be 1 to 12; Gregorian leap years, so 1900 has 28 days in February and 2000 has 29.
int daysInMonth(int y, int m) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

std::string formatNumber(double v, int digits) {
  // The early return covers -0.0 too, which %G would print as "-0".
  if (v == 0) return "0";
  char buf[64];
  // %G drops trailing zeros and switches to exponent form for large or small values: 0.1f with 7
  // digits prints "0.1", and 1e20 with 15 prints "1E+20".
  std::snprintf(buf, sizeof buf, "%.*G", digits, v);
  return buf;
}

// The date appears unless the day part is 0 and there is a time; the time appears unless it is
// midnight. Example: 1.5 prints "1899-12-31 12:00:00", 0.5 prints "12:00:00", and 0 prints
// "1899-12-30".
std::string formatDate(DateValue date) {
  CivilTime t = civilTime(date);
  char buf[64];
  bool hasDate = std::floor(date.days) != 0 || (t.hour == 0 && t.minute == 0 && t.second == 0);
  bool hasTime = t.hour != 0 || t.minute != 0 || t.second != 0;
  std::string out;
  if (hasDate) {
    std::snprintf(buf, sizeof buf, "%d-%d-%d", t.year, t.month, t.day);
    out = buf;
  }
  if (hasTime) {
    std::snprintf(buf, sizeof buf, "%d:%02d:%02d", t.hour, t.minute, t.second);
    if (!out.empty()) out += ' ';
    out += buf;
  }
  return out;
}

// Reads an unsigned decimal field; advances `s`.
bool readInt(std::string_view& s, int& out, int maxDigits = 4) {
  // Stops at the first non-digit or after maxDigits digits, so "20245" with 4 reads 2024 and
  // leaves "5".
  int n = 0, digits = 0;
  while (!s.empty() && s.front() >= '0' && s.front() <= '9' && digits < maxDigits) {
    n = n * 10 + (s.front() - '0');
    s.remove_prefix(1);
    ++digits;
  }
  out = n;
  return digits > 0;
}

bool readChar(std::string_view& s, char c) {
  if (s.empty() || s.front() != c) return false;
  s.remove_prefix(1);
  return true;
}

// "h:mm[:ss][ AM|PM]" at the start of s; the whole rest must be the time.
bool parseTimeOfDay(std::string_view s, double& fraction) {
  // Seconds are optional, but a second ':' must be followed by digits. With AM or PM the hour must
  // be 1 to 12, and 12 AM becomes 0. Example: "3:05 PM" gives 15:05, 54300 / 86400 ≈ 0.628472.
  int h = 0, mi = 0, sec = 0;
  if (!readInt(s, h, 2) || !readChar(s, ':') || !readInt(s, mi, 2)) return false;
  if (readChar(s, ':') && !readInt(s, sec, 2)) return false;
  s = trimmed(s);
  if (!s.empty()) {
    bool pm = equalsIgnoreCase(s, "PM"), am = equalsIgnoreCase(s, "AM");
    if (!pm && !am) return false;
    if (h < 1 || h > 12) return false;
    if (pm && h != 12) h += 12;
    if (am && h == 12) h = 0;
  }
  if (h > 23 || mi > 59 || sec > 59) return false;
  fraction = (h * 3600 + mi * 60 + sec) / static_cast<double>(kSecondsPerDay);
  return true;
}

}  // namespace

// An array's name is "Variant()", whatever its cells hold.
std::string_view typeName(VarType type) {
  switch (type) {
    case VarType::Empty: return "Empty";
    case VarType::Null: return "Null";
    case VarType::Integer: return "Integer";
    case VarType::Long: return "Long";
    case VarType::Single: return "Single";
    case VarType::Double: return "Double";
    case VarType::Date: return "Date";
    case VarType::String: return "String";
    case VarType::Boolean: return "Boolean";
    case VarType::Error: return "Error";
    case VarType::Object: return "Object";
    case VarType::Array: return "Variant()";
  }
  return "Unknown";
}

double roundHalfEven(double v) {
  double r = std::round(v);  // half away from zero
  if (std::fabs(v - std::trunc(v)) == 0.5) r = 2.0 * std::round(v / 2.0);
  return r;
}

// Examples: " 1e3 " gives 1000; "1,000" and "0x10" fail the character check; "1e999" parses to
// infinity and is refused.
std::optional<double> parseNumber(std::string_view text) {
  std::string_view s = trimmed(text);
  if (s.empty()) return std::nullopt;
  // strtod accepts hex, inf and nan, which the language does not read as numbers.
  for (char c : s) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E')) return std::nullopt;
  }
  std::string buf(s);
  char* end = nullptr;
  double v = std::strtod(buf.c_str(), &end);
  if (end != buf.c_str() + buf.size()) return std::nullopt;
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// No range check is made here, and second may carry a fraction. Example: 1970-01-01 06:00 gives
// 25569.25.
DateValue makeDate(int year, int month, int day, int hour, int minute, double second) {
  double days = static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) +
                                    kUnixEpochInDateDays);
  return DateValue{days + (hour * 3600 + minute * 60 + second) / kSecondsPerDay};
}

// The upper end is exclusive at kMaxDateDays + 1, so any time on the last day is still in range.
bool isDateInRange(double days) {
  return days >= kMinDateDays && days < kMaxDateDays + 1;  // false for NaN
}

// The fraction is rounded to the nearest second, and 86400 seconds carries into the next day.
// Example: a fraction of 0.999999 gives 86399.91 seconds, rounded to 86400, so the result is
// 00:00:00 of the next day.
CivilTime civilTime(DateValue date) {
  if (!isDateInRange(date.days)) raiseError(err::kOverflow);
  double whole = std::floor(date.days);
  long seconds = std::lround((date.days - whole) * kSecondsPerDay);
  long day = static_cast<long>(whole);
  if (seconds >= kSecondsPerDay) {
    seconds -= kSecondsPerDay;
    ++day;
  }
  if (day > kMaxDateDays) raiseError(err::kOverflow);  // the last second of 9999 rounded up
  CivilTime t{};
  civilFromDays(day - kUnixEpochInDateDays, t.year, t.month, t.day);
  t.hour = static_cast<int>(seconds / 3600);
  t.minute = static_cast<int>(seconds / 60 % 60);
  t.second = static_cast<int>(seconds % 60);
  return t;
}

// If the first number is followed by nothing or ':', the whole text is a time of day, a Date with
// day part 0. A first number of 100 or more is a year, with '-', '/' or '.'. Month/day/year needs
// '/' and a year of 100 or more, so "01-02-2024" is refused. Example: "2024-03-05 13:30" gives
// that day plus 48600 / 86400 = 0.5625.
std::optional<DateValue> parseDate(std::string_view text) {
  std::string_view s = trimmed(text);
  if (s.empty()) return std::nullopt;
  std::string_view rest = s;
  int a = 0, b = 0, c = 0;
  int year, month, day;
  if (!readInt(rest, a, 4)) return std::nullopt;
  if (rest.empty() || rest.front() == ':') {
    double fraction = 0;
    if (parseTimeOfDay(s, fraction)) return DateValue{fraction};
    return std::nullopt;
  }
  char sep = rest.front();
  if (sep != '-' && sep != '/' && sep != '.') return std::nullopt;
  rest.remove_prefix(1);
  if (!readInt(rest, b, 2) || !readChar(rest, sep) || !readInt(rest, c, 4)) return std::nullopt;
  if (a >= 100) {  // year first
    year = a, month = b, day = c;
  } else if (c >= 100 && sep == '/') {  // month/day/year
    month = a, day = b, year = c;
  } else {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || year < 100 || year > 9999 || day < 1 || day > daysInMonth(year, month))
    return std::nullopt;
  double fraction = 0;
  std::string_view tail = trimmed(rest);
  if (!tail.empty()) {
    // The character right after the third field must be a space or 'T', so "2024-03-05x" is
    // refused while "2024-03-05T13:30" is accepted.
    if (rest.front() != ' ' && rest.front() != 'T') return std::nullopt;
    if (tail.front() == 'T') tail.remove_prefix(1);
    if (!parseTimeOfDay(tail, fraction)) return std::nullopt;
  }
  DateValue d = makeDate(year, month, day);
  d.days += fraction;
  return d;
}

// ---------------------------------------------------------------- Variant

Variant::Variant(VariantArray array) : value_(std::make_shared<VariantArray>(std::move(array))) {}

Variant Variant::null() {
  Variant v;
  v.value_ = NullTag{};
  return v;
}

// Relies on the variant's alternatives being in the same order as the VarType enumerators.
VarType Variant::type() const { return static_cast<VarType>(value_.index()); }

bool Variant::isMissing() const {
  auto* e = std::get_if<ErrorValue>(&value_);
  return e && e->code == kParamNotFound;
}

// Boolean and Date count as numbers; Empty and numeric text are added only by isNumeric.
bool Variant::isNumber() const {
  switch (type()) {
    case VarType::Integer:
    case VarType::Long:
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
    case VarType::Boolean:
      return true;
    default:
      return false;
  }
}

bool Variant::isNumeric() const {
  if (isNumber() || isEmpty()) return true;
  if (isString()) return parseNumber(string()).has_value();
  return false;
}

bool Variant::isNothing() const {
  auto* o = std::get_if<ObjectRef>(&value_);
  return o && !*o;
}

const std::string& Variant::string() const {
  if (auto* s = std::get_if<std::string>(&value_)) return *s;
  mismatch();
}

const ObjectRef& Variant::object() const {
  if (auto* o = std::get_if<ObjectRef>(&value_)) return *o;
  mismatch();
}

const VariantArray& Variant::array() const {
  if (auto* a = std::get_if<std::shared_ptr<VariantArray>>(&value_)) return **a;
  mismatch();
}

// The array is copied when another Variant shares it, so writes through this reference never show
// in the other Variants.
VariantArray& Variant::mutableArray() {
  auto* a = std::get_if<std::shared_ptr<VariantArray>>(&value_);
  if (!a) mismatch();
  if (a->use_count() > 1) *a = std::make_shared<VariantArray>(**a);
  return **a;
}

ErrorValue Variant::errorValue() const {
  if (auto* e = std::get_if<ErrorValue>(&value_)) return *e;
  mismatch();
}

// Calls the default member repeatedly until the value is not an object; Nothing raises
// kObjectNotSet.
Variant Variant::resolved() const {
  if (!isObject()) return *this;
  const ObjectRef& obj = object();
  if (!obj) raiseError(err::kObjectNotSet);
  Variant v = obj->get("");
  return v.resolved();
}

// Text accepts a number or True/False (giving -1 or 0), with any other text a type mismatch. Null
// raises kInvalidUseOfNull.
double Variant::toDouble() const {
  switch (type()) {
    case VarType::Empty: return 0;
    case VarType::Null: raiseError(err::kInvalidUseOfNull);
    case VarType::Integer: return std::get<std::int16_t>(value_);
    case VarType::Long: return std::get<std::int32_t>(value_);
    case VarType::Single: return std::get<float>(value_);
    case VarType::Double: return std::get<double>(value_);
    case VarType::Date: return std::get<DateValue>(value_).days;
    case VarType::Boolean: return std::get<bool>(value_) ? kTrueNumber : 0;
    case VarType::String: {
      const std::string& s = std::get<std::string>(value_);
      if (auto n = parseNumber(s)) return *n;
      if (equalsIgnoreCase(trimmed(s), "True")) return kTrueNumber;
      if (equalsIgnoreCase(trimmed(s), "False")) return 0;
      mismatch();
    }
    case VarType::Object: return resolved().toDouble();
    case VarType::Error:
    case VarType::Array: mismatch();
  }
  mismatch();
}

// A stored Integer is returned as it is; anything else is rounded half to even, so 2.5 gives 2 and
// 32767.5 gives 32768, which overflows.
std::int16_t Variant::toInteger() const {
  if (auto* i = std::get_if<std::int16_t>(&value_)) return *i;
  double r = roundHalfEven(toDouble());
  if (!(r >= kIntegerMin && r <= kIntegerMax)) raiseError(err::kOverflow);  // NaN fails both
  return static_cast<std::int16_t>(r);
}

// Same rule as toInteger for the Long range.
std::int32_t Variant::toLong() const {
  if (auto* i = std::get_if<std::int32_t>(&value_)) return *i;
  double r = roundHalfEven(toDouble());
  if (!(r >= kLongMin && r <= kLongMax)) raiseError(err::kOverflow);  // NaN fails both
  return static_cast<std::int32_t>(r);
}

// Only a magnitude beyond the float range raises; smaller values lose precision without error.
float Variant::toSingle() const {
  double d = toDouble();
  if (std::fabs(d) > std::numeric_limits<float>::max()) raiseError(err::kOverflow);
  return static_cast<float>(d);
}

// Text is tried as a date first, then as a day number, and Boolean never converts. Example:
// "45000" fails parseDate, which reads "4500" and then meets '0' where a separator should be, so
// parseNumber gives day 45000.
DateValue Variant::toDate() const {
  switch (type()) {
    case VarType::Date: return checkedDate(std::get<DateValue>(value_).days);
    case VarType::String: {
      if (auto d = parseDate(string())) return *d;
      if (auto n = parseNumber(string())) return checkedDate(*n);
      mismatch();
    }
    case VarType::Boolean: mismatch();
    default: return checkedDate(toDouble());
  }
}

// Single prints 7 and Double 15 significant digits, and an Error as "Error " with its code.
std::string Variant::toText() const {
  switch (type()) {
    case VarType::Empty: return "";
    case VarType::Null: raiseError(err::kInvalidUseOfNull);
    case VarType::Integer: return std::to_string(std::get<std::int16_t>(value_));
    case VarType::Long: return std::to_string(std::get<std::int32_t>(value_));
    case VarType::Single: return formatNumber(std::get<float>(value_), kSingleDigits);
    case VarType::Double: return formatNumber(std::get<double>(value_), kDoubleDigits);
    case VarType::Date: return formatDate(std::get<DateValue>(value_));
    case VarType::String: return std::get<std::string>(value_);
    case VarType::Boolean: return std::get<bool>(value_) ? "True" : "False";
    case VarType::Error: return "Error " + std::to_string(std::get<ErrorValue>(value_).code);
    case VarType::Object: return resolved().toText();
    case VarType::Array: mismatch();
  }
  mismatch();
}

// Text True or False, in any case, is taken first; otherwise the value must convert to a number,
// so "1" is true and "abc" is a type mismatch.
bool Variant::toBool() const {
  if (auto* b = std::get_if<bool>(&value_)) return *b;
  if (isString()) {
    std::string_view s = trimmed(string());
    if (equalsIgnoreCase(s, "True")) return true;
    if (equalsIgnoreCase(s, "False")) return false;
  }
  return toDouble() != 0;
}

// Exact equality of type and value, with no conversion: Integer 1 and Long 1 differ. Arrays
// compare by dimensions, sizes, lower bounds and each cell in turn.
bool Variant::sameAs(const Variant& other) const {
  if (type() != other.type()) return false;
  if (isArray()) {
    const VariantArray &a = array(), &b = other.array();
    if (a.dimensions() != b.dimensions() || a.rows() != b.rows() || a.cols() != b.cols() ||
        a.lowerBound(1) != b.lowerBound(1) || a.lowerBound(2) != b.lowerBound(2))
      return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (!a.cells()[i].sameAs(b.cells()[i])) return false;
    return true;
  }
  return value_ == other.value_;
}

// ------------------------------------------------------------ VariantArray

VariantArray VariantArray::grid(std::int32_t rows, std::int32_t cols, std::int32_t lowerBound) {
  // Both dimensions share the lower bound, and the cell count is computed in size_t. Example:
  // grid(2, 3, 1) has rows 1 to 2, columns 1 to 3 and 6 cells.
  if (rows < 0 || cols < 0) raiseError(err::kSubscriptOutOfRange);
  VariantArray a;
  a.dims_ = 2;
  a.lower1_ = a.lower2_ = lowerBound;
  a.rows_ = rows;
  a.cols_ = cols;
  a.cells_.resize(static_cast<std::size_t>(rows) * static_cast<std::size_t>(cols));
  return a;
}

VariantArray VariantArray::list(std::int32_t count, std::int32_t lowerBound) {
  // cols_ is 1, so the row-major size formula also holds for lists.
  if (count < 0) raiseError(err::kSubscriptOutOfRange);
  VariantArray a;
  a.dims_ = 1;
  a.lower1_ = lowerBound;
  a.rows_ = count;
  a.cols_ = 1;
  a.cells_.resize(static_cast<std::size_t>(count));
  return a;
}

// Any dim other than 1 reads the second dimension. Example: lower bound 1 with 0 rows gives upper
// bound 0, so every index is out of range.
std::int32_t VariantArray::upperBound(int dim) const {
  return dim == 1 ? lower1_ + rows_ - 1 : lower2_ + cols_ - 1;
}

// Delegates to the const overload so the bounds check lives in one place.
Variant& VariantArray::at(std::int32_t i) {
  return const_cast<Variant&>(static_cast<const VariantArray&>(*this).at(i));
}

const Variant& VariantArray::at(std::int32_t i) const {
  if (dims_ != 1 || i < lower1_ || i > upperBound(1)) raiseError(err::kSubscriptOutOfRange);
  return cells_[static_cast<std::size_t>(i - lower1_)];
}

Variant& VariantArray::at(std::int32_t row, std::int32_t col) {
  return const_cast<Variant&>(static_cast<const VariantArray&>(*this).at(row, col));
}

// Row-major: (row - lower1) * cols + (col - lower2). Example: in grid(2, 3, 1), at(2, 1) is cell 1
// * 3 + 0 = 3.
const Variant& VariantArray::at(std::int32_t row, std::int32_t col) const {
  if (dims_ != 2 || row < lower1_ || row > upperBound(1) || col < lower2_ || col > upperBound(2))
    raiseError(err::kSubscriptOutOfRange);
  return cells_[static_cast<std::size_t>(row - lower1_) * static_cast<std::size_t>(cols_) +
                static_cast<std::size_t>(col - lower2_)];
}

// ------------------------------------------------------------- comparison

namespace {

int sign(double d) { return d < 0 ? -1 : (d > 0 ? 1 : 0); }

// Without ignoreCase this is std::string order. With it, bytes are lowercased one by one, and when
// one text is a prefix of the other, the shorter sorts first.
int compareText(const std::string& a, const std::string& b, bool ignoreCase) {
  if (!ignoreCase) return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int ca = std::tolower(static_cast<unsigned char>(a[i])), cb = std::tolower(static_cast<unsigned char>(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

}  // namespace

// Null on either side gives no result. An Error compares only with another Error, and an array
// never compares. Empty acts as "" against text and as 0 against numbers. Example: 5 against "10"
// gives -1 numerically, and 5 against "x" gives -1 because text that holds no number sorts after
// numbers.
std::optional<int> compare(const Variant& left, const Variant& right, bool ignoreCase) {
  Variant a = left.resolved(), b = right.resolved();
  if (a.isNull() || b.isNull()) return std::nullopt;
  if (a.isArray() || b.isArray()) mismatch();
  if (a.isError() || b.isError()) {
    // As doubles: two 32-bit codes may lie further apart than a 32-bit difference holds.
    if (a.isError() && b.isError()) return sign(double(a.errorValue().code) - double(b.errorValue().code));
    mismatch();
  }
  if (a.isEmpty() && b.isEmpty()) return 0;
  if (a.isString() && b.isString()) return compareText(a.string(), b.string(), ignoreCase);
  if (a.isEmpty() && b.isString()) return compareText("", b.string(), ignoreCase);
  if (a.isString() && b.isEmpty()) return compareText(a.string(), "", ignoreCase);
  // A number against text: as numbers when the text holds one, otherwise the number sorts first.
  if (a.isString()) {
    auto n = parseNumber(a.string());
    if (!n) return 1;
    return sign(*n - b.toDouble());
  }
  if (b.isString()) {
    auto n = parseNumber(b.string());
    if (!n) return -1;
    return sign(a.toDouble() - *n);
  }
  return sign(a.toDouble() - b.toDouble());
}

// No result counts as unequal, so Null never equals anything, Null included.
bool equals(const Variant& a, const Variant& b, bool ignoreCase) {
  auto c = compare(a, b, ignoreCase);
  return c && *c == 0;
}

// ------------------------------------------------------------- arithmetic

namespace {

// Rank of a numeric result type: the wider operand decides.
int numericRank(VarType t) {
  // Empty and Boolean act as Integer.
  switch (t) {
    case VarType::Empty:
    case VarType::Boolean:
    case VarType::Integer: return 1;
    case VarType::Long: return 2;
    case VarType::Single: return 3;
    default: return 4;  // Double, Date, converted text
  }
}

// The value is narrowed to the first type at or above rank that holds it. Example: Integer 30000 +
// 30000 gives 60000, which leaves the Integer range and becomes a Long rather than raising. Only
// an infinite result raises overflow.
Variant numericResult(double v, int rank) {
  if (rank <= 1 && v >= kIntegerMin && v <= kIntegerMax) return Variant(static_cast<std::int16_t>(v));
  if (rank <= 2 && v >= kLongMin && v <= kLongMax) return Variant(static_cast<std::int32_t>(v));
  if (rank == 3 && std::fabs(v) <= std::numeric_limits<float>::max()) return Variant(static_cast<float>(v));
  if (!std::isfinite(v)) raiseError(err::kOverflow);
  return Variant(v);
}

struct Operands {
  Variant a, b;
  bool null = false;
  int rank = 1;
  bool hasDate = false;
};

// Null is checked before anything else, so Null with an array still gives Null. Text must hold a
// number and ranks as Double.
Operands prepare(const Variant& left, const Variant& right) {
  Operands o{left.resolved(), right.resolved()};
  if (o.a.isNull() || o.b.isNull()) {
    o.null = true;
    return o;
  }
  for (const Variant* v : {&o.a, &o.b}) {
    if (v->isArray() || v->isError()) mismatch();
    if (v->isString() && !parseNumber(v->string())) mismatch();
    o.hasDate = o.hasDate || v->type() == VarType::Date;
  }
  auto rankOf = [](const Variant& v) { return v.isString() ? 4 : numericRank(v.type()); };
  o.rank = std::max(rankOf(o.a), rankOf(o.b));
  // Single with Long widens to Double.
  if (o.rank == 3 && (o.a.type() == VarType::Long || o.b.type() == VarType::Long)) o.rank = 4;
  return o;
}

}  // namespace

// Text with text joins them, and text with Empty returns the text. Any Date operand makes the sum
// a range-checked Date. Example: "1" + 2 is Double 3.
Variant add(const Variant& left, const Variant& right) {
  Variant a = left.resolved(), b = right.resolved();
  if (a.isString() && b.isString()) return Variant(a.string() + b.string());
  if (a.isString() && b.isEmpty()) return a;
  if (a.isEmpty() && b.isString()) return b;
  Operands o = prepare(a, b);
  if (o.null) return Variant::null();
  double v = o.a.toDouble() + o.b.toDouble();
  if (o.hasDate) return Variant(checkedDate(v));
  return numericResult(v, o.rank);
}

// Date minus Date gives days as a Double; Date minus a number gives a Date.
Variant subtract(const Variant& left, const Variant& right) {
  Operands o = prepare(left, right);
  if (o.null) return Variant::null();
  double v = o.a.toDouble() - o.b.toDouble();
  bool bothDates = o.a.type() == VarType::Date && o.b.type() == VarType::Date;
  if (o.hasDate && !bothDates) return Variant(checkedDate(v));
  return numericResult(v, o.rank);
}

Variant multiply(const Variant& left, const Variant& right) {
  Operands o = prepare(left, right);
  if (o.null) return Variant::null();
  return numericResult(o.a.toDouble() * o.b.toDouble(), o.rank);
}

// 0 / 0 raises overflow and any other x / 0 raises division by zero. The result is Double unless a
// Single takes part and nothing ranks higher, so Integer 7 / 2 gives Double 3.5.
Variant divide(const Variant& left, const Variant& right) {
  Operands o = prepare(left, right);
  if (o.null) return Variant::null();
  double d = o.b.toDouble(), n = o.a.toDouble();
  if (d == 0) raiseError(n == 0 ? err::kOverflow : err::kDivisionByZero);
  bool single = o.rank <= 3 && (o.a.type() == VarType::Single || o.b.type() == VarType::Single);
  return numericResult(n / d, single ? 3 : 4);
}

Variant intDivide(const Variant& left, const Variant& right) {
  Operands o = prepare(left, right);
  if (o.null) return Variant::null();
  std::int32_t n = o.a.toLong(), d = o.b.toLong();
  if (d == 0) raiseError(err::kDivisionByZero);
  return numericResult(static_cast<double>(n / d), std::min(o.rank, 2));
}

// The remainder takes the dividend's sign, so -7 Mod 2 gives -1.
Variant modulo(const Variant& left, const Variant& right) {
  Operands o = prepare(left, right);
  if (o.null) return Variant::null();
  std::int32_t n = o.a.toLong(), d = o.b.toLong();
  if (d == 0) raiseError(err::kDivisionByZero);
  return numericResult(static_cast<double>(n % d), std::min(o.rank, 2));
}

Variant negate(const Variant& value) {
  Variant a = value.resolved();
  if (a.isNull()) return a;
  switch (a.type()) {
    case VarType::Date: return Variant(checkedDate(-a.toDouble()));
    case VarType::Single: return Variant(-a.toSingle());
    case VarType::Double:
    case VarType::String: return Variant(-a.toDouble());
    case VarType::Long: return numericResult(-a.toDouble(), 2);
    default: return numericResult(-a.toDouble(), 1);
  }
}

// Null counts as "" unless both sides are Null; an array raises type mismatch through toText.
Variant concat(const Variant& left, const Variant& right) {
  Variant a = left.resolved(), b = right.resolved();
  if (a.isNull() && b.isNull()) return Variant::null();
  return Variant((a.isNull() ? std::string() : a.toText()) + (b.isNull() ? std::string() : b.toText()));
}

}  // namespace till
