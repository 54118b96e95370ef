// Number formats: the texts cells show, and the local (Chinese) format names.
#pragma once

#include <string>
#include <string_view>

#include "platform/spreadsheet/internal/cell_value.h"

namespace till::sheet {

struct Displayed {
  std::string text;
  std::string colour;  // "" or an English colour name from the format ("Red")
};

// The text `value` shows under `format` (canonical form, e.g. "0.00;[Red]0.00").
// As a date, a day number outside the years 100 to 9999 shows "########".
Displayed displayValue(const CellValue& value, std::string_view format);

// "G/通用格式" -> "General", "[红色]" -> "[Red]" and the other colours; the rest unchanged.
std::string canonicalFormat(std::string_view local);
// The reverse of canonicalFormat.
std::string localFormat(std::string_view canonical);

// Civil date and time of a serial day number (days since 1899-12-30), rounded
// to the second; `serial` lies in the dates a Date holds (isDateInRange).
struct Civil {
  int year, month, day, hour, minute, second;
};
Civil civilFromSerial(double serial);
double serialFromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

}  // namespace till::sheet
