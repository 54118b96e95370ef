// What one call of a purchase member works on, and the steps the members share.
//
// Contract
//   A PurchaseCall holds the dy3 object (for A_Open, A_Close and sb2), the
//   shop folder, the application and the purchase sheet bound at the
//   member's start. Rows and columns are 1-based, rows as 32-bit numbers (a
//   sheet has 65,536 rows). Messages go through the application's message
//   service with the button set Cancel, Try Again, Continue and no title.
//
//   unprotected(work) lifts the sheet's protection through sb2, runs `work`
//   and protects the sheet again through sb2, also when `work` fails (the
//   error then goes on to the caller): the sheet is never left open to the
//   user's edits of locked cells.
//
//   The working columns BA:BB hold a sorted copy of one column and the line
//   number of each of its values, so that a column can be sorted and put back
//   in the lines' order without the lines themselves being re-ordered.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "library/core/dy3.h"
#include "platform/ado/recordset.h"
#include "platform/spreadsheet/worksheet.h"

namespace till::tillkit::purchasing {

struct PurchaseCall {
  PurchaseCall(Dy3& till, std::string& Pth, sheet::Application& app, std::shared_ptr<sheet::Worksheet> sheet)
      : till(till), Pth(Pth), app(app), sheet(std::move(sheet)) {}

  Dy3& till;
  std::string& Pth;
  sheet::Application& app;
  std::shared_ptr<sheet::Worksheet> sheet;

  Variant at(int row, int column) const { return sheet->cells(row, column).value(); }
  Variant at(const char* cell) const { return sheet->range(cell).value(); }
  void put(int row, int column, const Variant& value) const { sheet->cells(row, column).setValue(value); }
  sheet::Range cell(int row, int column) const { return sheet->cells(row, column); }
  // Rows top to bottom of columns left to right.
  sheet::Range block(int top, int left, int bottom, int right) const;
  // Rows top to bottom of one column.
  sheet::Range column(int column, int top, int bottom) const { return block(top, column, bottom, column); }

  // The sheet holds saved lines loaded for amendment: the save button reads "保存修改".
  bool amending() const;
  // The option button `name` is chosen.
  bool chosen(const char* name) const;
  void notify(const std::string& text) const;
  // The worksheet functions Count (numbers and dates) and CountA (filled cells).
  double count(const sheet::Range& range) const { return app.count({range}); }
  double countA(const sheet::Range& range) const { return app.countA({range}); }

  // The last row of `column` that holds a value, as End up from row 65536
  // finds it; the title row when no line holds one.
  int lastFilledRow(int column) const;

  template <typename Work>
  void unprotected(Work&& work) const {
    switchProtection(true);
    try {
      work();
    } catch (...) {
      switchProtection(false);
      throw;
    }
    switchProtection(false);
  }

  // A_Open on `sql` (the connection string built at the call's first
  // lookup); the shared recordset. close() is A_Close.
  ado::Recordset& open(const std::string& sql) const;
  void close() const;

  // ---- the working columns BA:BB
  // Empties BA8:BB65536 (contents and formats).
  void clearWorkingColumns() const;
  // BA8:BB65536 emptied, then the values of `column`, rows 8 to `last`, in
  // BA and their line numbers 1, 2, ... in BB.
  void copyToWorkingColumns(int column, int last) const;
  // Sorts BA8:BB(last) by BA (the values) or by BB (back in the lines' order).
  void sortWorkingByValues(int last) const;
  void sortWorkingByLines(int last) const;
  // The values of BA8:BA(last) back into `column`, rows 8 to `last`.
  void copyFromWorkingColumns(int column, int last) const;

 private:
  void switchProtection(bool lift) const;
  mutable std::optional<std::string> connection_;
};

// An empty cell or an empty text, as the sheet's "" test.
bool isBlank(const Variant& v);

// Fixing a range: its values written back over it, so that its formulas
// become constants.
void fix(const sheet::Range& range);

// `pattern` with every "#" replaced by `row` and every "@" by `markup`.
std::string formulaText(std::string_view pattern, int row, std::string_view markup = {});

// Sorts `block` ascending by the column of `key`, as every sort of the
// purchase book does: no title row, normal order, without regard to case,
// top to bottom, pinyin order.
void sortBy(sheet::Range block, const char* key);

}  // namespace till::tillkit::purchasing
