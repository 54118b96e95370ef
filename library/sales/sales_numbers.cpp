/*
 * Implements the counter's single-precision arithmetic and the text that values take inside
 * statements. asShown underlies isBelow and roundToTenth: it prints a float to 7 significant
 * digits and reads the result back as a double. Comparisons and rounding therefore act on the
 * decimal the cell shows, not on the float's binary value. The sql helpers quote and escape values
 * as Jet literals. sqlNumber and divided raise AutomationErrors for a non-number, a non-finite
 * value or a zero divisor.
 */
#include "library/sales/sales_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "library/core/dy3.h"
#include "library/sales/sales_sheet.h"
#include "platform/automation/automation_error.h"

namespace till::tillkit::sales {

namespace {
constexpr int kSingleDigits = 7;        // what a single-precision number shows
constexpr double kTieTolerance = 1e-9;  // relative; far below a single's precision
constexpr char kLikeEscape = '\\';
}  // namespace

double asShown(float v) {
  char shown[32];
  // For example, 2.8f (2.7999999523) prints as "2.8" and reads back as exactly 2.8.
  std::snprintf(shown, sizeof shown, "%.*g", kSingleDigits, double(v));
  return std::strtod(shown, nullptr);
}

bool isBelow(float value, float limit) { return asShown(value) < asShown(limit); }

double roundToTenth(float v) {
  const double scaled = asShown(v) * 10;
  const double lower = std::floor(scaled);
  double rounded;
  // A tie is scaled - lower within the tolerance of 0.5, and it goes to the even neighbour. For
  // example, 2.35 gives 23.5, lower 23 is odd, so 24 and then 2.4. Likewise 2.45 gives 24.5, lower
  // 24 is even, so 24 and then 2.4.
  if (std::fabs(scaled - lower - 0.5) <= kTieTolerance * std::max(1.0, std::fabs(scaled)))
    rounded = std::fmod(lower, 2) == 0 ? lower : lower + 1;
  else
    rounded = std::round(scaled);
  return rounded / 10;
}

bool isBlank(const Variant& v) { return v.isEmpty() || (v.isString() && v.string().empty()); }

bool isPositiveNumber(const Variant& v) {
  // Logical values are refused even when they pass the number test.
  if (!v.isNumber() || v.type() == VarType::Boolean) return false;
  return v.toDouble() > 0;
}

std::string sqlText(const Variant& v) {
  std::string out = "'";
  // Null becomes the empty literal ''; each single quote is doubled.
  for (char c : v.isNull() ? std::string() : v.toText()) {
    if (c == '\'') out += '\'';
    out += c;
  }
  return out + "'";
}

std::string sqlLikeContaining(const std::string& text) {
  std::string pattern = "%";
  for (char c : text) {
    // For example, "50%" becomes like '%50\%%' escape '\'.
    if (c == '%' || c == '_' || c == kLikeEscape) pattern += kLikeEscape;
    pattern += c;
  }
  pattern += "%";
  return "like " + sqlText(pattern) + " escape " + sqlText(std::string(1, kLikeEscape));
}

std::string sqlNumber(const Variant& v) {
  if (!v.isNumber() || v.type() == VarType::Boolean)
    throw AutomationError(err::kTypeMismatch, kProgId, "Type mismatch: a number is needed here");
  // NaN or an infinity would be written as a word (NAN, INF) that the
  // statement reads as a field name.
  const double d = v.toDouble();
  if (!std::isfinite(d)) throw AutomationError(err::kOverflow, kProgId, "Overflow: a statement needs a finite number here");
  return Variant(d).toText();
}

float divided(float a, float b) {
  if (b == 0) throw AutomationError(err::kDivisionByZero, kProgId, "Division by zero");
  return a / b;
}

Variant followingReceiptNumber(const Variant& largest) {
  const Variant next = add(largest, Variant(std::int16_t{1}));
  // When add yields Null, as it does for a Null maximum, the numbering starts at
  // kFirstReceiptNumber.
  return next.isNull() ? Variant(kFirstReceiptNumber) : next;
}

}  // namespace till::tillkit::sales
