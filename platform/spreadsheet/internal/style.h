// Cell styles: fill, eight border positions, locking, number format.
// Styles are interned in a StyleTable so that a cell holds a small index.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace till::sheet {

// The constants callers pass, by their names in the object model.
namespace xl {
inline constexpr int kNone = -4142;              // xlNone, xlLineStyleNone, xlColorIndexNone
inline constexpr int kAutomatic = -4105;         // xlColorIndexAutomatic
inline constexpr int kContinuous = 1;            // xlContinuous
inline constexpr int kThin = 2;                  // xlThin
inline constexpr int kMedium = -4138;            // xlMedium
inline constexpr int kThick = 4;                 // xlThick
inline constexpr int kHairline = 1;              // xlHairline
inline constexpr int kDiagonalDown = 5;          // xlDiagonalDown
inline constexpr int kDiagonalUp = 6;            // xlDiagonalUp
inline constexpr int kEdgeLeft = 7;              // xlEdgeLeft
inline constexpr int kEdgeTop = 8;               // xlEdgeTop
inline constexpr int kEdgeBottom = 9;            // xlEdgeBottom
inline constexpr int kEdgeRight = 10;            // xlEdgeRight
inline constexpr int kInsideVertical = 11;       // xlInsideVertical
inline constexpr int kInsideHorizontal = 12;     // xlInsideHorizontal
inline constexpr int kUp = -4162;                // xlUp
inline constexpr int kDown = -4121;              // xlDown
inline constexpr int kToLeft = -4159;            // xlToLeft
inline constexpr int kToRight = -4161;           // xlToRight
inline constexpr int kValues = -4163;            // xlValues
inline constexpr int kFormulas = -4123;          // xlFormulas
inline constexpr int kWhole = 1;                 // xlWhole
inline constexpr int kPart = 2;                  // xlPart
inline constexpr int kByRows = 1;                // xlByRows
inline constexpr int kByColumns = 2;             // xlByColumns
inline constexpr int kNext = 1;                  // xlNext
inline constexpr int kPrevious = 2;              // xlPrevious
inline constexpr int kAscending = 1;             // xlAscending
inline constexpr int kDescending = 2;            // xlDescending
inline constexpr int kGuess = 0;                 // xlGuess
inline constexpr int kYes = 1;                   // xlYes
inline constexpr int kNo = 2;                    // xlNo
inline constexpr int kTopToBottom = 1;           // xlTopToBottom
inline constexpr int kLeftToRight = 2;           // xlLeftToRight
inline constexpr int kPinYin = 1;                // xlPinYin
inline constexpr int kStroke = 2;                // xlStroke
inline constexpr int kWhiteRgb = 0xFFFFFF;       // what Interior.Color reads without a fill
}  // namespace xl

struct BorderLine {
  std::int16_t lineStyle = xl::kNone;
  std::int16_t weight = xl::kThin;
  std::int16_t colorIndex = xl::kAutomatic;
  friend bool operator==(const BorderLine&, const BorderLine&) = default;
};

// Border slots kept per cell: the four edges and the two diagonals.
enum BorderSlot { kLeft, kTop, kBottom, kRight, kDiagDown, kDiagUp, kBorderSlots };

struct Style {
  std::int32_t fillRgb = -1;  // -1: no fill; else red + green*256 + blue*65536
  std::array<BorderLine, kBorderSlots> borders{};
  bool locked = true;
  std::string numberFormat = "General";  // the canonical (English) form
  friend bool operator==(const Style&, const Style&) = default;
  std::string key() const;
};

class StyleTable {
 public:
  // Index 0 stands for "no style of its own": a cell there shows its
  // column's style, and a column there shows the default. The default style
  // itself is interned as any other (index 1), so that a cell set back to
  // the default keeps it under a styled column.
  StyleTable();
  std::uint32_t intern(const Style& style);
  const Style& at(std::uint32_t index) const { return styles_[index]; }
  std::size_t size() const { return styles_.size(); }

 private:
  std::vector<Style> styles_;
  std::unordered_map<std::string, std::uint32_t> index_;
};

// The 56-colour default palette: colour index 1..56 to RGB (red + green*256 + blue*65536).
std::int32_t paletteColor(int colorIndex);
// The palette index whose colour is closest to `rgb`.
int nearestPaletteIndex(std::int32_t rgb);

}  // namespace till::sheet
