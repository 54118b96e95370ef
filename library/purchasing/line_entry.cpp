// JKWsheet_C: the purchase sheet's change handler: a typed code completed from
// the last purchase, prices by formula, each edited line stamped.
#include <string>

#include "library/core/sheets.h"
#include "library/core/sql_text.h"
#include "library/purchasing/purchase_call.h"
#include "library/purchasing/purchase_sheet.h"
#include "platform/spreadsheet/application.h"

namespace till::tillkit {

namespace purchasing {

namespace {

// The changed rows: `first` to `first + rows - 1`, edited in `column`.
struct Edit {
  int first, rows, column;
  int last() const { return first + rows - 1; }
};

bool watched(const Edit& edit) {
  const bool watchedColumn = (edit.column >= kFirstWatched && edit.column <= kLastFigure) ||
                             (edit.column >= kFirstAfterTime && edit.column <= kLastWatched);
  return edit.first >= layout::kFirstLine && watchedColumn;
}

// One column of the changed rows.
sheet::Range changedIn(const PurchaseCall& call, const Edit& edit, int column) {
  return call.column(column, edit.first, edit.last());
}

// Writes the formula `pattern`, written for the first changed row, over the
// changed rows of `column`.
void writeFormula(const PurchaseCall& call, const Edit& edit, int column, const char* pattern,
                  std::string_view markup = {}) {
  changedIn(call, edit, column).setValue(formulaText(pattern, edit.first, markup));
}

std::string lastPurchaseStatement(const Variant& code) {
  const std::string literal = quotedText(code.toText());
  return std::string(sql::kLastPurchaseHead) + literal + sql::kLastPurchaseMiddle + literal + sql::kLastPurchaseTail;
}

// The line of `row` completed from the latest purchase of its code; left as
// typed when the code was never purchased.
void completeFromLastPurchase(const PurchaseCall& call, int row, const Variant& code) {
  ado::Recordset& last = call.open(lastPurchaseStatement(code));
  if (!last.eof()) {
    call.put(row, col::kName, last.value(sql::kName));
    call.put(row, col::kUnit, last.value(sql::kUnit));
    call.put(row, col::kPackUnit, last.value(sql::kPackUnit));
    call.put(row, col::kPackPrice, last.value(sql::kPackPrice));
    call.put(row, col::kPerPack, last.value(sql::kPerPack));
    call.put(row, col::kSupplier, last.value(sql::kSupplier));
    if (call.chosen(layout::kPriceMode)) call.put(row, col::kPrice, last.value(sql::kPrice));
  }
  call.close();
}

// An erased code empties its line; while amending the record number in B
// stays, so that the amendment deletes the saved line.
void enterCodes(const PurchaseCall& call, const Edit& edit) {
  const bool amending = call.amending();
  for (int row = edit.first; row <= edit.last(); ++row) {
    const Variant code = call.at(row, col::kCode);
    if (!isBlank(code)) {
      completeFromLastPurchase(call, row, code);
    } else {
      const int firstCleared = amending ? col::kCode : col::kLineNumber;
      call.block(row, firstCleared, row, col::kRemarks).clearContents();
    }
  }
}

// I or J of the changed rows by the chosen pricing: the markup from the
// selling price, or the selling price from the markup (the line's own, else
// the default in I2).
void priceByOption(const PurchaseCall& call, const Edit& edit) {
  if (call.chosen(layout::kPriceMode)) {
    writeFormula(call, edit, col::kMarkup, formula::kMarkupOfLine);
  } else if (call.chosen(layout::kMarkupMode)) {
    const std::string markup = isBlank(call.at(edit.first, col::kMarkup))
                                   ? call.sheet->range(area::kDefaultMarkupAddress).address()
                                   : call.cell(edit.first, col::kMarkup).address(false, false);
    writeFormula(call, edit, col::kPrice, formula::kPriceOfLine, markup);
  }
}

void fixCostToPrice(const PurchaseCall& call, const Edit& edit) {
  fix(call.block(edit.first, col::kUnitCost, edit.last(), col::kPrice));
}

void enterPackFigures(const PurchaseCall& call, const Edit& edit) {
  writeFormula(call, edit, col::kQuantity, formula::kPackQuantityOfLine);
  writeFormula(call, edit, col::kAmount, formula::kPackAmountOfLine);
  priceByOption(call, edit);
  writeFormula(call, edit, col::kUnitCost, formula::kUnitCostOfLine);
  fixCostToPrice(call, edit);
}

void enterRetailFigures(const PurchaseCall& call, const Edit& edit) {
  writeFormula(call, edit, col::kAmount, formula::kRetailAmountOfLine);
  priceByOption(call, edit);
  fixCostToPrice(call, edit);
}

void enterSellingPrice(const PurchaseCall& call, const Edit& edit) {
  writeFormula(call, edit, col::kMarkup, formula::kMarkupFromPrice);
  fix(changedIn(call, edit, col::kMarkup));
}

// The typed markup, or I2's value as it stands now when the markup was erased.
void enterMarkup(const PurchaseCall& call, const Edit& edit) {
  const std::string markup = isBlank(call.at(edit.first, col::kMarkup))
                                 ? call.at(layout::kDefaultMarkup).toText()
                                 : call.cell(edit.first, col::kMarkup).address(false, false);
  writeFormula(call, edit, col::kPrice, formula::kPriceFromMarkup, markup);
  fix(changedIn(call, edit, col::kPrice));
}

bool isPositive(const Variant& v) {
  const auto order = compare(v, Variant(0));
  return order && *order > 0;
}

// The expiry date S = Q + R once both the production date and the shelf life are there.
void enterExpiryPart(const PurchaseCall& call, const Edit& edit) {
  const int other = edit.column == col::kProduced ? col::kShelfLife : col::kProduced;
  if (isPositive(call.at(edit.first, other))) writeFormula(call, edit, col::kExpiry, formula::kExpiry);
}

bool holdsPackFigures(const PurchaseCall& call, int row) {
  return call.count(call.block(row, col::kPackPrice, row, col::kPerPack)) > 0;
}

void dispatch(const PurchaseCall& call, const Edit& edit) {
  switch (edit.column) {
    case col::kCode: enterCodes(call, edit); break;
    case col::kProduced:
    case col::kShelfLife: enterExpiryPart(call, edit); break;
    case col::kPackPrice:
    case col::kPacks:
    case col::kPerPack:
      if (holdsPackFigures(call, edit.first)) enterPackFigures(call, edit);
      break;
    case col::kUnitCost:
    case col::kQuantity:
      if (!holdsPackFigures(call, edit.first)) enterRetailFigures(call, edit);
      break;
    case col::kPrice: enterSellingPrice(call, edit); break;
    case col::kMarkup: enterMarkup(call, edit); break;
    default: break;
  }
}

// Each edited line that is not a loaded one gets its line number, the batch
// number of V8 and the time of entry.
void stamp(const PurchaseCall& call, const Edit& edit) {
  const std::int32_t batch = call.at(layout::kBatchNumber).toLong();
  if (!call.amending()) {
    const Variant now = Variant::date(call.app.now());
    for (int row = edit.first; row <= edit.last(); ++row) {
      if (isBlank(call.at(row, edit.column))) continue;
      call.cell(row, col::kLineNumber).setFormula(formula::kLineNumber);
      call.put(row, col::kBatch, batch);
      call.put(row, col::kTime, now);
    }
  }
  fix(changedIn(call, edit, col::kLineNumber));
}

}  // namespace

}  // namespace purchasing

void Dy3::JKWsheet_C(std::string& dz, std::string& Pth) {
  using namespace purchasing;
  bindWorkbook(Pth);
  wsPurchase_ = sheetNamed(sheetname::kPurchase);
  const PurchaseCall call{*this, Pth, application(), wsPurchase_};

  const sheet::Range changed = wsPurchase_->range(dz);
  const Edit edit{changed.row(), changed.rowCount(), changed.column()};
  if (!watched(edit)) return;

  // The handler's own writes are no user edits; the macros switch events on again.
  call.app.setEnableEvents(false);
  dispatch(call, edit);
  stamp(call, edit);
}

}  // namespace till::tillkit
