// A shop whose purchase sheet is ready for the purchase book.
//
// PurchaseFixture gives the shop of ShopFixture the till's real workbook,
// made from the template (the purchase sheet's controls with markup mode and
// retail entry chosen, I2 = 0.25, T2 = 30, U2 = "快到期", V8 = 1), after the
// start-up: every sheet is protected by the convention. Purchases can be
// stored directly, and every purchase member called by name as the macros
// call it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/spreadsheet/workbook.h"
#include "tests/library/shop_fixture.h"

namespace till::tillkit::testing {

class PurchaseFixture : public ShopFixture {
 protected:
  void SetUp() override;

  sheet::Worksheet& purchases() { return ws("进货"); }
  Variant cell(const std::string& address) { return purchases().range(address).value(); }
  void put(const std::string& address, const Variant& value) { purchases().range(address).setValue(value); }
  bool hasFormula(const std::string& address) { return purchases().range(address).hasFormula(); }

  // Writes `value` into `address` and calls JKWsheet_C on it as the change event does.
  void type(const std::string& address, const Variant& value);
  // Calls JKWsheet_C on `dz` without writing anything.
  void changed(const std::string& dz);
  void choose(const char* optionButton, bool chosen) { purchases().control(optionButton).value = chosen; }
  // The save button's caption: "保存修改" while amending.
  void setAmending(bool amending);

  bool zl(std::int32_t Jicount);
  bool cfs(std::int32_t e, std::int16_t ls = 7);
  void bzqbj();
  void JKxgsj(std::int32_t Jicount);

  // A stored purchase line; returns its 序号.
  struct Purchase {
    std::string code, name = "品名", unit = "个";
    double cost = 2, quantity = 10, price = 3;
    std::optional<std::string> packUnit;
    std::optional<double> packPrice, perPack;
    std::string supplier = "批发部";
    double time = 46360;  // 2026-12-04
    std::int32_t batch = 1;
    std::string remarks;
  };
  std::int32_t addPurchase(const Purchase& p);
  // The fields of the saved line 序号 = `serial`, none when there is no such line.
  std::optional<std::vector<Variant>> savedLine(std::int32_t serial);
  long savedLineCount();

  std::vector<std::string> shownTexts() const;
};

}  // namespace till::tillkit::testing
