// xsbh's recalls (a saved receipt, a parked sale) and the product search.
#include <algorithm>
#include <cstdint>

#include "library/sales/sales_branches.h"
#include "library/sales/sales_numbers.h"
#include "library/sales/sales_sheet.h"
#include "platform/spreadsheet/application.h"

namespace till::tillkit::sales {

namespace {

// A rectangle of the sales sheet from cell (top, left) to cell (bottom, right), with 1-based rows
// and columns.
sheet::Range lineBlock(const SalesCall& call, int top, int bottom, int left, int right) {
  return call.sales->range(call.sales->cells(top, left), call.sales->cells(bottom, right));
}

// The number recalled matches nothing: the sheet stays as qk left it, with
// the cashier back in J9.
void refuseUnknownReceipt(const SalesCall& call) {
  // Runs after qk has already reset the sheet. It clears J9, locks the line columns again, returns
  // the cursor to J9 and closes the recordset that recallReceipt left open.
  call.notify(text::kNoSuchReceipt);
  call.sales->range(layout::kRecallReceipt).clearContents();
  call.sales->range(layout::kLineArea).setLocked(false);
  call.sales->range(area::kLockedLines).setLocked(true);
  call.sales->range(layout::kRecallReceipt).select();
  call.close();
}

}  // namespace

void recallReceipt(const SalesCall& call) {
  const std::int32_t number = call.at(layout::kRecallReceipt).toLong();
  call.till.qk(call.Pth);
  ado::Recordset& lines =
      call.open(std::string(sql::kReceiptLines) + Variant(number).toText() + sql::kByLineOrder);
  if (lines.eof()) {
    refuseUnknownReceipt(call);
    return;
  }
  call.put(layout::kRecallReceipt, number);
  const std::int32_t count = lines.recordCount();
  call.put(layout::kRecalledLines, count);
  // Record i goes to row kFirstLine - 1 + i, and field p goes to column kCode + p - 1. For
  // example, field 9 lands in column 3 + 8 = 11 (K).
  for (std::int32_t i = 1; i <= count; ++i) {
    for (int position = field::kFirstLineField; position <= col::kLineFields; ++position)
      call.put(layout::kFirstLine - 1 + i, col::kCode + position - 1, lines.value(position));
    lines.moveNext();
  }
  // The receipt's figures stand on its last line.
  lines.movePrevious();
  call.put(layout::kCashReceived, lines.value(field::kViewPaid));
  call.put(layout::kReceiptDiscount, lines.value(field::kViewReceiptDiscount));
  call.put(layout::kSaleTime, lines.value(field::kViewTime));
  call.put(layout::kReceiptNumber, lines.value(field::kViewReceiptNumber));
  call.put(layout::kRecalledBy, lines.value(field::kViewOperator));
  call.put(layout::kMemberCard, lines.value(field::kViewCardNumber));
  // The summary goes in column D of the first row below the recalled lines. For example, with 3
  // lines it is row kFirstLine + 3.
  call.put(layout::kFirstLine + count, col::kName,
           std::string(text::kRecalledPrefix) + lines.value(field::kViewReceiptNumber).toText() +
               text::kRecalledHas + Variant(count).toText() + text::kRecalledRecords);

  // No line may be added below the recalled ones.
  const int firstFree = std::max(call.lastCodeRow() + 1, layout::kFirstLine);
  if (firstFree <= layout::kLastLine)
    lineBlock(call, firstFree, layout::kLastLine, col::kCode, col::kStockLeft).setLocked(true);
  call.sales->control(control::kCheckout).enabled = false;
  call.close();
}

void recallParkedSale(const SalesCall& call) {
  // The id is read before qk resets the sheet.
  const Variant id = call.at(layout::kRecallParked);
  call.till.qk(call.Pth);
  sheet::FindArgs find;
  find.what = id;
  find.lookIn = kXlValues;
  find.lookAt = kXlWhole;
  // Matches the whole cell value among the parked ids. With no match, the sheet stays as qk left
  // it and only checkout is enabled again.
  const auto found = call.sales->range(layout::kParkedIds).find(find);
  if (!found) {
    call.sales->control(control::kCheckout).enabled = true;
    return;
  }
  const int column = found->column();
  // The last row of the parked block is found by going up from kLastLine in the column just right
  // of the id.
  const int last = call.sales->cells(layout::kLastLine, column + 1).end(kXlUp).row();
  const Variant block =
      lineBlock(call, layout::kFirstLine, layout::kLastLine, column, column + layout::kParkedBlockWidth - 1).value();
  lineBlock(call, layout::kFirstLine, layout::kLastLine, col::kCode, col::kDiscount).setValue(block);

  // For every restored row, K is set to stock on hand minus all sheet quantities with the same
  // code, including this row's own. Each lookup is closed before the next one.
  for (int row = layout::kFirstLine; row <= last; ++row) {
    const Variant code = call.at(row, col::kCode);
    ado::Recordset& stock = call.open(SalesCall::stockStatement(code));
    const float onLines = call.quantityOnLines(code);
    call.put(row, col::kStockLeft, subtract(stock.value(sql::kStockField), Variant(onLines)));
    call.close();
  }
  call.sales->control(control::kCheckout).enabled = true;
}

void searchProducts(const SalesCall& call, SearchKind kind) {
  const bool byCode = call.sales->control(control::kSearchByCode).value.toBool();
  std::string statement = std::string(sql::kSearch) + (byCode ? sql::kSearchByCode : sql::kSearchByName);
  // A Containing search escapes % and _ so the text matches literally anywhere. A Pattern search
  // passes the typed text as a quoted literal, so its wildcards work.
  if (kind == SearchKind::Containing)
    statement += sqlLikeContaining(call.at(layout::kSearchContaining).toText());
  else
    statement += "like " + sqlText(call.at(layout::kSearchPattern));

  ado::Recordset& matches = call.open(statement);
  // Always 496 rows of three columns. Rows past the matches stay empty, so writing the grid to
  // P13:R508 also wipes earlier results.
  VariantArray list = VariantArray::grid(kSearchListRows, int(std::size(field::kSearchShown)));
  if (!matches.eof()) {
    // The list has room for 496 matches; more are left out rather than failing.
    const std::int32_t shown = std::min<std::int32_t>(matches.recordCount(), kSearchListRows);
    for (std::int32_t j = 1; j <= shown; ++j) {
      for (int k = 0; k < int(std::size(field::kSearchShown)); ++k)
        list.at(j, k + 1) = matches.value(field::kSearchShown[k]);
      matches.moveNext();
    }
  }
  call.sales->range(layout::kSearchResults).setValue(Variant(std::move(list)));
  call.close();
}

}  // namespace till::tillkit::sales
