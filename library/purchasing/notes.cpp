// bzqbj: stock and expiry notes on the purchase lines that carry an expiry date.
#include <string>

#include "library/core/sheets.h"
#include "library/core/sql_text.h"
#include "library/purchasing/purchase_call.h"
#include "library/purchasing/purchase_sheet.h"
#include "platform/spreadsheet/application.h"

namespace till::tillkit {

namespace purchasing {

namespace {

// Runs one step of the notes; a step that fails is skipped and the notes go
// on with the next one.
template <typename Step>
void ignoringFailure(Step&& step) {
  try {
    step();
  } catch (const AutomationError&) {
  }
}

bool atMost(const Variant& a, const Variant& b) {
  const auto order = compare(a, b);
  return order && *order <= 0;
}

std::string stockStatement(const Variant& code) {
  return std::string(sql::kStockOfCode) + quotedText(code.toText(), '"');
}

// "没货" in U when the product's stock is used up; U is never cleared here.
void noteStock(const PurchaseCall& call, int row) {
  ado::Recordset* stock = nullptr;
  ignoringFailure([&] { stock = &call.open(stockStatement(call.at(row, col::kCode))); });
  ignoringFailure([&] {
    if (stock && !stock->eof() && atMost(stock->value(sql::kStock), Variant(0)))
      call.put(row, col::kStockNote, text::kOutOfStock);
  });
  ignoringFailure([&] { call.close(); });
}

// The warning text of U2 in T when the line expires within T2 days (or has
// expired) and has no stock note; T emptied otherwise.
void noteExpiry(const PurchaseCall& call, int row) {
  ignoringFailure([&] {
    const Variant warnFrom = add(Variant::date(call.app.now()), call.at(layout::kWarningDays));
    const bool warn = atMost(call.at(row, col::kExpiry), warnFrom) && isBlank(call.at(row, col::kStockNote));
    call.put(row, col::kExpiryWarning, warn ? call.at(layout::kWarningText) : Variant());
  });
}

}  // namespace

}  // namespace purchasing

void Dy3::bzqbj(std::string& Pth) {
  using namespace purchasing;
  bindWorkbook(Pth);
  const PurchaseCall call{*this, Pth, application(), sheetNamed(sheetname::kPurchase)};
  call.app.setEnableEvents(false);

  int last = kTitleRow;
  ignoringFailure([&] { last = call.lastFilledRow(col::kExpiry); });
  for (int row = last; row >= layout::kFirstLine; --row) {
    bool dated = false;
    ignoringFailure([&] { dated = !isBlank(call.at(row, col::kExpiry)); });
    if (!dated) continue;
    noteStock(call, row);
    noteExpiry(call, row);
  }
  call.app.setEnableEvents(true);
}

}  // namespace till::tillkit
