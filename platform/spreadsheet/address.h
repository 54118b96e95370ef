// A1 addresses: cells, rectangular areas and multi-area references.
//
// Contract
//   A sheet has kMaxRows rows (1..65536) and kMaxColumns columns (A..IV).
//   parseReference() reads the texts callers pass to Worksheet::Range:
//   "C12", "$C$12", "c12:k508", "c12:k508,f9" (several areas), "f:f" and
//   "q:q,s:s" (whole columns), "8:10" (whole rows). Case and "$" are
//   ignored; spaces around the parts are allowed. A text that is none of
//   these gives no value (the caller raises its own error).
//   formatCell()/formatArea() write the uppercase A1 form, with "$" before
//   the column and/or the row as asked ("$C$12", "C12", "$C$12:$C$15").
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace till::sheet {

inline constexpr int kMaxRows = 65536;
inline constexpr int kMaxColumns = 256;

struct CellRef {
  int row = 1;     // 1..kMaxRows
  int column = 1;  // 1..kMaxColumns
  friend bool operator==(const CellRef&, const CellRef&) = default;
};

// A rectangle, top-left to bottom-right inclusive.
struct Area {
  int top = 1, left = 1, bottom = 1, right = 1;
  friend bool operator==(const Area&, const Area&) = default;

  int rows() const { return bottom - top + 1; }
  int columns() const { return right - left + 1; }
  std::int64_t count() const { return std::int64_t(rows()) * columns(); }
  bool contains(int row, int column) const {
    return row >= top && row <= bottom && column >= left && column <= right;
  }
  CellRef topLeft() const { return {top, left}; }
  static Area cell(int row, int column) { return {row, column, row, column}; }
  // The smallest area holding both corners, whichever order they come in.
  static Area spanning(CellRef a, CellRef b);
};

// The areas of a reference, in order. Most references are one area (a cell,
// a block): that one is held in place, so making such a range allocates
// nothing. Reads as a contiguous sequence (begin/end, a span).
class AreaList {
 public:
  AreaList() = default;
  AreaList(const Area& area) : first_(area), size_(1) {}
  AreaList(std::initializer_list<Area> areas) { append(areas); }
  AreaList(const std::vector<Area>& areas) { append(areas); }
  AreaList(std::span<const Area> areas) { append(areas); }

  void push_back(const Area& area) {
    if (size_ == 1) more_.push_back(first_);
    if (size_ == 0) first_ = area;
    else more_.push_back(area);
    ++size_;
  }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const Area* begin() const { return size_ > 1 ? more_.data() : &first_; }
  const Area* end() const { return begin() + size_; }
  const Area& front() const { return *begin(); }
  const Area& operator[](std::size_t i) const { return begin()[i]; }
  operator std::span<const Area>() const { return {begin(), size_}; }
  friend bool operator==(const AreaList& a, const AreaList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  template <typename Areas>
  void append(const Areas& areas) {
    for (const Area& a : areas) push_back(a);
  }
  Area first_{};
  std::size_t size_ = 0;
  std::vector<Area> more_;  // every area, once there are several
};

// Column letters ("A", "IV") to number; no value when out of A..IV.
std::optional<int> columnNumber(std::string_view letters);
// Column number to letters (1 -> "A", 256 -> "IV").
std::string columnLetters(int column);

std::optional<CellRef> parseCell(std::string_view text);
// One or more comma-separated areas; see the contract above.
std::optional<AreaList> parseReference(std::string_view text);

std::string formatCell(CellRef cell, bool rowAbsolute = true, bool columnAbsolute = true);
// A one-cell area prints as one cell.
std::string formatArea(const Area& area, bool rowAbsolute = true, bool columnAbsolute = true);
std::string formatAreas(std::span<const Area> areas, bool rowAbsolute = true,
                        bool columnAbsolute = true);

}  // namespace till::sheet
