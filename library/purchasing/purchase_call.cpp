/*
 * Implements the steps the purchase members share on the bound purchase sheet: cell and block
 * access, the last-row search, protection switched through sb2, store lookups through A_Open and
 * A_Close, and the BA:BB working columns. open builds the connection string at the call's first
 * lookup and keeps it in connection_, so later lookups in the same call reuse it. The
 * working-column steps run in this order: copyToWorkingColumns, sortWorkingByValues, edits in BA,
 * sortWorkingByLines, then copyFromWorkingColumns.
 */
#include "library/purchasing/purchase_call.h"

#include "library/core/store_schema.h"
#include "library/purchasing/purchase_sheet.h"
#include "platform/spreadsheet/application.h"

namespace till::tillkit::purchasing {

bool isBlank(const Variant& v) { return v.isEmpty() || (v.isString() && v.string().empty()); }

sheet::Range PurchaseCall::block(int top, int left, int bottom, int right) const {
  return sheet->range(sheet->cells(top, left), sheet->cells(bottom, right));
}

bool PurchaseCall::amending() const {
  return sheet->control(layout::kSaveButton).caption == ::till::layout::kCaptionSaveAmendments;
}

bool PurchaseCall::chosen(const char* name) const { return sheet->control(name).value.toBool(); }

void PurchaseCall::notify(const std::string& text) const { app.msgBox(text, vb::kCancelTryAgainContinue); }

int PurchaseCall::lastFilledRow(int column) const {
  const sheet::Range bottom = cell(layout::kLastRow, column);
  // When the last row itself is filled, End up would jump past it to the top of its filled run, so
  // that case is answered directly.
  if (!isBlank(bottom.value())) return layout::kLastRow;
  const sheet::Range reached = bottom.end(kXlUp);
  // From an empty last row, End up stops at the nearest filled cell above; a blank cell there
  // means the column holds no value.
  return isBlank(reached.value()) ? kTitleRow : reached.row();
}

void PurchaseCall::switchProtection(bool lift) const {
  std::int16_t which = kSwitchPurchaseSheet, how = lift ? kUnprotect : kProtect;
  till.sb2(which, how, Pth);
}

ado::Recordset& PurchaseCall::open(const std::string& sql) const {
  if (!connection_) connection_ = connectionString(Pth);
  till.openWith(*connection_, sql);
  return static_cast<ado::Recordset&>(*till.rs());
}

void PurchaseCall::close() const { till.A_Close(); }

void PurchaseCall::clearWorkingColumns() const {
  block(layout::kFirstLine, col::kSortValues, layout::kLastRow, col::kSortLines).clear();
}

void PurchaseCall::copyToWorkingColumns(int column, int last) const {
  clearWorkingColumns();
  this->column(col::kSortValues, layout::kFirstLine, last)
      .setValue(this->column(column, layout::kFirstLine, last).value());
  sheet::Range lines = this->column(col::kSortLines, layout::kFirstLine, last);
  // "=row()-7" numbers the rows from 1 (row 8 gives 1, row 10 gives 3); fixing them makes the
  // numbers travel with their values when BA:BB is sorted.
  lines.setValue(formula::kLineNumber);
  fix(lines);
}

void PurchaseCall::sortWorkingByValues(int last) const {
  sortBy(block(layout::kFirstLine, col::kSortValues, last, col::kSortLines), area::kSortValuesKey);
}

void PurchaseCall::sortWorkingByLines(int last) const {
  sortBy(block(layout::kFirstLine, col::kSortValues, last, col::kSortLines), area::kSortLinesKey);
}

void PurchaseCall::copyFromWorkingColumns(int column, int last) const {
  this->column(column, layout::kFirstLine, last)
      .setValue(this->column(col::kSortValues, layout::kFirstLine, last).value());
}

void fix(const sheet::Range& range) {
  sheet::Range target = range;
  // Writing the range's own values back over it replaces each formula with its current result.
  target.setValue(range.value());
}

std::string formulaText(std::string_view pattern, int row, std::string_view markup) {
  const std::string rowText = std::to_string(row);
  std::string out;
  for (char c : pattern) {
    // For example, "=m#*n#" with row 12 gives "=m12*n12".
    if (c == formula::kRowMark) out += rowText;
    else if (c == formula::kMarkupMark) out += markup;
    else out += c;
  }
  return out;
}

void sortBy(sheet::Range block, const char* key) {
  sheet::SortArgs args;
  // The sort key is the top-left cell of the first area of `key` on the block's own worksheet.
  args.key1 = block.worksheet().range(key).firstArea().topLeft();
  args.order1 = kXlAscending;
  args.header = kXlNoHeader;
  args.orderCustom = kNormalOrder;
  args.matchCase = false;
  args.orientation = kXlTopToBottom;
  args.sortMethod = kXlPinYin;
  args.dataOption1 = kXlSortNormal;
  block.sort(args);
}

}  // namespace till::tillkit::purchasing
