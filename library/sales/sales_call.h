// What one call of a sales member works on, and the steps the branches share.
//
// Contract
//   A SalesCall holds the dy3 object (for A_Open, A_Close and qk), the shop
//   folder, the application and the sales and operator sheets bound at the
//   member's start. Its steps read and write the sales sheet by row and
//   column (1-based) and run the shared lookups through A_Open / A_Close, so
//   that a failure between them leaves the connection open, as it does for
//   every member. Messages go through the application's message service with
//   the button set Cancel, Try Again, Continue.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "library/core/dy3.h"
#include "platform/ado/recordset.h"
#include "platform/spreadsheet/worksheet.h"

namespace till::tillkit::sales {

struct SalesCall {
  Dy3& till;
  std::string& Pth;
  sheet::Application& app;
  std::shared_ptr<sheet::Worksheet> sales;
  std::shared_ptr<sheet::Worksheet> operators;  // may be null where no member needs it

  Variant at(int row, int column) const { return sales->cells(row, column).value(); }
  Variant at(const char* cell) const { return sales->range(cell).value(); }
  void put(int row, int column, const Variant& value) const { sales->cells(row, column).setValue(value); }
  void put(const char* cell, const Variant& value) const { sales->range(cell).setValue(value); }
  void select(int row, int column) const { sales->cells(row, column).select(); }
  // C r:K r emptied.
  void clearLine(int row) const;

  // The limits of I10 and K10 apply: neither G8 nor a filled H8 holds the
  // administrator's code (操作!as2).
  bool limitsApply() const;
  // K10 holds "否".
  bool stockRuleForbids() const;
  void notify(const std::string& text, const std::string& title = "") const;

  // A_Open on `sql`; the shared recordset. The connection string is built
  // at the call's first lookup and used for the rest.
  ado::Recordset& open(const std::string& sql) const;
  void close() const;

  // The row of the last filled code cell above C508 (End up from C508);
  // below layout::kFirstLine when column C holds no code at all (End then stops
  // on an empty cell).
  int lastCodeRow() const;
  // The quantities (G) of the lines from C12 to the last filled code cell
  // above C508 whose code equals `code` (letters in any case, as the store
  // compares codes), summed in single precision.
  float quantityOnLines(const Variant& code) const;
  // The stock-on-hand statement for `code`.
  static std::string stockStatement(const Variant& code);
  // 库存 of `code` through A_Open / A_Close (3021 when the code has no stock row).
  Variant stockOf(const Variant& code) const;

  // The store's connection string, built at the call's first lookup.
  mutable std::optional<std::string> connection_;
};

}  // namespace till::tillkit::sales
