// cfs: negative values of one column of the purchase sheet found, cleared and
// reported. The column is checked through a sorted copy in the working
// columns, so that the negative values gather at the top and are counted by
// halving; the lines themselves are never re-ordered.
#include <string>

#include "library/core/sheets.h"
#include "library/purchasing/purchase_call.h"
#include "library/purchasing/purchase_sheet.h"
#include "platform/spreadsheet/application.h"

namespace till::tillkit {

namespace purchasing {

namespace {

// A number below 0; an empty cell counts as 0, texts and logical values as no number.
bool isNegative(const Variant& v) { return v.isNumber() && v.type() != VarType::Boolean && v.toDouble() < 0; }

// The last row from kFirstLine to `last` of the sorted BA that holds a
// negative number, BA8 being one: a number of reads that grows with the
// logarithm of the number of lines.
int lastNegativeRow(const PurchaseCall& call, int last) {
  int lo = layout::kFirstLine, hi = last;
  while (lo < hi) {
    const int mid = lo + (hi - lo + 1) / 2;
    if (isNegative(call.at(mid, col::kSortValues))) lo = mid;
    else hi = mid - 1;
  }
  return lo;
}

std::string negativesFoundText(int found) {
  return std::string(text::kNegativeBefore) + std::to_string(found) + text::kNegativeAfter;
}

}  // namespace

}  // namespace purchasing

bool Dy3::cfs(std::int32_t& e, std::int16_t& ls, std::string& Pth) {
  using namespace purchasing;
  bindWorkbook(Pth);
  const PurchaseCall call{*this, Pth, application(), sheetNamed(sheetname::kPurchase)};
  // No line to check: nothing is written, the title row least of all.
  if (e < layout::kFirstLine) return false;
  const int last = e, column = ls;

  call.copyToWorkingColumns(column, last);
  call.unprotected([&] { call.sortWorkingByValues(last); });
  bool found = false;
  if (isNegative(call.at(layout::kFirstLine, col::kSortValues))) {
    const int lastNegative = lastNegativeRow(call, last);
    call.column(col::kSortValues, layout::kFirstLine, lastNegative).clearContents();
    call.unprotected([&] { call.sortWorkingByLines(last); });
    call.notify(negativesFoundText(lastNegative - kTitleRow));
    call.copyFromWorkingColumns(column, last);
    found = true;
  }
  call.clearWorkingColumns();
  return found;
}

}  // namespace till::tillkit
