/*
 * Implements the SalesCall steps that xsbh's branches share: the administrator test for limits,
 * the stock rule, messages, the last code row, the quantities already on the sheet and stock
 * lookups. Lookups go through open(), which builds the connection string once per call in
 * connection_, runs the statement through the dy3 object's openWith and returns the shared
 * recordset. close() runs A_Close. stockOf pairs the two calls itself, and lastCodeRow bounds the
 * rows that quantityOnLines sums with case-folded code matching.
 */
#include "library/sales/sales_call.h"

#include <algorithm>

#include "library/core/store_schema.h"

#include "library/sales/sales_numbers.h"
#include "library/sales/sales_sheet.h"
#include "platform/spreadsheet/application.h"

namespace till::tillkit::sales {

void SalesCall::clearLine(int row) const {
  sales->range(sales->cells(row, col::kCode), sales->cells(row, col::kStockLeft)).clearContents();
}

bool SalesCall::limitsApply() const {
  const Variant administrator = operators->range(operatorsLayout::kAdministratorCode).value();
  const Variant atTill = at(layout::kOperator);
  const Variant override = at(layout::kOverride);
  // Returns false when G8 holds the administrator's code, or when H8 is filled with it; a blank H8
  // never lifts the limits. For example, an operator code in G8 with H8 empty gives true.
  return !equals(atTill, administrator) && (!equals(override, administrator) || isBlank(override));
}

bool SalesCall::stockRuleForbids() const {
  return equals(at(layout::kSellWithoutStock), Variant(kNoSellingBeyondStock));
}

void SalesCall::notify(const std::string& text, const std::string& title) const {
  app.msgBox(text, vb::kCancelTryAgainContinue, title);
}

ado::Recordset& SalesCall::open(const std::string& sql) const {
  if (!connection_) connection_ = connectionString(Pth);
  till.openWith(*connection_, sql);
  return static_cast<ado::Recordset&>(*till.rs());
}

void SalesCall::close() const { till.A_Close(); }

int SalesCall::lastCodeRow() const {
  const sheet::Range reached = sales->range(cell::kLastCodeCell).end(kXlUp);
  // A blank landing cell means column C is empty above C508. kFirstLine - 1 then tells callers
  // there are no lines.
  return isBlank(reached.value()) ? layout::kFirstLine - 1 : reached.row();
}

namespace {
// Codes are one product whatever the case of their letters, as the store
// compares them (ASCII letters, as its NOCASE order folds them).
bool sameCode(const Variant& a, const Variant& b) {
  // Non-text values, such as a number against the text of the same digits, fall back to equals.
  if (!a.isString() || !b.isString()) return equals(a, b);
  const std::string& x = a.string();
  const std::string& y = b.string();
  // Only A to Z are folded; every other byte, including those of non-ASCII characters, must match
  // exactly.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [&](char p, char q) { return lower(p) == lower(q); });
}
}  // namespace

float SalesCall::quantityOnLines(const Variant& code) const {
  // Only the line rows that end at the last code count; none when column C
  // is empty.
  const int last = lastCodeRow();
  if (last < layout::kFirstLine) return 0;
  const Variant codes =
      sales->range(sales->cells(layout::kFirstLine, col::kCode), sales->cells(last, col::kCode)).value();
  const Variant quantities =
      sales->range(sales->cells(layout::kFirstLine, col::kQuantity), sales->cells(last, col::kQuantity)).value();
  float sum = 0;
  // A one-row range yields a single value rather than an array, so the one line is tested
  // directly.
  if (!codes.isArray()) return sameCode(codes, code) ? quantities.toSingle() : 0;
  for (int i = 1; i <= codes.array().rows(); ++i)
    if (sameCode(codes.array().at(i, 1), code)) sum += quantities.array().at(i, 1).toSingle();
  return sum;
}

std::string SalesCall::stockStatement(const Variant& code) { return std::string(sql::kStockByCode) + sqlText(code); }

Variant SalesCall::stockOf(const Variant& code) const {
  ado::Recordset& rs = open(stockStatement(code));
  // The value is taken before close, which ends the shared recordset.
  Variant stock = rs.value(sql::kStockField);
  close();
  return stock;
}

}  // namespace till::tillkit::sales
