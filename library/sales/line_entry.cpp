// xsbh: the sales sheet's change handler, its code entry and line edits.
#include <cmath>
#include <cstdint>

#include "library/core/sheets.h"
#include "library/sales/pause.h"
#include "library/sales/sales_branches.h"
#include "library/sales/sales_numbers.h"
#include "library/sales/sales_sheet.h"
#include "platform/spreadsheet/application.h"

namespace till::tillkit {

namespace sales {

namespace {

// A change outside these rows falls to the named-cell branches of xsbh.
bool inLineRows(int row) { return row >= layout::kFirstLine && row <= kLastEditableRow; }

std::string noStockText(const SalesCall& call, const Variant& code, int row) {
  return std::string(text::kCodeIs) + code.toText() + text::kOf + call.at(row, col::kName).toText() +
         text::kNoStockNotAllowed;
}

// The code matches no product: the notice stays in D for a while, then the
// line goes and the cashier is back in C.
void refuseUnknownCode(const SalesCall& call, int row) {
  // Updating is turned on so the notice in D shows during the pause and off again after the row is
  // cleared; close() ends the lookup that enterCode opened.
  call.app.setScreenUpdating(true);
  call.put(row, col::kName, text::kNoSuchProduct);
  notePause().wait(kNoticeSeconds);
  call.clearLine(row);
  call.select(row, col::kCode);
  call.app.setScreenUpdating(false);
  call.close();
}

// Code entry of one row; false when the code cell is empty, which ends the
// whole entry. A stale negative K left on the row by an earlier entry plays no
// part: the row's stock is judged afresh for the code now in C.
bool enterCode(const SalesCall& call, int row) {
  const Variant code = call.at(row, col::kCode);
  // A blank code clears its row and ends entry for all later rows of the changed block.
  if (isBlank(code)) {
    call.clearLine(row);
    return false;
  }
  ado::Recordset& product = call.open(std::string(sql::kProductByCode) + sqlText(code));
  if (product.eof()) {
    refuseUnknownCode(call, row);
    return true;
  }
  // Fields 0, 1 and 2 of the lookup go to name, unit and price.
  call.put(row, col::kName, product.value(0));
  call.put(row, col::kUnit, product.value(1));
  call.put(row, col::kPrice, product.value(2));
  call.close();
  // Every new code resets the quantity to 1, so the amount is the price, scaled to amount ×
  // discount / kTenths only when D holds a positive number.
  call.put(row, col::kQuantity, std::int16_t{1});

  const Variant discount = call.at(row, col::kDiscount);
  Variant amount = multiply(call.at(row, col::kPrice), call.at(row, col::kQuantity));
  if (discount.isNumber() && discount.toDouble() > 0) amount = divide(multiply(amount, discount), Variant(kTenths));
  call.put(row, col::kAmount, amount);

  const float onLines = call.quantityOnLines(code);
  // Example: stock 3 with 4 on the lines gives -1; the line is cleared only when the stock rule
  // forbids it, otherwise K shows -1.
  const std::int32_t remaining = subtract(call.stockOf(code), Variant(onLines)).toLong();
  if (remaining < 0 && call.stockRuleForbids()) {
    call.notify(noStockText(call, code, row));
    call.clearLine(row);
  } else {
    call.put(row, col::kStockLeft, remaining);
  }
  return true;
}

// What the three edits read of a row.
struct LineFigures {
  // Read from the row before any edit; limit is the sheet-wide discount limit, read again for each
  // row.
  float price, quantity, amount, limit;
};

void editDiscount(const SalesCall& call, int row, const LineFigures& f) {
  const Variant typed = call.at(row, col::kDiscount);
  float discount = isBlank(typed) ? kNoDiscount : typed.toSingle();
  // Absolute values are compared; a discount below the limit is reset to the limit cell's value,
  // and the amount then uses f.limit.
  if (isBelow(std::fabs(discount), std::fabs(f.limit)) && call.limitsApply()) {
    call.notify(std::string(text::kExceeds) + Variant(f.limit).toText() + text::kDiscountSettingSuffix);
    call.put(row, col::kDiscount, call.at(layout::kDiscountLimit));
    call.select(row, col::kDiscount);
    discount = f.limit;
  }
  call.put(row, col::kAmount, roundToTenth(f.quantity * f.price * discount / kTenths));
}

void editAmount(const SalesCall& call, int row, const LineFigures& f) {
  // The lowest amount the discount limit allows, rounded to a tenth like every amount written.
  const double lowest = roundToTenth(f.quantity * f.price * f.limit / kTenths);
  // The typed amount is held against the lowest at the precision the cashier
  // sees: 2.8 typed is 2.8, not the single 2.7999999523 below a lowest of 2.8.
  if (isBelow(f.amount, float(lowest)) && call.limitsApply()) {
    call.notify(std::string(text::kExceeds) + Variant(lowest).toText() + text::kAmountSettingSuffix);
    call.put(row, col::kAmount, lowest);
    call.select(row, col::kAmount);
  }
  // From the amount as typed, also when the cell was just corrected.
  call.put(row, col::kDiscount, roundToTenth(divided(divided(f.amount, f.price), f.quantity) * kTenths));
}

// f is taken by value, so the quantity corrected to 1 feeds the amount without touching the
// caller's figures.
void editQuantity(const SalesCall& call, int row, LineFigures f) {
  const Variant typed = call.at(row, col::kDiscount);
  const float discount = isBlank(typed) ? kNoDiscount : typed.toSingle();
  if (f.quantity <= 0 && call.limitsApply()) {
    call.notify(text::kQuantityNotZero);
    call.put(row, col::kQuantity, std::int16_t{1});
    f.quantity = 1;
    call.select(row, col::kQuantity);
  }
  call.put(row, col::kAmount, roundToTenth(f.quantity * f.price * discount / kTenths));

  const Variant code = call.at(row, col::kCode);
  const float onLines = call.quantityOnLines(code);
  // The stock is read as a 32-bit number: a shop may hold more than 32,767 of a product.
  const std::int32_t stock = call.stockOf(code).toLong();
  const std::int32_t remaining = Variant(double(stock) - double(onLines)).toLong();
  // Read back from the cell after any correction, and widened so quantity + remaining cannot
  // overflow.
  const std::int64_t quantity = call.at(row, col::kQuantity).toLong();

  if (remaining < 0 && call.stockRuleForbids()) {
    // Example: quantity 5 with remaining -2 allows 3, so the quantity becomes 3 and K becomes 0;
    // remaining -6 gives -1 and the line is cleared.
    const std::int64_t allowed = quantity + remaining;
    if (allowed < 0) {
      call.notify(noStockText(call, code, row));
      call.clearLine(row);
    } else {
      call.notify(std::string(text::kCodeIs) + code.toText() + text::kOf + call.at(row, col::kName).toText() +
                  text::kStockShortQuantityChanged + Variant(allowed).toText());
      call.put(row, col::kQuantity, Variant(allowed));
      call.put(row, col::kStockLeft, std::int32_t{0});
    }
  } else {
    call.put(row, col::kStockLeft, remaining);
  }
}

}  // namespace

void enterCodes(const SalesCall& call, int first, int rows) {
  for (int row = first; row < first + rows; ++row)
    if (!enterCode(call, row)) return;
}

// Each row of the changed block gets the edit of the one changed column; other columns match no
// case.
void editLines(const SalesCall& call, int column, int first, int rows) {
  for (int row = first; row < first + rows; ++row) {
    LineFigures f;
    f.price = call.at(row, col::kPrice).toSingle();
    f.quantity = call.at(row, col::kQuantity).toSingle();
    f.amount = call.at(row, col::kAmount).toSingle();
    f.limit = call.at(layout::kDiscountLimit).toSingle();
    switch (column) {
      case col::kDiscount: editDiscount(call, row, f); break;
      case col::kAmount: editAmount(call, row, f); break;
      case col::kQuantity: editQuantity(call, row, f); break;
    }
  }
}

// Checkout is enabled only when cash received is filled, and then either when limits do not apply
// and any quantity is present, or when the quantity total is above zero and the recalled-by cell
// is blank; a total compare cannot order counts as not above zero.
void applyCheckoutButtonRule(const SalesCall& call) {
  const bool paid = !isBlank(call.at(layout::kCashReceived));
  const bool administratorWithLines =
      !call.limitsApply() && call.app.count({call.sales->range(area::kQuantities)}) > 0;
  const auto total = compare(call.at(layout::kQuantityTotal), Variant(0));
  const bool ordinarySale = total && *total > 0 && isBlank(call.at(layout::kRecalledBy));
  call.sales->control(control::kCheckout).enabled = paid && (administratorWithLines || ordinarySale);
}

void checkReceiptDiscount(const SalesCall& call) {
  const Variant discount = call.at(layout::kReceiptDiscount);
  const Variant limit = call.at(layout::kDiscountLimit);
  const auto order = compare(discount, limit);
  // A non-blank receipt discount below the limit, while limits apply, is replaced by the limit
  // after the cell is selected.
  if (order && *order < 0 && !isBlank(discount) && call.limitsApply()) {
    call.notify(std::string(text::kExceeds) + Variant(limit.toSingle()).toText() + text::kReceiptDiscountRuleSuffix);
    call.sales->range(layout::kReceiptDiscount).select();
    call.put(layout::kReceiptDiscount, limit);
  }
}

}  // namespace sales

Variant Dy3::xsbh(std::string& dz, std::string& Pth) {
  using namespace sales;
  bindApplication();
  bindWorkbook(Pth);
  wsSales_ = sheetNamed(sheetname::kSales);
  wsOperators_ = sheetNamed(sheetname::kOperators);
  const SalesCall call{*this, Pth, application(), wsSales_, wsOperators_, std::nullopt};

  const sheet::Range changedCells = wsSales_->range(dz);
  const int column = changedCells.column(), row = changedCells.row();
  const int rows = changedCells.rowCount();
  // dz becomes the address of the block's top-left cell, so a change of many cells matches a named
  // cell by its first one; the caller receives this address back.
  dz = changedCells.item(1, 1).address();

  if (column == col::kCode && inLineRows(row)) {
    enterCodes(call, row, rows);
  } else if ((column == col::kQuantity || column == col::kAmount || column == col::kDiscount) && inLineRows(row)) {
    editLines(call, column, row, rows);
    applyCheckoutButtonRule(call);
  } else if (dz == changed::kPaid) {
    applyCheckoutButtonRule(call);
  } else if (dz == changed::kParkedId && isPositiveNumber(call.at(layout::kRecallParked))) {
    recallParkedSale(call);
  } else if (dz == changed::kRecallNumber && isPositiveNumber(call.at(layout::kRecallReceipt))) {
    recallReceipt(call);
  } else if (dz == changed::kReceiptDiscount) {
    checkReceiptDiscount(call);
  } else if (dz == changed::kSearchText) {
    searchProducts(call, SearchKind::Containing);
  } else if (dz == changed::kSearchPattern) {
    searchProducts(call, SearchKind::Pattern);
  }

  // The sheet references are cleared before returning, and the result is 0 on every path.
  wsSales_ = nullptr;
  wsOperators_ = nullptr;
  wb_ = nullptr;
  return Variant(std::int16_t{0});
}

}  // namespace till::tillkit
