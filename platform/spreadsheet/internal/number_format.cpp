/*
 * Turns a cell value and a format string into the text a cell shows, plus an optional colour name.
 * displayValue splits the format into sections and picks one by the value's kind and sign. It
 * strips the bracketed colour from that section, then hands off to text substitution, the general
 * display, formatDate or formatNumber. Dates pass through civilFromSerial, and serialFromCivil is
 * its inverse. canonicalFormat and localFormat use one name table in opposite directions.
 */
#include "platform/spreadsheet/internal/number_format.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "platform/automation/variant.h"
#include "platform/spreadsheet/internal/formula.h"

namespace till::sheet {
namespace {

// Each pair is (local, canonical). canonicalFormat replaces the left with the right and
// localFormat the right with the left, so every entry must map one to one.
const std::pair<std::string_view, std::string_view> kLocalNames[] = {
    {"G/通用格式", "General"}, {"[红色]", "[Red]"},     {"[蓝色]", "[Blue]"},  {"[绿色]", "[Green]"},
    {"[黑色]", "[Black]"},     {"[白色]", "[White]"},   {"[黄色]", "[Yellow]"}, {"[洋红]", "[Magenta]"},
    {"[青色]", "[Cyan]"},
};

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  // The search resumes after the inserted text, so a replacement that contains `from` is not
  // scanned again; replacing "a" with "aa" in "a" gives "aa" and stops.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Splits on ";" outside quotes and brackets.
std::vector<std::string> sections(std::string_view format) {
  // The list starts with one empty section, so an empty format yields one empty section and
  // parts[0] always exists for displayValue.
  std::vector<std::string> out(1);
  bool quoted = false, bracket = false;
  for (size_t i = 0; i < format.size(); ++i) {
    char ch = format[i];
    if (ch == '"') quoted = !quoted;
    else if (!quoted && ch == '[') bracket = true;
    else if (!quoted && ch == ']') bracket = false;
    else if (!quoted && !bracket && ch == '\\' && i + 1 < format.size()) { out.back() += ch; ch = format[++i]; }
    else if (!quoted && !bracket && ch == ';') { out.emplace_back(); continue; }
    out.back() += ch;
  }
  return out;
}

// Takes "[Red]" and other bracketed parts off the section.
std::string takeColour(std::string& section) {
  std::string colour, rest;
  for (size_t i = 0; i < section.size(); ++i) {
    if (section[i] == '[') {
      size_t close = section.find(']', i);
      if (close == std::string::npos) break;
      std::string inside = section.substr(i + 1, close - i - 1);
      // Only bracket contents starting with a letter count as the colour, and the last one found
      // wins; other bracketed parts are dropped from the section.
      if (!inside.empty() && std::isalpha(static_cast<unsigned char>(inside[0]))) colour = inside;
      i = close;
      continue;
    }
    rest += section[i];
  }
  section = rest;
  return colour;
}

bool isDateFormat(const std::string& s) {
  bool quoted = false;
  for (char ch : s) {
    if (ch == '"') quoted = !quoted;
    // A format is a date if any of these letters appears outside quotes; "m" is not among them
    // because it stands for both months and minutes.
    if (!quoted && (ch == 'y' || ch == 'd' || ch == 'h' || ch == 's' || ch == 'Y' || ch == 'D' || ch == 'H'))
      return true;
  }
  return false;
}

std::string two(int v) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02d", v);
  return buf;
}

// What a cell shows for a day number outside the dates it can hold.
constexpr const char* kNoSuchDateText = "########";

std::string formatDate(double serial, const std::string& fmt) {
  // Out-of-range serials are caught here, before civilFromSerial, which expects a serial in range.
  if (!isDateInRange(serial)) return kNoSuchDateText;
  Civil c = civilFromSerial(serial);
  std::string out;
  bool quoted = false;
  bool lastWasHour = false;
  for (size_t i = 0; i < fmt.size();) {
    char ch = fmt[i];
    if (ch == '"') { quoted = !quoted; ++i; continue; }
    if (quoted) { out += ch; ++i; continue; }
    if (ch == '\\' && i + 1 < fmt.size()) { out += fmt[i + 1]; i += 2; continue; }
    char lower = char(std::tolower(static_cast<unsigned char>(ch)));
    // The run length of one letter, in any case, sets the width. For example, "yy" gives two year
    // digits and "yyyy" the full year, while two or more m, d, h or s give a zero-padded pair.
    size_t run = 1;
    while (i + run < fmt.size() && std::tolower(static_cast<unsigned char>(fmt[i + run])) == lower) ++run;
    if (lower == 'y') { out += run <= 2 ? two(c.year % 100) : std::to_string(c.year); lastWasHour = false; }
    else if (lower == 'm') {
      // "m" after an hour or before seconds is minutes.
      size_t next = i + run;
      while (next < fmt.size() && !std::isalpha(static_cast<unsigned char>(fmt[next]))) ++next;
      // In "h:mm", lastWasHour makes "mm" minutes; in "mm:ss", the next letter is s, so it is
      // minutes; in "yyyy-m-d", "m" is the month.
      bool minutes = lastWasHour || (next < fmt.size() && std::tolower(static_cast<unsigned char>(fmt[next])) == 's');
      int v = minutes ? c.minute : c.month;
      out += run >= 2 ? two(v) : std::to_string(v);
      lastWasHour = false;
    } else if (lower == 'd') { out += run >= 2 ? two(c.day) : std::to_string(c.day); lastWasHour = false; }
    else if (lower == 'h') { out += run >= 2 ? two(c.hour) : std::to_string(c.hour); lastWasHour = true; }
    else if (lower == 's') { out += run >= 2 ? two(c.second) : std::to_string(c.second); lastWasHour = false; }
    else { out.append(fmt, i, run); }
    i += run;
  }
  return out;
}

std::string groupThousands(const std::string& digits) {
  std::string out;
  int n = int(digits.size());
  for (int i = 0; i < n; ++i) {
    out += digits[i];
    // A comma follows each digit whose count of remaining digits is a multiple of three; "1234567"
    // becomes "1,234,567".
    if ((n - i - 1) % 3 == 0 && i != n - 1) out += ',';
  }
  return out;
}

std::string formatNumber(double v, const std::string& fmt) {
  // Placeholders: 0 and # digits, "." decimals, "," grouping, "%" percent; other text literal.
  int decimals = 0, minInt = 0;
  bool seenPoint = false, grouping = false, percent = false, quoted = false;
  // The first pass only measures. For "#,##0.00" it finds 2 decimals, a minimum of 1 integer
  // digit, and grouping.
  for (size_t i = 0; i < fmt.size(); ++i) {
    char ch = fmt[i];
    if (ch == '"') { quoted = !quoted; continue; }
    if (quoted) continue;
    if (ch == '\\') { ++i; continue; }
    if (ch == '.') seenPoint = true;
    else if (ch == '0' || ch == '#') { if (seenPoint) ++decimals; else if (ch == '0') ++minInt; }
    else if (ch == ',') grouping = true;
    else if (ch == '%') percent = true;
  }
  if (percent) v *= 100;
  // The absolute value is rounded half away from zero before printing, so "%.*f" has no tie left
  // to round its own way; displayValue adds the sign.
  double rounded = roundHalfAwayFromZero(std::fabs(v), decimals);
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, rounded);
  std::string body = buf;
  std::string intPart = body.substr(0, body.find('.'));
  std::string fracPart = decimals ? body.substr(body.find('.') + 1) : "";
  // With no "0" before the point, a zero integer part vanishes: 0.5 under "#.00" shows ".50".
  if (intPart == "0" && minInt == 0) intPart = "";
  while (int(intPart.size()) < minInt) intPart = "0" + intPart;
  if (grouping) intPart = groupThousands(intPart);
  std::string number = intPart + (decimals ? "." + fracPart : "");
  // Lay the number into the literal text around the placeholders.
  std::string out;
  bool placed = false;
  quoted = false;
  // The second pass puts the whole number at the first placeholder, drops the remaining
  // placeholders and keeps the literals; 2.25 under "0.0 kg" shows "2.3 kg".
  for (size_t i = 0; i < fmt.size(); ++i) {
    char ch = fmt[i];
    if (ch == '"') { quoted = !quoted; continue; }
    if (quoted) { out += ch; continue; }
    if (ch == '\\' && i + 1 < fmt.size()) { out += fmt[++i]; continue; }
    if (ch == '0' || ch == '#' || ch == '.' || ch == ',') {
      if (!placed) { out += number; placed = true; }
      continue;
    }
    out += ch;
  }
  // A section with no placeholder at all gets the number at its end.
  if (!placed) out += number;
  return out;
}

std::string generalDisplay(const CellValue& v) {
  if (v.kind == ValueKind::Date) {
    double frac = v.n - std::floor(v.n);
    // A time shows only when the fraction of the day exceeds about a tenth of a millisecond.
    return formatDate(v.n, frac > 1e-9 ? "yyyy-m-d h:mm" : "yyyy-m-d");
  }
  if (v.kind == ValueKind::Number) {
    // The general format shows at most 11 significant digits in a cell.
    char buf[64];
    // Large or small values switch to exponent form; 1234567890123 shows "1.2345678901E+12" after
    // the 'e' is raised.
    std::snprintf(buf, sizeof buf, "%.11g", v.n);
    std::string text = buf;
    size_t e = text.find('e');
    if (e != std::string::npos) text[e] = 'E';
    return text;
  }
  return valueText(v);
}

}  // namespace

std::string canonicalFormat(std::string_view local) {
  std::string out(local);
  for (auto& [l, c] : kLocalNames) out = replaceAll(out, l, c);
  return out;
}

std::string localFormat(std::string_view canonical) {
  std::string out(canonical);
  for (auto& [l, c] : kLocalNames) out = replaceAll(out, c, l);
  return out;
}

Displayed displayValue(const CellValue& value, std::string_view format) {
  // An empty cell shows nothing and gets no colour.
  if (value.isEmpty()) return {};
  std::vector<std::string> parts = sections(format);
  if (value.kind == ValueKind::Text || value.kind == ValueKind::Boolean || value.kind == ValueKind::Error) {
    std::string text = valueText(value);
    // Booleans and errors ignore the format and carry no colour.
    if (value.kind != ValueKind::Text) return {text, ""};
    // Text uses the fourth section if there is one, else the first when it contains '@', else
    // plain "@", which shows the text as it is.
    std::string section = parts.size() >= 4 ? parts[3] : (parts[0].find('@') != std::string::npos ? parts[0] : "@");
    std::string colour = takeColour(section);
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < section.size(); ++i) {
      char ch = section[i];
      if (ch == '"') { quoted = !quoted; continue; }
      if (!quoted && ch == '@') out += text;
      else if (!quoted && ch == '\\' && i + 1 < section.size()) out += section[++i];
      else out += ch;
    }
    return {out, colour};
  }
  double v = value.n;
  size_t index = 0;
  bool negativeSection = false;
  // A negative value with two or more sections takes the second, and zero with three or more takes
  // the third. Otherwise, zero and negatives fall to the first section.
  if (v < 0 && parts.size() >= 2) { index = 1; negativeSection = true; }
  else if (v == 0 && parts.size() >= 3) index = 2;
  std::string section = parts[index];
  std::string colour = takeColour(section);
  if (section == "General" || section.empty() || (section.find('@') != std::string::npos && !isDateFormat(section))) {
    CellValue shown = value;
    // The value is negated so a negative section in General shows it without its sign, as
    // formatNumber does below.
    if (negativeSection) shown.n = -shown.n;
    return {generalDisplay(shown), colour};
  }
  if (isDateFormat(section)) return {formatDate(v, section), colour};
  std::string text = formatNumber(v, section);
  // A negative number under a one-section format gets its sign; the second section shows it bare.
  if (v < 0 && !negativeSection && roundHalfAwayFromZero(-v, 15) != 0) text = "-" + text;
  return {text, colour};
}

Civil civilFromSerial(double serial) {
  // Rounding to whole seconds happens first, so 1.5 gives 129600 seconds: day 1 at 12:00. A time a
  // fraction short of midnight rolls to the next day.
  long long seconds = std::llround(serial * 86400.0);
  long long days = seconds / 86400;
  long long rest = seconds % 86400;
  // This makes the division floor for negative serials, so the time of day stays in 0..86399.
  if (rest < 0) { rest += 86400; --days; }
  // Days since 1899-12-30 to a civil date (proleptic Gregorian).
  long long z = days - 25569 + 719468;  // 1970-01-01 is serial 25569
  long long era = (z >= 0 ? z : z - 146096) / 146097;
  long long doe = z - era * 146097;
  long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long long mp = (5 * doy + 2) / 153;
  long long d = doy - (153 * mp + 2) / 5 + 1;
  long long m = mp < 10 ? mp + 3 : mp - 9;
  // January and February fall in the year that began the previous March, hence the added year.
  return {int(y + (m <= 2)), int(m), int(d), int(rest / 3600), int(rest / 60 % 60), int(rest % 60)};
}

double serialFromCivil(int year, int month, int day, int hour, int minute, int second) {
  // This inverts civilFromSerial. For 1970-01-01, y is 1969, era is 4, yoe is 369, doy is 306 and
  // doe is 135080, which gives days = 25569.
  long long y = year - (month <= 2);
  long long era = (y >= 0 ? y : y - 399) / 400;
  long long yoe = y - era * 400;
  long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  long long days = era * 146097 + doe - 719468 + 25569;
  // The time is added as a fraction of a day; no field is range-checked, so overflowing values
  // carry into the day.
  return double(days) + (hour * 3600 + minute * 60 + second) / 86400.0;
}

}  // namespace till::sheet
