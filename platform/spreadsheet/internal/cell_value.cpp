/*
 * Converts cell values to and from text: error codes and their #-texts, numbers in general format,
 * any value as the text it compares and searches as, and whole texts read as plain numbers.
 */
#include "platform/spreadsheet/internal/cell_value.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace till::sheet {

std::string_view errorText(int code) {
  switch (code) {
    case cellerr::kNull: return "#NULL!";
    case cellerr::kDiv0: return "#DIV/0!";
    case cellerr::kValue: return "#VALUE!";
    case cellerr::kRef: return "#REF!";
    case cellerr::kName: return "#NAME?";
    case cellerr::kNum: return "#NUM!";
    case cellerr::kNA: return "#N/A";
    default: return "#VALUE!";
  }
}

// Uppercases each byte of text before comparing, so "#n/a" also gives kNA; texts of another length
// are skipped without a byte loop.
int errorCodeOf(std::string_view text) {
  for (int code : {cellerr::kNull, cellerr::kDiv0, cellerr::kValue, cellerr::kRef, cellerr::kName,
                   cellerr::kNum, cellerr::kNA}) {
    std::string_view known = errorText(code);
    if (known.size() == text.size()) {
      bool same = true;
      for (size_t i = 0; i < known.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[i])) != known[i]) same = false;
      if (same) return code;
    }
  }
  return 0;
}

std::string generalNumberText(double v) {
  // Negative zero compares equal to 0, so it writes as "0", never "-0".
  if (v == 0) return "0";
  char buf[64];
  // %.15g keeps at most 15 significant digits and drops trailing zeros, so 0.1+0.2, stored as
  // 0.30000000000000004, writes as "0.3".
  std::snprintf(buf, sizeof buf, "%.15g", v);
  std::string text = buf;
  size_t e = text.find('e');
  if (e != std::string::npos) {
    // 1e+20 -> 1E+20, as the general format writes large numbers.
    text[e] = 'E';
  }
  return text;
}

std::string valueText(const CellValue& v) {
  switch (v.kind) {
    case ValueKind::Empty: return "";
    case ValueKind::Number:
    case ValueKind::Date: return generalNumberText(v.n);
    case ValueKind::Text: return v.s;
    case ValueKind::Boolean: return v.n != 0 ? "TRUE" : "FALSE";
    case ValueKind::Error: return std::string(errorText(v.errorCode()));
  }
  return "";
}

bool parsePlainNumber(std::string_view text, double& out) {
  size_t b = 0, e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  if (b == e) return false;
  std::string s(text.substr(b, e - b));
  // strtod also reads "inf", "nan" and hex; a cell's text number is none of those.
  for (char ch : s)
    if (!(std::isdigit(static_cast<unsigned char>(ch)) || ch == '.' || ch == '-' || ch == '+' ||
          ch == 'e' || ch == 'E'))
      return false;
  char* end = nullptr;
  out = std::strtod(s.c_str(), &end);
  // The trimmed text must be read to its end and be finite: "1.2.3" stops strtod at the second
  // dot, and "1e999" overflows to infinity; both fail.
  return end == s.c_str() + s.size() && std::isfinite(out);
}

}  // namespace till::sheet
