// A shop whose workbook is the till's real one, for the query pages.
//
// QueryFixture gives the shop of ShopFixture the workbook made from the
// template (query pages with their titles, buttons and names), after the
// start-up, so every sheet is protected by the convention. It adds records
// to the store through the database layer, marks criteria cells and runs a
// page's query the way the workbook does: by name, through JLsql.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "tests/library/shop_fixture.h"

namespace till::tillkit::testing {

class QueryFixture : public ShopFixture {
 protected:
  void SetUp() override;

  // A sale line of 出货; an empty code and a quantity of 0 are left out (Null).
  void addSale(const std::string& code, const std::string& name, double quantity, double price, std::int32_t receipt,
               double day, const std::string& operatorCode = "ann", const std::string& note = "");
  void addPurchase(const std::string& code, const std::string& name, double quantity, double price, double day);
  void addMember(std::int32_t card, const std::string& name, double day);

  sheet::Worksheet& page(const char* name) { return ws(name); }
  void put(const char* sheet, const char* address, const Variant& value) {
    ws(sheet).range(address).setValue(value);
  }
  // Fills the cells red, as a double-click on the page does.
  void mark(const char* sheet, std::initializer_list<const char*> cells);
  // The statement the page's criteria make, as JLsql would run it.
  std::string statementOf(const char* sheet);
  // JLsql(Pth, sheet) by name.
  std::int32_t JLsql(const char* sheet);
  // The values of one column of the data area from row 8 down to the first empty cell.
  std::vector<Variant> column(const char* sheet, int col);
  // Texts of the message boxes shown so far.
  std::vector<std::string> shownTexts() const;
  // The shared connection of the dy3 object is closed (or was never opened).
  bool sharedConnectionClosed();
  // The stock on hand of each code as 数量库存 gives it, and as the remaining lines give it.
  std::vector<std::pair<std::string, double>> stockOnHand();
  std::vector<std::pair<std::string, double>> stockFromLines();
};

// A day as the store counts it: 2026-12-d, at `hours`.
double decemberDay(int d, double hours = 0);

}  // namespace till::tillkit::testing
