// Range: one or more rectangles of cells of one worksheet.
//
// Contract
//   A Range is a value (a sheet and its areas); copying it copies the
//   reference, not the cells. It keeps its sheet alive.
//   Reading:
//   - value(): the first area's values; a scalar for one cell (Empty for an
//     empty cell, Double for a number, Date for a date, String, Boolean,
//     Error for a cell error), else a 1-based 2-D array rows x columns.
//   - formula(): the formula text for a formula cell, else the value as
//     value() gives it ("" for an empty cell); an array for a block.
//   - text(): what the first cell shows under its number format.
//   Writing (each raises the workbook's Change event for the written cells
//   unless the application's EnableEvents is off, and recalculates what
//   depends on them):
//   - setValue(v): a text beginning with "=" becomes a formula; written to a
//     block, every cell gets it with its relative references shifted. An
//     array fills the block from its top-left (cells beyond the array get
//     #N/A); a scalar fills every cell. "" and Empty empty the cell. Text
//     stays text (no guessing of numbers in text).
//   - setFormula(v): as setValue.
//   Errors (AutomationError): 1004 when the sheet is protected without the
//   user-interface-only option and a written cell is locked, or a format is
//   changed on such a sheet; 1004 for a formula text the engine cannot read;
//   1004 for an offset leaving the sheet; 13 for a value of the wrong kind.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/variant.h"
#include "platform/spreadsheet/address.h"
#include "platform/spreadsheet/record_source.h"

namespace till::sheet {

class Worksheet;

// Find's arguments; unset ones take the application's last search settings.
struct FindArgs {
  Variant what;
  std::optional<CellRef> after;
  std::optional<int> lookIn;       // xlValues -4163, xlFormulas -4123
  std::optional<int> lookAt;       // xlWhole 1, xlPart 2
  std::optional<int> searchOrder;  // xlByRows 1, xlByColumns 2
  int searchDirection = 1;         // xlNext 1, xlPrevious 2
  std::optional<bool> matchCase;
};

struct SortArgs {
  std::optional<CellRef> key1, key2, key3;
  int order1 = 1, order2 = 1, order3 = 1;  // xlAscending 1, xlDescending 2
  int header = 2;                          // xlGuess 0, xlYes 1, xlNo 2
  int orderCustom = 1;                     // 1: the normal order (no custom list)
  bool matchCase = false;
  int orientation = 1;                     // xlTopToBottom 1, xlLeftToRight 2
  int sortMethod = 1;                      // xlPinYin 1, xlStroke 2
  int dataOption1 = 0, dataOption2 = 0, dataOption3 = 0;
};

class Range {
 public:
  Range(std::shared_ptr<Worksheet> sheet, AreaList areas);

  Worksheet& worksheet() const { return *sheet_; }
  const std::shared_ptr<Worksheet>& sheetPtr() const { return sheet_; }
  const AreaList& areas() const { return areas_; }
  const Area& firstArea() const { return areas_.front(); }

  // ---- contents
  Variant value() const;
  void setValue(const Variant& value);
  Variant formula() const;
  void setFormula(const Variant& formula);
  std::string text() const;
  bool hasFormula() const;  // the first cell holds one
  void clearContents();
  void clear();  // contents, formats and comments
  void clearComments();
  std::string comment() const;  // the first cell's, "" when none
  void setComment(const std::string& text);

  // ---- position
  // "$C$12", "$C$12:$C$15", areas joined by ","; relative without "$".
  std::string address(bool rowAbsolute = true, bool columnAbsolute = true) const;
  int row() const { return firstArea().top; }
  int column() const { return firstArea().left; }
  long count() const;  // cells in all areas
  Range rows() const { return *this; }  // counted by rowCount()
  int rowCount() const { return firstArea().rows(); }
  int columnCount() const { return firstArea().columns(); }
  // The cell at 1-based `index` of the first area, row by row (may run past it, as Item does).
  Range item(int index) const;
  Range item(int row, int column) const;  // relative to the top-left, 1-based
  Range offset(int rows, int columns) const;
  // Ctrl+arrow from the first cell: xlUp -4162, xlDown -4121, xlToLeft -4159, xlToRight -4161;
  // going up with nothing filled above gives the cell itself.
  Range end(int direction) const;
  Range entireRow() const;
  Range entireColumn() const;
  // True when every row (for an entire-row range) or column is hidden.
  bool hidden() const;
  void setHidden(bool hidden);

  // ---- formats
  bool locked() const;  // of the first cell
  void setLocked(bool locked);
  Variant interiorColorIndex() const;  // xlNone when no fill; Null when mixed
  void setInteriorColorIndex(int index);
  Variant interiorColor() const;
  void setInteriorColor(std::int32_t rgb);
  // Borders(index), index 5..12; Null when the cells differ.
  Variant borderLineStyle(int index) const;
  void setBorderLineStyle(int index, int lineStyle);
  Variant borderWeight(int index) const;
  void setBorderWeight(int index, int weight);
  Variant borderColorIndex(int index) const;
  void setBorderColorIndex(int index, int colorIndex);
  // Number formats in the Chinese-locale texts ("G/通用格式", "0.00;[红色]0.00").
  Variant numberFormatLocal() const;
  void setNumberFormatLocal(const std::string& format);
  Variant numberFormat() const;  // the English form ("General", "[Red]")
  void setNumberFormat(const std::string& format);

  // ---- selection and search
  void select() const;
  // The first matching cell, or no value. Raises 13 for an array `what`.
  std::optional<Range> find(const FindArgs& args) const;
  // The application's last search on this range, after `after` (or the top-left).
  std::optional<Range> findNext(std::optional<CellRef> after = std::nullopt) const;
  std::optional<Range> findPrevious(std::optional<CellRef> after = std::nullopt) const;
  // Sorts the first area. 1004 when a key lies outside it or the sheet refuses.
  void sort(const SortArgs& args);
  // Rows from the source's current one on, from the top-left cell; leaves the
  // source at its end. `maxRows`/`maxColumns` 0 mean no limit. Returns rows written.
  long copyFromRecordset(RecordSource& source, long maxRows = 0, int maxColumns = 0);

 private:
  friend class Worksheet;
  std::shared_ptr<Worksheet> sheet_;
  AreaList areas_;
};

}  // namespace till::sheet
