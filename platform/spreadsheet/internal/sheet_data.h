// SheetData: one worksheet's cells, their styles and formulas, with the
// dependency index that lets a write recalculate only what depends on it.
// No protection, events or object model here: Worksheet adds those.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/spreadsheet/address.h"
#include "platform/spreadsheet/internal/cell_value.h"
#include "platform/spreadsheet/internal/formula.h"
#include "platform/spreadsheet/internal/style.h"

namespace till::sheet {

struct Cell {
  CellValue value;
  std::shared_ptr<const Formula> formula;
  std::uint32_t formulaGeneration = 0;  // tells live dependency entries from stale ones
  std::uint32_t style = 0;  // 0: none of its own, the column's style shows
  std::uint32_t visitMark = 0;  // recalculation's "seen" flag, by pass number
  bool hasContent() const { return !value.isEmpty() || formula != nullptr; }
  bool isBare() const { return !hasContent() && style == 0; }
};

// One column's cells by row (index 0 is row 1), kept in fixed-size chunks:
// growing a column never moves the cells it holds, so filling tens of
// thousands of rows one by one copies nothing. Cells past size() are bare.
//
// Every block of kBlockCells rows that was ever reached for writing content
// is marked, so that a scan for content (a total over a long, mostly empty
// column) passes over the other blocks at a bit each. A mark may stay after
// its cells are emptied; it never misses one that holds something. Styling
// a cell adds no content, so styleSlot() leaves the marks alone: a sheet
// formatted down to its last row still scans only the rows it filled.
class CellColumn {
 public:
  std::size_t size() const { return size_; }
  // Access for writing: marks the cell's block.
  Cell& operator[](std::size_t i) {
    used_[i / kChunkCells] |= std::uint16_t(1u << (i % kChunkCells / kBlockCells));
    return chunks_[i / kChunkCells][i % kChunkCells];
  }
  const Cell& operator[](std::size_t i) const { return chunks_[i / kChunkCells][i % kChunkCells]; }
  // Access for changing the cell's style only (never its value or formula).
  std::uint32_t& styleSlot(std::size_t i) { return chunks_[i / kChunkCells][i % kChunkCells].style; }
  // Calls visit(cell) for the cells at [first, last] (indexes, last < size())
  // in the marked blocks, at least every cell there that holds anything.
  template <typename Visit>
  void forEachInUsedBlocks(std::size_t first, std::size_t last, Visit visit) const {
    for (std::size_t i = first; i <= last;) {
      const std::size_t blockEnd = std::min(last, (i / kBlockCells + 1) * kBlockCells - 1);
      if (used_[i / kChunkCells] & (1u << (i % kChunkCells / kBlockCells))) {
        const Cell* c = &chunks_[i / kChunkCells][i % kChunkCells];
        for (; i <= blockEnd; ++i, ++c) visit(*c);
      } else {
        i = blockEnd + 1;
      }
    }
  }
  // Grows with bare cells, or drops the cells from n on.
  void resize(std::size_t n) {
    if (n >= size_ && n <= chunks_.size() * kChunkCells) size_ = n;  // within the chunks held
    else resizeChunks(n);
  }

 private:
  static constexpr std::size_t kChunkCells = 1024;
  static constexpr std::size_t kBlockCells = 64;  // kChunkCells / 16: one bit of used_ each
  void resizeChunks(std::size_t n);
  std::vector<std::unique_ptr<Cell[]>> chunks_;
  std::vector<std::uint16_t> used_;  // per chunk, a bit per block
  std::size_t size_ = 0;
};

struct FindOptions {
  bool lookInFormulas = false;
  bool wholeCell = false;
  bool byColumns = false;
  bool previous = false;
  bool matchCase = false;
};

struct SortKey {
  int index = 0;  // column (top-to-bottom) or row (left-to-right) number in the sheet
  bool descending = false;
};

struct SortOptions {
  std::vector<SortKey> keys;
  bool header = false;
  bool matchCase = false;
  bool stroke = false;         // stroke order instead of pinyin for Chinese text
  bool leftToRight = false;    // sort columns instead of rows
};

class SheetData : public EvalContext {
 public:
  SheetData();
  ~SheetData() override;

  // ---- reading
  const Cell* cell(int row, int column) const;
  const CellValue& valueAt(int row, int column) const override;
  int lastUsedRow(int column) const override;
  void forEachValueIn(int column, int top, int bottom,
                      const std::function<void(const CellValue&)>& visit) const override;
  // Rows of `column` that hold a stored cell (content or a style of its own).
  int storedRows(int column) const { return int(columns_[column - 1].size()); }
  double now() const override { return clock_ ? clock_() : 0; }
  void setClock(std::function<double()> clock) { clock_ = std::move(clock); }
  // The last row / column holding content anywhere (0 when the sheet is empty).
  int lastRow() const;
  int lastColumn() const;
  const Style& styleAt(int row, int column) const;
  StyleTable& styles() { return styles_; }
  const StyleTable& styles() const { return styles_; }

  // ---- writing; each write recalculates what depends on the cells it changed
  void setValue(int row, int column, CellValue value);
  void setFormula(int row, int column, std::shared_ptr<const Formula> formula);
  // Writes many cells and recalculates once; `write` calls putValue/putFormula.
  // A template: each cell write of the object model comes through here.
  template <typename Write>
  void batch(Write&& write, const AreaList& changed) {
    const bool outer = beginBatch();
    try {
      write();
    } catch (...) {
      if (outer) inBatch_ = false;
      throw;
    }
    if (outer) endBatch(changed);
  }
  void putValue(int row, int column, CellValue value);
  void putFormula(int row, int column, std::shared_ptr<const Formula> formula);
  void clearContents(const Area& area);
  void clearFormats(const Area& area);
  // Rewrites the style of every cell of `area` through `change`.
  void restyle(const Area& area, const std::function<void(Style&)>& change);
  void setStyleIndex(int row, int column, std::uint32_t style);
  // A whole column's style, which its cells without a style of their own show.
  std::uint32_t columnStyle(int column) const { return columnStyle_[column - 1]; }
  void setColumnStyle(int column, std::uint32_t style) { columnStyle_[column - 1] = style; }
  // Re-evaluates every formula (after loading, or when the clock matters).
  void recalculateAll();

  // ---- searching and ordering
  std::optional<CellRef> find(std::span<const Area> areas, const CellValue& what,
                              std::optional<CellRef> after, const FindOptions& options) const;
  // Sorts the lines of `block`; throws std::invalid_argument when a key lies outside it.
  void sort(const Area& block, const SortOptions& options);
  // Ctrl+arrow from `from` in direction xl::kUp / kDown / kToLeft / kToRight.
  CellRef end(CellRef from, int direction) const;

  // ---- worksheet functions over areas
  long countNumbers(std::span<const Area> areas) const;
  long countNonEmpty(std::span<const Area> areas) const;
  double maxNumber(std::span<const Area> areas) const;

  // ---- what changed since the last save (cells by key row<<8|column-1)
  bool allDirty() const { return allDirty_; }
  void markAllDirty() { allDirty_ = true; dirty_.clear(); }
  std::vector<CellRef> takeDirty();
  void markClean() { allDirty_ = false; dirty_.clear(); }

  // Every cell with content or style, column by column (for saving).
  void forEachCell(const std::function<void(int row, int column, const Cell&)>& visit) const;

 private:
  struct Dependent {
    std::uint32_t key;
    std::uint32_t generation;
  };
  struct RangeDependent {
    int top, bottom;
    Dependent who;
  };

  static std::uint32_t keyOf(int row, int column) { return (std::uint32_t(row) << 8) | std::uint32_t(column - 1); }
  static CellRef cellOf(std::uint32_t key) { return {int(key >> 8), int(key & 0xFF) + 1}; }

  Cell& touch(int row, int column);
  std::uint32_t& touchStyle(int row, int column);  // the cell's style, without marking its block
  bool isLive(const Dependent& d) const;
  void registerFormula(int row, int column, Cell& cell);
  void dropFormula(Cell& cell);
  void noteCleared(int column);
  void directDependents(const Area& area, std::vector<std::uint32_t>& out);
  void recalculate(std::span<const Area> changed, const std::vector<std::uint32_t>& extra = {});
  // True for the outermost batch, which recalculates at its end.
  bool beginBatch();
  void endBatch(std::span<const Area> changed);
  void evaluateCell(int row, int column);

  std::vector<CellColumn> columns_;           // [column-1][row-1]
  std::vector<int> lastContentRow_;           // per column; 0 when empty
  StyleTable styles_;
  std::unordered_map<std::uint32_t, std::vector<Dependent>> cellDependents_;
  std::vector<std::vector<RangeDependent>> rangeDependents_;  // per column
  void markDirty(int row, int column) {
    if (allDirty_) return;
    dirty_.insert(keyOf(row, column));
    if (dirty_.size() > kDirtyLimit) markAllDirty();  // rewriting the sheet is cheaper then
  }
  static constexpr size_t kDirtyLimit = 200000;

  std::vector<std::uint32_t> columnStyle_;
  std::unordered_set<std::uint32_t> dirty_;
  bool allDirty_ = true;
  std::vector<std::uint32_t> pendingFormulas_;  // written inside a batch
  std::uint32_t nextGeneration_ = 1;
  std::uint32_t visitPass_ = 0;
  std::vector<Area> precedentScratch_;
  bool inBatch_ = false;
  std::function<double()> clock_;
};

// Glob match with `*`, `?` (one character) and `~` escapes, over UTF-8 characters.
bool wildcardMatch(std::string_view pattern, std::string_view text, bool matchCase);

}  // namespace till::sheet
