// A shop whose member and operator sheets are the till's real ones.
//
// EntryFixture gives the shop of ShopFixture the workbook made from the
// template (with the sheets' save buttons, whose caption tells the mode),
// after the start-up (操作!as2 holds "boss", the administrator, 序号 2,
// password "s3cret"). Its helpers write a cell and call the sheet's change
// handler as the change event does, add operators and members to the store,
// and read 操作员, 登录记录 and 会员资料 back.
#pragma once

#include <string>
#include <vector>

#include "platform/spreadsheet/workbook.h"
#include "tests/library/shop_fixture.h"

namespace till::tillkit::testing {

class EntryFixture : public ShopFixture {
 protected:
  void SetUp() override;

  sheet::Worksheet& members() { return ws("会员"); }
  sheet::Worksheet& operatorSheet() { return ws("操作"); }
  Variant at(sheet::Worksheet& sheet, const std::string& address) { return sheet.range(address).value(); }

  // Writes `value` into `address` of 会员 and calls hybh with `Hicount`.
  void typeMember(const std::string& address, const Variant& value, std::int32_t hicount = 0);
  // Writes `value` into `address` of 操作 and calls CZsheet_Change.
  void typeOperator(const std::string& address, const Variant& value);
  void setAmending(sheet::Worksheet& sheet, bool amending);

  // Adds an operator through the store (its password hashed by the store);
  // returns its 序号.
  std::int32_t addOperator(const std::string& code, const std::string& password, const std::vector<std::string>& flags = {});
  void addMember(std::int32_t serial, std::int32_t card, const std::string& name, const Variant& note = Variant::null());
  void addLogin(const std::string& code, double loginTime, const Variant& logoutTime);

  // Every record of `table` in key order, its fields as variants.
  std::vector<std::vector<Variant>> rows(const std::string& table, const std::string& key = "序号");
  // Every 密码 of 操作员 is an Argon2id hash and none of them is `clear`.
  void expectOnlyHashes(const std::string& clear);

  // Calls members by name with texts and numbers.
  std::int16_t login(const std::string& code, const std::string& password);
  bool handOver(const std::string& password, const std::string& code);
  bool checkPassword(const std::string& password, const std::string& code);
  void logout();

  std::vector<std::string> shownTexts() const;
  std::string selectedCell(sheet::Worksheet& sheet);
};

}  // namespace till::tillkit::testing
