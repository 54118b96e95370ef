// cs: checkout: the new sale or the administrator's amendment stored, the
// receipt printed when asked for, the sheet reset.
#include <cstdint>

#include "library/core/sheets.h"
#include "library/sales/sales_call.h"
#include "library/sales/sales_numbers.h"
#include "library/sales/sales_sheet.h"
#include "platform/ado/ado_constants.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/spreadsheet/application.h"
#include "platform/spreadsheet/workbook.h"

namespace till::tillkit {

namespace sales {

namespace {

constexpr int kCopies = 1;

// All lines of a receipt or none: the writes run in one transaction on the
// shared connection, rolled back when one of them fails. The transaction is
// serializable: it holds the store's write lock throughout, so that what it
// reads (the receipt numbers in use) is still true when it commits, whichever
// till writes next.
template <typename Writes>
void inOneTransaction(const SalesCall& call, Writes&& writes) {
  auto& connection = static_cast<ado::Connection&>(*call.till.cnn());
  const int level = connection.isolationLevel();
  connection.setIsolationLevel(ado::adXactSerializable);
  try {
    connection.beginTrans();
  } catch (...) {
    connection.setIsolationLevel(level);
    throw;
  }
  connection.setIsolationLevel(level);
  try {
    writes();
    connection.commitTrans();
  } catch (...) {
    if (connection.inTransaction()) connection.rollbackTrans();
    throw;
  }
}

// A number is taken when a stored receipt has lines under it.
bool receiptNumberTaken(const SalesCall& call, const Variant& number) {
  auto& connection = static_cast<ado::Connection&>(*call.till.cnn());
  auto lines = connection.execute(std::string(sql::kLinesUnderReceipt) + sqlNumber(number));
  const bool taken = !lines->eof() && lines->value(0).toDouble() > 0;
  lines->close();
  return taken;
}

// The number the sale is stored under, read inside its transaction: the one
// the reset showed (H10) unless another till has stored a receipt under it
// since; then the largest stored number plus one, as a reset would show now.
// A cell that holds no number is stored as it is, as it always was.
Variant receiptNumberToStore(const SalesCall& call) {
  const Variant shown = call.at(layout::kReceiptNumber);
  if (!shown.isNumber() || !receiptNumberTaken(call, shown)) return shown;
  auto& connection = static_cast<ado::Connection&>(*call.till.cnn());
  auto largest = connection.execute(sql::kLastReceiptNumber);
  const Variant next = followingReceiptNumber(largest->eof() ? Variant::null() : largest->value(0));
  largest->close();
  return next;
}

// The cashier learns the number the sale went under when it is not the one
// shown, and the sheet (and so the printed receipt) shows it until the reset.
void tellNumberUsed(const SalesCall& call, const Variant& shown, const Variant& stored) {
  call.put(layout::kReceiptNumber, stored);
  call.notify(std::string(text::kReceiptNumberTakenPrefix) + shown.toText() + text::kReceiptNumberTakenStoredAs +
              stored.toText() + text::kReceiptNumberTakenSuffix);
}

void putLineFields(const SalesCall& call, ado::Recordset& record, int row) {
  for (int position = field::kFirstLineField; position <= col::kLineFields; ++position)
    record.setValue(position, call.at(row, col::kCode + position - 1));
}

// The receipt's figures go on its last line only.
void putReceiptFigures(const SalesCall& call, ado::Recordset& record) {
  record.setValue(field::kTotal, call.at(layout::kAmountTotal));
  record.setValue(field::kReceiptCell, call.at(layout::kAmountDue));
  record.setValue(field::kPaid, call.at(layout::kCashReceived));
  record.setValue(field::kReceiptDiscount, call.at(layout::kReceiptDiscount));
}

void storeNewSale(const SalesCall& call, int last) {
  ado::Recordset& record = call.open(sql::kAllSaleLines);
  const Variant shown = call.at(layout::kReceiptNumber);
  Variant number;
  inOneTransaction(call, [&] {
    number = receiptNumberToStore(call);
    for (int row = layout::kFirstLine; row <= last; ++row) {
      record.addNew();
      putLineFields(call, record, row);
      record.setValue(field::kTime, Variant::date(call.app.now()));
      record.setValue(field::kReceiptNumber, number);
      record.setValue(field::kOperator, call.at(layout::kOperator));
      record.setValue(field::kCardNumber, call.at(layout::kMemberCard));
      if (row == last) putReceiptFigures(call, record);
      record.update();
    }
  });
  call.close();
  if (!equals(number, shown)) tellNumberUsed(call, shown, number);
}

// The recalled receipt rewritten in place; false when it was refused (no
// such receipt, or the sheet no longer holds all of its lines).
bool storeAmendment(const SalesCall& call) {
  ado::Recordset& record =
      call.open(std::string(sql::kSaleLinesOfReceipt) + sqlNumber(call.at(layout::kRecallReceipt)) + sql::kByLineOrder);
  if (record.eof()) {
    call.notify(text::kNoSuchReceipt, text::kAmendTitle);
    call.close();
    return false;
  }
  record.moveLast();
  const std::int32_t stored = record.recordCount();
  record.moveFirst();
  const Variant recalled = call.at(layout::kRecalledLines);
  if (stored > 0 && !equals(recalled, Variant(stored))) {
    call.notify(std::string(text::kAmendLinesPrefix) + recalled.toText() + text::kAmendLinesSuffix);
    call.close();
    return false;
  }
  inOneTransaction(call, [&] {
    const int last = layout::kFirstLine + stored - 1;
    for (int row = layout::kFirstLine; row <= last; ++row) {
      putLineFields(call, record, row);
      record.setValue(field::kOperator, call.at(layout::kOperator));
      record.setValue(field::kCardNumber, call.at(layout::kMemberCard));
      if (row == last) {
        putReceiptFigures(call, record);
        const Variant stamped = concat(concat(record.value(sql::kNoteField), Variant::date(call.app.now())),
                                       Variant(text::kAmendedMark));
        record.setValue(sql::kNoteField, stamped);
      }
      record.update();
      record.moveNext();
    }
  });
  call.close();
  return true;
}

bool amendmentAllowed(const SalesCall& call) {
  const Variant administrator = call.operators->range(operatorsLayout::kAdministratorCode).value();
  const Variant override = call.at(layout::kOverride);
  return call.app.count({call.sales->range(area::kQuantities)}) > 0 &&
         (equals(call.at(layout::kOperator), administrator) || (!isBlank(override) && equals(override, administrator)));
}

// The sheet as the receipt: the lines and the rows named ssbm only, no
// frame, no fill, columns B and I and the screen's shape hidden.
void printReceipt(const SalesCall& call, int last) {
  sheet::Worksheet& sales = *call.sales;
  const auto receiptRows = sales.workbook()->nameRange(layout::kReceiptName);
  if (!receiptRows)
    throw AutomationError(err::kSpreadsheetOperationFailed, kProgId,
                          std::string("The workbook has no name ") + layout::kReceiptName);
  receiptRows->entireRow().setHidden(false);
  if (last < layout::kLastLine)
    sales.range(sales.cells(last + 1, col::kB), sales.cells(layout::kLastLine, col::kB)).entireRow().setHidden(true);
  sheet::Range frame = sales.range(layout::kFramedArea);
  for (int index = border::kFirst; index <= border::kLast; ++index) frame.setBorderLineStyle(index, border::kNone);
  sales.pageSetup().blackAndWhite = true;
  frame.setInteriorColorIndex(colour::kNone);
  sales.range(area::kPrintHiddenColumns).entireColumn().setHidden(true);
  sales.shape(layout::kShapeName).visible = false;
  sheet::PrintOptions options;
  options.copies = kCopies;
  options.collate = true;
  sales.printOut(options);
}

void printAndReset(const SalesCall& call, int last) {
  sheet::Worksheet& sales = *call.sales;
  if (sales.control(control::kPrintReceipt).value.toBool()) printReceipt(call, last);
  sales.range(area::kLineRows).entireRow().setHidden(false);
  sales.range(area::kPrintHiddenColumns).entireColumn().setHidden(false);
  sales.shape(layout::kShapeName).visible = true;
  call.till.qk(call.Pth);
}

}  // namespace

}  // namespace sales

void Dy3::cs(std::string& Pth) {
  using namespace sales;
  bindWorkbook(Pth);
  wsSales_ = sheetNamed(sheetname::kSales);
  wsOperators_ = sheetNamed(sheetname::kOperators);
  const auto salesSheet = wsSales_;
  const SalesCall call{*this, Pth, application(), wsSales_, wsOperators_, std::nullopt};

  const int last = call.lastCodeRow();
  const auto paid = compare(call.at(layout::kCashReceived), Variant(0));
  const auto total = compare(call.at(layout::kQuantityTotal), Variant(0));
  const bool newSale =
      paid && *paid >= 0 && total && *total > 0 && equals(call.at(layout::kRecallReceipt), Variant(""));

  if (newSale) {
    if (last >= layout::kFirstLine) {
      storeNewSale(call, last);
      printAndReset(call, last);
    }
  } else if (!amendmentAllowed(call)) {
    printAndReset(call, last);
  } else if (storeAmendment(call)) {
    printAndReset(call, last);
  }

  salesSheet->range(layout::kRecalledLines).setValue(kCheckedOut);
  wb_ = nullptr;
}

}  // namespace till::tillkit
