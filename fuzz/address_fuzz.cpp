// A1 addresses fed any text: cells, areas, whole rows and columns, several
// areas. Besides "no crash, no undefined behaviour" it checks that what
// parses lies on the sheet and reads back the same once printed.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_check.h"
#include "platform/spreadsheet/address.h"

namespace till::sheet {
namespace {

// An area lies on the sheet when its corners are 1-based, top-left is not past bottom-right, and
// the far corner stays within kMaxRows and kMaxColumns.
bool onTheSheet(const Area& a) {
  return a.top >= 1 && a.left >= 1 && a.top <= a.bottom && a.left <= a.right && a.bottom <= kMaxRows &&
         a.right <= kMaxColumns;
}

void checkReference(const std::string& text) {
  auto areas = parseReference(text);
  if (!areas) return;
  // Text that parses must give at least one area; a parse failure returns early without a check.
  FUZZ_CHECK(!areas->empty(), "a reference without areas: " + text);
  for (const Area& a : *areas) FUZZ_CHECK(onTheSheet(a), "an area off the sheet: " + text);
  // All four combinations of absolute rows and columns are printed, and each must parse back to
  // exactly the same areas.
  for (bool rowAbsolute : {false, true})
    for (bool columnAbsolute : {false, true}) {
      const std::string printed = formatAreas(*areas, rowAbsolute, columnAbsolute);
      auto again = parseReference(printed);
      FUZZ_CHECK(again && *again == *areas, "the printed reference reads differently: " + text + " -> " + printed);
    }
}

void checkCell(const std::string& text) {
  auto cell = parseCell(text);
  if (!cell) return;
  // A cell is checked as a one-cell area, so the same bounds rule applies.
  FUZZ_CHECK(onTheSheet(Area::cell(cell->row, cell->column)), "a cell off the sheet: " + text);
  const std::string printed = formatCell(*cell, false, false);
  auto again = parseCell(printed);
  FUZZ_CHECK(again && *again == *cell, "the printed cell reads differently: " + text + " -> " + printed);
}

void checkColumn(const std::string& text) {
  auto column = columnNumber(text);
  if (!column) return;
  FUZZ_CHECK(*column >= 1 && *column <= kMaxColumns, "a column off the sheet: " + text);
  // Both sides are optionals, so letters that fail to parse also break the property.
  FUZZ_CHECK(columnNumber(columnLetters(*column)) == column, "column letters read differently: " + text);
}

}  // namespace
}  // namespace till::sheet

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace till::sheet;
  // The size is passed in, so embedded NUL bytes stay part of the text.
  const std::string text(reinterpret_cast<const char*>(data), size);
  checkReference(text);
  checkCell(text);
  checkColumn(text);
  return 0;
}
