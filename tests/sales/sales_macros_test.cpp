// The sales sheet through the workbook's own macros and the real dy3: a slip
// that makes a member fail does not block the till.
#include "platform/script/engine.h"
#include "platform/spreadsheet/by_name.h"
#include "tests/sales/sales_fixture.h"
#include "workbook/macros.h"

namespace till::tillkit::testing {
namespace {

class SalesMacros : public SalesFixture {
 protected:
  void SetUp() override {
    SalesFixture::SetUp();
    addProduct("P1", "牛奶", 3.5, 10, "盒");
    engine.setGlobal("Application", Variant(sheet::applicationObject(app)));
    engine.setGlobal("ThisWorkbook", Variant(sheet::workbookObject(book)));
    engine.setGlobal("Pth", Variant(Pth));
    engine.setGlobal("dy3", Variant(ObjectRef(dy3)));
    runMacro(workbook::macro::kCommon);
  }

  void runMacro(const std::string& name) { engine.run(*book->macro(name), "=" + name); }
  // The cashier types `value` into `address`; the host raises the change event.
  void typeThroughMacros(const std::string& address, const Variant& value) {
    put(address, value);
    auto target = sales().range(address);
    engine.setGlobal("Target", Variant(sheet::rangeObject(target)));
    engine.setGlobal("dz", Variant(target.address()));
    runMacro(workbook::macro::changeMacro("销售"));
  }

  script::Engine engine;
};

TEST_F(SalesMacros, AQuantityOnAnEmptyLineIsReportedAndTheNextCodeEntryWorks) {
  // No code on row 13: the stock lookup finds no record (3021) between A_Open and A_Close.
  EXPECT_NO_THROW(typeThroughMacros("G13", 2));
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_NE(messages.shown[0].text.find("3021"), std::string::npos) << messages.shown[0].text;
  EXPECT_TRUE(app->enableEvents());

  messages.shown.clear();
  typeThroughMacros("C14", "P1");
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(cell("D14").toText(), "牛奶");
  EXPECT_EQ(cell("K14").toLong(), 9);
}

}  // namespace
}  // namespace till::tillkit::testing
