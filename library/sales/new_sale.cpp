// qk: the sales sheet made ready for the next customer.
#include "library/core/dy3.h"
#include "library/core/sheets.h"
#include "library/core/store_schema.h"
#include "library/sales/sales_numbers.h"
#include "library/sales/sales_sheet.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/spreadsheet/application.h"

namespace till::tillkit {

namespace sales {

namespace {

// Cursor type, lock type and command option for the Recordset::open in proposeReceiptNumber;
// kUnspecified is the connection's open option.
constexpr int kKeysetCursor = 1;
constexpr int kOptimisticLock = 3;
constexpr int kCommandText = 1;
constexpr int kUnspecified = -1;

// H10: the largest stored receipt number plus one, through a connection of
// qk's own (the shared pair may be in use by the caller).
void proposeReceiptNumber(sheet::Worksheet& sales, const std::string& Pth) {
  auto connection = ado::Connection::create();
  connection->open(connectionString(Pth), "", "", kUnspecified);
  auto largest = ado::Recordset::create();
  largest->open(sql::kLastReceiptNumber, connection, kKeysetCursor, kOptimisticLock, kCommandText);
  // With a row, the receipt number cell gets the stored maximum plus one, or kFirstReceiptNumber
  // when the maximum is Null because no sale is stored; with no row at all the cell keeps its
  // value.
  if (!largest->eof()) sales.range(layout::kReceiptNumber).setValue(followingReceiptNumber(largest->value(0)));
  connection->close();
}

void paintSheet(sheet::Worksheet& sales) {
  // Each later call repaints whatever cells it shares with an earlier range, so the grey of the
  // framed area must come first.
  sales.range(layout::kFramedArea).setInteriorColor(colour::kFrameGrey);
  sales.range(layout::kUnfilledCells).setInteriorColorIndex(colour::kNone);
  sales.range(layout::kTanCells).setInteriorColorIndex(layout::kTan);
  sales.range(layout::kRecallReceipt).setInteriorColorIndex(layout::kLightGreen);
  sales.range(layout::kRecallParked).setInteriorColorIndex(layout::kLightTurquoise);
  sales.range(layout::kCashReceived).setInteriorColorIndex(layout::kLightYellow);
}

void lockNameAndStockColumns(sheet::Worksheet& sales) {
  // Unlocks the whole line area, then locks D:F and K and unlocks C and G:J again. Only code,
  // quantity, amount, discount and note stay editable. The locks take effect only while the sheet
  // is protected.
  sales.range(layout::kLineArea).setLocked(false);
  sales.range(area::kLockedLines).setLocked(true);
  sales.range(area::kEditableLines).setLocked(false);
}

// Comments can only be removed from an unprotected sheet; the protection is
// renewed by the convention right after.
void clearPaidComments(sheet::Worksheet& sales) {
  unprotectSheet(sales);
  sales.range(layout::kCashReceived).clearComments();
  protectSheet(sales);
}

void drawFrame(sheet::Worksheet& sales) {
  sheet::Range frame = sales.range(layout::kFramedArea);
  // Indices 7 to 12 are the left, top, bottom and right edges and the inside vertical and
  // horizontal lines; the two diagonals (5 and 6) are skipped.
  for (int index = border::kFirstFrame; index <= border::kLast; ++index) {
    frame.setBorderLineStyle(index, border::kContinuous);
    frame.setBorderWeight(index, border::kThin);
    frame.setBorderColorIndex(index, colour::kAutomatic);
  }
}

}  // namespace

}  // namespace sales

void Dy3::qk(std::string& Pth) {
  using namespace sales;
  bindWorkbook(Pth);
  wsSales_ = sheetNamed(sheetname::kSales);
  sheet::Worksheet& sales = *wsSales_;

  // Empties every line C12:K508 and F9, F10, I8, J9 and T9. The receipt discount is cleared only
  // when the keep-discount check box is off.
  sales.range(area::kResetContents).clearContents();
  if (!sales.control(control::kKeepReceiptDiscount).value.toBool())
    sales.range(layout::kReceiptDiscount).clearContents();
  // Runs after the reset so that the new number is not cleared. It uses its own connection, so any
  // recordset the caller holds stays as it is.
  proposeReceiptNumber(sales, Pth);
  sales.range(area::kShownColumns).entireColumn().setHidden(false);
  sales.range(layout::kSaleTime).setValue(Variant::date(application().now()));
  paintSheet(sales);
  lockNameAndStockColumns(sales);
  clearPaidComments(sales);
  drawFrame(sales);
  // A fresh sheet has no lines, so checkout starts disabled.
  sales.control(control::kCheckout).enabled = false;
  wb_ = nullptr;
}

}  // namespace till::tillkit
