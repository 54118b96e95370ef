// The purchase sheet's macros with the real dy3, run in one Lua state as the
// host runs them: the save button in amendment mode.
#include "platform/script/engine.h"
#include "platform/spreadsheet/by_name.h"
#include "tests/purchasing/purchase_fixture.h"
#include "workbook/macros.h"

namespace till::tillkit::testing {
namespace {

constexpr int kPriceField = 7, kRemarksField = 20;

class PurchaseMacros : public PurchaseFixture {
 protected:
  void SetUp() override {
    PurchaseFixture::SetUp();
    engine.setGlobal("Application", Variant(sheet::applicationObject(app)));
    engine.setGlobal("ThisWorkbook", Variant(sheet::workbookObject(book)));
    engine.setGlobal("Pth", Variant(Pth));
    engine.setGlobal("dy3", Variant(ObjectRef(dy3)));
    run(workbook::macro::kCommon);
  }
  void run(const std::string& name) { engine.run(*book->macro(name), "=" + name); }
  void clickSave() { run(workbook::macro::clickMacro("进货", "CommandButton1")); }

  // Three saved lines loaded for amendment in rows 8 to 10, as the query loads them.
  std::vector<std::int32_t> loadThree() {
    std::vector<std::int32_t> serials;
    for (const char* code : {"A", "B", "C"}) {
      Purchase p;
      p.code = code;
      serials.push_back(addPurchase(p));
    }
    int row = 8;
    for (std::int32_t serial : serials) {
      auto fields = *savedLine(serial);
      for (int field = 0; field < int(fields.size()); ++field)
        purchases().cells(row, field <= 5 ? 2 + field : 3 + field).setValue(fields[field]);
      ++row;
    }
    setAmending(true);
    return serials;
  }

  script::Engine engine;
};

TEST_F(PurchaseMacros, TheSaveButtonWritesAmendmentsBack) {
  const auto serials = loadThree();
  put("J8", 4.2);
  type("C10", Variant());  // the last line's code erased: its record goes
  app->setEnableEvents(true);
  clickSave();
  EXPECT_EQ(shownTexts().back(), "进货修改已保存。");
  EXPECT_EQ((*savedLine(serials[0]))[kPriceField].toDouble(), 4.2);
  EXPECT_NE((*savedLine(serials[0]))[kRemarksField].toText().find("修改."), std::string::npos);
  EXPECT_FALSE(savedLine(serials[2]));
  EXPECT_TRUE(app->enableEvents());
}

// A failing write-back changes nothing in the store, tells the user once which
// cell is wrong, and change events come on again.
TEST_F(PurchaseMacros, AFailingAmendmentLeavesEventsOnAndTheStoreAsItWas) {
  const auto serials = loadThree();
  put("J8", 4.2);
  put("B9", "x");
  EXPECT_NO_THROW(clickSave());
  ASSERT_FALSE(shownTexts().empty());
  EXPECT_NE(shownTexts().back().find("操作没有完成"), std::string::npos) << shownTexts().back();
  EXPECT_NE(shownTexts().back().find("B9"), std::string::npos) << shownTexts().back();
  EXPECT_TRUE(app->enableEvents());
  EXPECT_EQ((*savedLine(serials[0]))[kPriceField].toDouble(), 3);
}

}  // namespace
}  // namespace till::tillkit::testing
