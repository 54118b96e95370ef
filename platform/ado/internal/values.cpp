/*
 * Converts between what a store holds and the Variant a field shows, in both directions, shaped by
 * the column's kind. Reading looks at the stored type (integer, real, text or null) and hands it
 * to fromInteger, fromReal or fromText, which pick the Variant type for the kind. Dates travel as
 * ISO text: dateFromIso reads it strictly and isoFromDate writes it. Writing refuses errors,
 * arrays, objects and text holding NUL, then converts by kind; number handles rounding and range,
 * and every refusal throws kProviderTypeMismatch naming the field.
 */
#include "platform/ado/internal/values.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/ado/ado_errors.h"
#include "platform/automation/automation_error.h"

namespace till::ado {
namespace {

using jet::ColumnKind;

// Booleans are stored as -1 for true and 0 for false; reads take any nonzero value as true.
constexpr std::int16_t kJetTrue = -1;
// Dates run from the year 100, as the platform's dates do.
constexpr int kFirstYear = 100;

// Running past the end of `s` counts as not a digit, so callers need not check the length before
// asking.
bool digitsAt(std::string_view s, std::size_t at, std::size_t count) {
  for (std::size_t i = at; i < at + count; ++i)
    if (i >= s.size() || s[i] < '0' || s[i] > '9') return false;
  return true;
}

// Assumes digitsAt already vouched for the range; "2026" read at 0 for 4 gives 2026.
int number(std::string_view s, std::size_t at, std::size_t count) {
  int n = 0;
  for (std::size_t i = at; i < at + count; ++i) n = n * 10 + (s[i] - '0');
  return n;
}

Variant fromInteger(std::int64_t n, ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Boolean:
      return Variant(n != 0);
    case ColumnKind::Integer:
      // An Integer field shows a 16-bit value when it fits; 40000 falls through and keeps 64 bits.
      if (n >= std::numeric_limits<std::int16_t>::min() && n <= std::numeric_limits<std::int16_t>::max())
        return Variant(static_cast<std::int16_t>(n));
      return Variant(n);
    case ColumnKind::Single:
      return Variant(static_cast<float>(n));
    case ColumnKind::Double:
      return Variant(static_cast<double>(n));
    case ColumnKind::Date:
      // The integer is taken as the date's serial number.
      return Variant::date(static_cast<double>(n));
    case ColumnKind::Text:
      return Variant(std::to_string(n));
    default:
      return Variant(n);  // Long when it fits, else Double
  }
}

Variant fromReal(double d, ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Boolean:
      return Variant(d != 0);
    case ColumnKind::Single:
      return Variant(static_cast<float>(d));
    case ColumnKind::Date:
      return Variant::date(d);
    case ColumnKind::Text:
      return Variant(Variant(d).toText());
    case ColumnKind::Integer:
    case ColumnKind::Long:
      // Only whole reals inside the signed 32-bit range go through fromInteger, so 3.0 in a Long
      // field reads as 3, while 2.5 or 3e9 stay Double.
      if (d == std::floor(d) && std::fabs(d) < 2147483648.0) return fromInteger(static_cast<std::int64_t>(d), kind);
      return Variant(d);
    default:
      return Variant(d);
  }
}

Variant fromText(std::string s, ColumnKind kind) {
  switch (kind) {
    case ColumnKind::Date:
    case ColumnKind::Untyped:
      // Text that is not a strict ISO date stays a String, so a malformed date is shown as it was
      // stored.
      if (auto date = dateFromIso(s)) return Variant(*date);
      return Variant(std::move(s));
    case ColumnKind::Text:
      return Variant(std::move(s));
    default:
      // A number column holding text that is a number (SQLite keeps what it cannot convert).
      if (auto n = parseNumber(s)) return fromReal(*n, kind);
      return Variant(std::move(s));
  }
}

// The message shows the text itself for a string, and the type's name for anything else.
[[noreturn]] void mismatch(const Variant& value, std::string_view field, std::string_view what) {
  std::string shown = value.isString() ? value.string() : std::string(typeName(value.type()));
  throw AutomationError(err::kProviderTypeMismatch, kErrorSource,
                        "Data type mismatch: the value '" + shown + "' is not " + std::string(what) + " for field '" +
                            std::string(field) + "'.");
}

SqlValue number(const Variant& value, ColumnKind kind, std::string_view field) {
  double d = 0;
  switch (value.type()) {
    case VarType::Boolean:
      return std::int64_t{value.toBool() ? kJetTrue : 0};
    case VarType::String: {
      auto parsed = parseNumber(value.string());
      if (!parsed) mismatch(value, field, "a number");
      d = *parsed;
      break;
    }
    case VarType::Integer:
    case VarType::Long:
      return std::int64_t{value.toLong()};
    case VarType::Single:
    case VarType::Double:
    case VarType::Date:
      d = value.toDouble();
      break;
    default:
      mismatch(value, field, "a number");
  }
  // NaN and the infinities are no amount: SQLite would keep NaN as Null.
  if (!std::isfinite(d)) mismatch(Variant(Variant(d).toText()), field, "a finite number");
  // Half to even: 2.5 becomes 2 and 3.5 becomes 4. Magnitudes of 9.2e18 or more do not fit an
  // int64, so they fall through and are stored as a real.
  if ((kind == ColumnKind::Long || kind == ColumnKind::Integer)) {
    // Whole-number fields take the value rounded half to even, as the provider converted.
    double rounded = roundHalfEven(d);
    if (std::fabs(rounded) < 9.2e18) return static_cast<std::int64_t>(rounded);
  }
  // An untyped column stores whole values as integers (7.0 becomes 7) and fractions as reals;
  // Single and Double fields always keep a real.
  if (d == std::floor(d) && std::fabs(d) < 9.2e18 && kind == ColumnKind::Untyped) return static_cast<std::int64_t>(d);
  return d;
}

}  // namespace

std::optional<DateValue> dateFromIso(std::string_view s) {
  // YYYY-MM-DD or YYYY-MM-DD HH:MM:SS, exactly.
  if (!(s.size() == 10 || s.size() == 19)) return std::nullopt;
  // The length is already 10 or 19, and digitsAt rejects anything short, so the fixed offsets
  // below stay in range.
  if (!digitsAt(s, 0, 4) || s[4] != '-' || !digitsAt(s, 5, 2) || s[7] != '-' || !digitsAt(s, 8, 2)) return std::nullopt;
  int h = 0, mi = 0, sec = 0;
  if (s.size() == 19) {
    if (s[10] != ' ' || !digitsAt(s, 11, 2) || s[13] != ':' || !digitsAt(s, 14, 2) || s[16] != ':' ||
        !digitsAt(s, 17, 2))
      return std::nullopt;
    h = number(s, 11, 2), mi = number(s, 14, 2), sec = number(s, 17, 2);
  }
  // Read strictly: 2026-02-31 is no date (not 3 March), 0000-01-01 neither.
  const int y = number(s, 0, 4), m = number(s, 5, 2), d = number(s, 8, 2);
  // Hours, minutes and seconds are checked here too, so "2026-01-01 24:00:00" is no date.
  if (y < kFirstYear || m < 1 || m > 12 || d < 1 || d > jet::daysInMonth(y, m) || h > 23 || mi > 59 || sec > 59)
    return std::nullopt;
  return makeDate(y, m, d, h, mi, sec);
}

// Always writes the 19-character form, time included; midnight gives "2026-03-01 00:00:00", which
// dateFromIso reads back.
std::string isoFromDate(DateValue date) {
  CivilTime t = civilTime(date);
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
  return buf;
}

Variant variantFromColumn(sqlite3_stmt* stmt, int column, ColumnKind kind) {
  // One call into the statement, then reads of the value itself: the
  // column_* calls each enter and leave the statement again.
  sqlite3_value* value = sqlite3_column_value(stmt, column);
  switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
      return Variant::null();
    case SQLITE_INTEGER:
      return fromInteger(sqlite3_value_int64(value), kind);
    case SQLITE_FLOAT:
      return fromReal(sqlite3_value_double(value), kind);
    default: {
      // The text is fetched before its byte count, so the length is that of the UTF-8 text. A null
      // pointer is read as empty text.
      const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(value));
      std::string_view text(data ? data : "", static_cast<std::size_t>(sqlite3_value_bytes(value)));
      // Dates are parsed in place: most date text never becomes a string.
      if (kind == ColumnKind::Date || kind == ColumnKind::Untyped)
        if (auto date = dateFromIso(text)) return Variant(*date);
      return fromText(std::string(text), kind);
    }
  }
}

// Follows the same rules as variantFromColumn for an engine that hands over SqlValues; the
// monostate (NULL) gives Null.
Variant variantFromValue(SqlValue value, ColumnKind kind) {
  if (auto* n = std::get_if<std::int64_t>(&value)) return fromInteger(*n, kind);
  if (auto* d = std::get_if<double>(&value)) return fromReal(*d, kind);
  if (auto* text = std::get_if<std::string>(&value)) {
    if (kind == ColumnKind::Date || kind == ColumnKind::Untyped)
      if (auto date = dateFromIso(*text)) return Variant(*date);
    return fromText(std::move(*text), kind);
  }
  return Variant::null();
}

SqlValue storedFromVariant(const Variant& raw, ColumnKind kind, std::string_view field) {
  Variant value = raw.resolved();
  if (value.isEmpty() || value.isNull()) return std::monostate{};
  if (value.isError() || value.isArray() || value.isObject()) mismatch(value, field, "a value");
  if (value.isString() && holdsNul(value.string()))
    throw AutomationError(err::kProviderTypeMismatch, kErrorSource,
                          std::string(kNulRefused) + " Field: '" + std::string(field) + "'.");
  switch (kind) {
    case ColumnKind::Text:
      return value.toText();
    case ColumnKind::Date: {
      if (value.isString()) {
        // Text for a date field is read by parseDate, which need not be ISO, and is then stored in
        // the ISO form.
        auto date = parseDate(value.string());
        if (!date) mismatch(value, field, "a date");
        return isoFromDate(*date);
      }
      // A Boolean, NaN or an infinity is refused as a date, so no impossible date text is ever
      // written.
      if (value.type() == VarType::Boolean || !std::isfinite(value.toDouble())) mismatch(value, field, "a date");
      return isoFromDate(value.toDate());
    }
    case ColumnKind::Boolean:
      // Text that is not numeric is tried as "True" or "False", and any other text is a mismatch.
      // Numbers and numeric text fall to the line below, so "0" stores 0 and "5" stores -1.
      if (value.isString() && !value.isNumeric()) {
        // "True" / "False" as text read as the Boolean they name.
        try {
          return std::int64_t{value.toBool() ? kJetTrue : 0};
        } catch (const AutomationError&) {
          mismatch(value, field, "Yes or No");
        }
      }
      return std::int64_t{value.toDouble() != 0 ? kJetTrue : 0};
    // An untyped column keeps strings exactly as given and dates as ISO text; other values go
    // through number.
    case ColumnKind::Untyped:
      switch (value.type()) {
        case VarType::String:
          return value.string();
        case VarType::Date:
          return isoFromDate(value.toDate());
        default:
          return number(value, kind, field);
      }
    default:
      return number(value, kind, field);
  }
}

}  // namespace till::ado
