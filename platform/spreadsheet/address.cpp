/*
 * Parses and prints A1 references. parseReference splits the text on commas and passes each piece
 * to parseArea. parseArea splits on one colon and reads each side with parseCorner into an
 * optional row and column. Two full cells span a block, and two bare columns or two bare rows
 * become whole columns or whole rows. parseCell reuses parseArea but accepts only a one-cell text
 * with no colon. The format functions reverse this, printing a full-height area as columns and a
 * full-width area as rows.
 */
#include "platform/spreadsheet/address.h"

#include <algorithm>
#include <cctype>

namespace till::sheet {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::string_view skipDollar(std::string_view s) {
  if (!s.empty() && s.front() == '$') s.remove_prefix(1);
  return s;
}

std::optional<int> rowNumber(std::string_view digits) {
  // Six or more digits are rejected before summing, so the int cannot overflow. The range check
  // then rejects 0 and 65537..99999.
  if (digits.empty() || digits.size() > 5) return std::nullopt;
  int row = 0;
  for (char ch : digits) {
    if (!std::isdigit(static_cast<unsigned char>(ch))) return std::nullopt;
    row = row * 10 + (ch - '0');
  }
  if (row < 1 || row > kMaxRows) return std::nullopt;
  return row;
}

// One side of an area: a cell, a bare column ("F") or a bare row ("8").
struct Corner {
  std::optional<int> row, column;
};

std::optional<Corner> parseCorner(std::string_view text) {
  text = skipDollar(trim(text));
  size_t letters = 0;
  while (letters < text.size() && std::isalpha(static_cast<unsigned char>(text[letters]))) ++letters;
  Corner corner;
  if (letters > 0) {
    corner.column = columnNumber(text.substr(0, letters));
    if (!corner.column) return std::nullopt;
  }
  // A second "$" may sit between letters and digits, so "$C$12" parses as column 3, row 12.
  std::string_view rest = skipDollar(text.substr(letters));
  if (!rest.empty()) {
    corner.row = rowNumber(rest);
    if (!corner.row) return std::nullopt;
  } else if (letters != text.size() || letters == 0) {
    return std::nullopt;  // a "$" with nothing after it, or nothing at all
  }
  return corner;
}

std::optional<Area> parseArea(std::string_view text) {
  size_t colon = text.find(':');
  // substr(0, npos) takes the whole text when there is no colon. A second colon falls into the
  // right side and makes that side fail.
  auto first = parseCorner(text.substr(0, colon));
  if (!first) return std::nullopt;
  // Without a colon, the single corner stands for both, so "C12" becomes a one-cell area.
  Corner second = *first;
  if (colon != std::string_view::npos) {
    auto parsed = parseCorner(text.substr(colon + 1));
    if (!parsed) return std::nullopt;
    second = *parsed;
  }
  bool firstIsCell = first->row && first->column;
  bool secondIsCell = second.row && second.column;
  // spanning orders the corners, so "k508:c12" gives the same area as "c12:k508".
  if (firstIsCell && secondIsCell)
    return Area::spanning({*first->row, *first->column}, {*second.row, *second.column});
  if (colon == std::string_view::npos) return std::nullopt;  // "F" or "8" alone
  // Mixed sides such as "C12:F" or "C:8" match neither case and give no value.
  bool wholeColumns = !first->row && !second.row && first->column && second.column;
  bool wholeRows = !first->column && !second.column && first->row && second.row;
  if (wholeColumns)
    return Area{1, std::min(*first->column, *second.column), kMaxRows,
                std::max(*first->column, *second.column)};
  if (wholeRows)
    return Area{std::min(*first->row, *second.row), 1, std::max(*first->row, *second.row),
                kMaxColumns};
  return std::nullopt;
}

}  // namespace

Area Area::spanning(CellRef a, CellRef b) {
  return {std::min(a.row, b.row), std::min(a.column, b.column), std::max(a.row, b.row),
          std::max(a.column, b.column)};
}

std::optional<int> columnNumber(std::string_view letters) {
  if (letters.empty() || letters.size() > 2) return std::nullopt;
  int column = 0;
  for (char ch : letters) {
    if (!std::isalpha(static_cast<unsigned char>(ch))) return std::nullopt;
    // Base 26 with no zero digit: "IV" is 9*26+22 = 256, while "IW" is 257 and fails.
    column = column * 26 + (std::toupper(static_cast<unsigned char>(ch)) - 'A' + 1);
  }
  if (column > kMaxColumns) return std::nullopt;
  return column;
}

std::string columnLetters(int column) {
  std::string letters;
  while (column > 0) {
    // Subtracting one before each step makes the digits run 1..26. For 256, the digit is 21 ('V')
    // and 255/26 = 9 leaves digit 8 ('I'), giving "IV". A column of 0 or less gives "".
    int digit = (column - 1) % 26;
    letters.insert(letters.begin(), char('A' + digit));
    column = (column - 1) / 26;
  }
  return letters;
}

std::optional<CellRef> parseCell(std::string_view text) {
  auto area = parseArea(text);
  // The colon check rejects "C12:C12", which parseArea accepts as one cell. The count check
  // rejects blocks and whole columns or rows.
  if (!area || area->count() != 1 || text.find(':') != std::string_view::npos) return std::nullopt;
  return area->topLeft();
}

std::optional<AreaList> parseReference(std::string_view text) {
  AreaList areas;
  size_t start = 0;
  while (true) {
    size_t comma = text.find(',', start);
    // Every piece between commas must parse. An empty piece, as in "C1,", makes the whole
    // reference fail.
    auto area = parseArea(text.substr(start, comma == std::string_view::npos ? text.npos : comma - start));
    if (!area) return std::nullopt;
    areas.push_back(*area);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return areas;
}

std::string formatCell(CellRef cell, bool rowAbsolute, bool columnAbsolute) {
  std::string out;
  if (columnAbsolute) out += '$';
  out += columnLetters(cell.column);
  if (rowAbsolute) out += '$';
  out += std::to_string(cell.row);
  return out;
}

std::string formatArea(const Area& area, bool rowAbsolute, bool columnAbsolute) {
  if (area.count() == 1) return formatCell(area.topLeft(), rowAbsolute, columnAbsolute);
  std::string r = rowAbsolute ? "$" : "";
  std::string c = columnAbsolute ? "$" : "";
  // Whole columns print without row numbers, so parsed "f:f" prints as "$F:$F" when columns are
  // absolute. This case is tested first, so the whole sheet prints as "A:IV".
  if (area.top == 1 && area.bottom == kMaxRows)
    return c + columnLetters(area.left) + ":" + c + columnLetters(area.right);
  if (area.left == 1 && area.right == kMaxColumns)
    return r + std::to_string(area.top) + ":" + r + std::to_string(area.bottom);
  return formatCell(area.topLeft(), rowAbsolute, columnAbsolute) + ":" +
         formatCell({area.bottom, area.right}, rowAbsolute, columnAbsolute);
}

std::string formatAreas(std::span<const Area> areas, bool rowAbsolute, bool columnAbsolute) {
  std::string out;
  for (const Area& area : areas) {
    if (!out.empty()) out += ',';
    out += formatArea(area, rowAbsolute, columnAbsolute);
  }
  return out;
}

}  // namespace till::sheet
