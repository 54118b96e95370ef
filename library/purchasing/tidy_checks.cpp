// zl: the purchase sheet tidied and checked before it is saved.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "library/core/sheets.h"
#include "library/purchasing/purchase_call.h"
#include "library/purchasing/purchase_sheet.h"
#include "platform/spreadsheet/application.h"

namespace till::tillkit {

namespace purchasing {

namespace {

// The last row in which any of C to W holds a value, the titles' row when no
// line does.
int lastUsedRow(const PurchaseCall& call) {
  sheet::FindArgs args;
  args.what = Variant("*");
  args.lookIn = kXlValues;
  args.lookAt = kXlWhole;
  args.searchOrder = kXlByRows;
  args.searchDirection = kXlPrevious;
  const auto hit = call.sheet->range(area::kUsedLines).find(args);
  return hit ? hit->row() : kTitleRow;
}

void numberLines(const PurchaseCall& call, int last) {
  sheet::Range numbers = call.column(col::kLineNumber, layout::kFirstLine, last);
  numbers.setValue(formula::kLineNumber);
  fix(numbers);
}

// The next batch number: the largest stored one plus one. A failing lookup
// (an empty table gives no number to add to) counts as none.
std::int32_t nextBatch(const PurchaseCall& call) {
  try {
    std::string query = sql::kLargestBatch;
    return call.till.HYcckh(query, call.Pth).toLong();
  } catch (const AutomationError&) {
    return 0;
  }
}

// Entry mode: lines without a code dropped, the others kept in their order,
// numbered 1, 2, ... and given the next batch number. The new last line's
// row; the title row when no line has a code, and then nothing is written
// above row 8.
int tidy(const PurchaseCall& call, int last) {
  numberLines(call, last);
  int lastWithCode = kTitleRow;
  call.unprotected([&] {
    sortBy(call.block(layout::kFirstLine, col::kLineNumber, last, col::kRemarks), area::kCodeKey);
    lastWithCode = call.lastFilledRow(col::kCode);
    if (lastWithCode < layout::kLastRow)
      call.block(lastWithCode + 1, col::kLineNumber, std::min(last + 1, layout::kLastRow), col::kRemarks)
          .clearContents();
    if (lastWithCode >= layout::kFirstLine)
      sortBy(call.block(layout::kFirstLine, col::kLineNumber, lastWithCode, col::kRemarks), area::kLineKey);
  });
  if (lastWithCode < layout::kFirstLine) return lastWithCode;
  numberLines(call, lastWithCode);
  const std::int32_t batch = nextBatch(call);
  call.column(col::kBatch, layout::kFirstLine, lastWithCode).setValue(batch > 0 ? batch : layout::kFirstBatch);
  return lastWithCode;
}

// Shows `text` with the offending cell selected.
bool report(const PurchaseCall& call, const sheet::Range& culprit, const char* text) {
  call.app.setScreenUpdating(true);
  culprit.select();
  call.notify(text);
  return true;
}

// The first cell of rows 8 to `last` of `column` that holds something other
// than a number, found by halving: Count and CountA agree over a block that
// holds only numbers and empty cells.
std::optional<int> firstNotNumber(const PurchaseCall& call, int column, int last) {
  int lo = layout::kFirstLine, hi = last, mid = (lo + hi) / 2;
  while (lo <= mid) {
    const sheet::Range half = call.column(column, lo, mid);
    if (call.count(half) == call.countA(half)) {
      lo = mid + 1;
    } else if (lo == mid) {
      return lo;
    } else {
      hi = mid;
    }
    mid = (lo + hi) / 2;
  }
  return std::nullopt;
}

bool reportNotNumber(const PurchaseCall& call, int last) {
  const auto& columns = call.chosen(layout::kPackEntry) ? checks::kNumericWithPacks : checks::kNumericRetail;
  for (int column : columns)
    if (auto row = firstNotNumber(call, column, last)) return report(call, call.cell(*row, column), text::kNotANumber);
  return false;
}

const std::vector<int>& requiredColumns(const PurchaseCall& call, std::int32_t Jicount) {
  const bool packs = call.chosen(layout::kPackEntry);
  if (Jicount >= 1) return packs ? checks::kFilledWithPacksAmending : checks::kFilledRetailAmending;
  return packs ? checks::kFilledWithPacks : checks::kFilledRetail;
}

// The first empty cell of each required column, as Find on an empty value
// gives it (the search starts after the column's first cell and wraps).
bool reportEmpty(const PurchaseCall& call, std::int32_t Jicount, int last) {
  for (int column : requiredColumns(call, Jicount)) {
    sheet::FindArgs args;
    args.what = Variant::null();
    args.lookIn = kXlValues;
    args.lookAt = kXlWhole;
    if (auto empty = call.column(column, layout::kFirstLine, last).find(args))
      return report(call, *empty, text::kEmptyCell);
  }
  return false;
}

// Writes `pattern` over rows 8 to `last` of `column` and fixes it.
void derive(const PurchaseCall& call, int column, const char* pattern, int last) {
  sheet::Range figures = call.column(column, layout::kFirstLine, last);
  figures.setValue(pattern);
  fix(figures);
}

void deriveFigures(const PurchaseCall& call, int last) {
  if (call.chosen(layout::kRetailEntry)) {
    derive(call, col::kAmount, formula::kRetailAmount, last);
  } else {
    derive(call, col::kQuantity, formula::kPackQuantity, last);
    derive(call, col::kAmount, formula::kPackAmount, last);
    derive(call, col::kUnitCost, formula::kPackUnitCost, last);
  }
}

// Lines without a time of entry get the current one, through the working
// columns: the empty times sorted to the bottom are filled there, then put
// back in the lines' order. The working columns keep the copy.
void fillMissingTimes(const PurchaseCall& call, int last) {
  const int lines = last - kTitleRow;
  if (call.count(call.column(col::kTime, layout::kFirstLine, last)) >= lines) return;
  call.copyToWorkingColumns(col::kTime, last);
  call.unprotected([&] {
    call.sortWorkingByValues(last);
    const int lastTimed = call.lastFilledRow(col::kSortValues);
    if (lastTimed < last)
      call.column(col::kSortValues, lastTimed + 1, last).setValue(Variant::date(call.app.now()));
    call.sortWorkingByLines(last);
    call.copyFromWorkingColumns(col::kTime, last);
  });
}

}  // namespace

}  // namespace purchasing

bool Dy3::zl(std::string& Pth, std::int32_t& Jicount) {
  using namespace purchasing;
  bindApplication();
  bindWorkbook(Pth);
  const PurchaseCall call{*this, Pth, application(), sheetNamed(sheetname::kPurchase)};
  const auto done = [this](bool result) {
    xlApp_ = nullptr;
    wb_ = nullptr;
    return result;
  };
  const bool entering = Jicount < 1;

  // No line below the titles, or none left with a code: nothing to check.
  int last = lastUsedRow(call);
  if (last < layout::kFirstLine) return done(false);
  if (entering && tidy(call, last) < layout::kFirstLine) return done(false);
  last = call.lastFilledRow(col::kCode);
  if (last < layout::kFirstLine) return done(false);

  if (reportNotNumber(call, last)) return done(true);
  std::int32_t lastRow = last;
  std::int16_t quantities = col::kQuantity;
  if (cfs(lastRow, quantities, Pth)) return done(true);
  if (Jicount >= 0 && reportEmpty(call, Jicount, last)) return done(true);

  deriveFigures(call, last);
  if (entering) fillMissingTimes(call, last);
  return done(false);
}

}  // namespace till::tillkit
