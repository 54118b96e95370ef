/*
 * Prepares the sales sheet for each test and offers helpers that fill the store and drive the
 * till's entry points. SetUp rebuilds the shop's workbook from the template under the same file
 * name, puts the operator into G8, hooks in the recording printer and pause, and calls zucl with
 * Pth. TearDown unhooks the printer and pause before the base fixture ends. addProduct and
 * storeReceipt add rows to 进货 and 出货 through a Recordset, and saleRecords reads 出货 back. type,
 * changed, checkout and reset pass Pth and their arguments to call() as Variant pointers.
 */
#include "tests/sales/sales_fixture.h"

#include "platform/ado/recordset.h"
#include "platform/spreadsheet/by_name.h"
#include "workbook/template.h"

namespace till::tillkit::testing {

void SalesFixture::SetUp() {
  ShopFixture::SetUp();
  // The shop's workbook becomes the till's real one, made from the template.
  const std::string file = book->fullName();
  app->closeWorkbook(*book);
  book = workbook::buildWorkbook(*app, file);
  sheet::registerRunningApplication(app);
  sales().range("G8").setValue("ann");
  // Both hooks point at members of this fixture, so TearDown must clear them before the fixture is
  // gone.
  app->setPrintService(&printer);
  sales::setNotePause(&pause);
  // call() takes Variant pointers, so even a constant argument needs its own local Variant.
  Variant pth = Pth;
  call("zucl", {&pth});
}

void SalesFixture::TearDown() {
  // Unhooked in the reverse order of SetUp, and before the base TearDown closes the application.
  sales::setNotePause(nullptr);
  app->setPrintService(nullptr);
  ShopFixture::TearDown();
}

void SalesFixture::addProduct(const std::string& code, const std::string& name, double price, double stock,
                              const std::string& unit) {
  auto rs = ado::Recordset::create();
  rs->open("SELECT * FROM 进货", store(), 1, 3, 1);
  rs->addNew();
  rs->setValue("编码", code);
  rs->setValue("名称", name);
  rs->setValue("单位", unit);
  rs->setValue("出价/元", price);
  rs->setValue("数量", stock);
  rs->setValue("时间", Variant::date(46360));
  rs->update();
  rs->close();
}

void SalesFixture::storeReceipt(std::int32_t number, const std::vector<Line>& lines, const std::string& operatorCode) {
  auto rs = ado::Recordset::create();
  rs->open("SELECT * FROM 出货", store(), 1, 3, 1);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    rs->addNew();
    // A line with an empty code gets only the time, receipt number and operator, which gives a
    // blank line in the receipt.
    if (!lines[i].code.empty()) {
      rs->setValue("编码", lines[i].code);
      rs->setValue("名称", "品" + lines[i].code);
      rs->setValue("单价", lines[i].price);
      rs->setValue("数量", lines[i].quantity);
      // The amount is stored already multiplied, for example 3.5 × 2 = 7.
      rs->setValue("金额", lines[i].price * lines[i].quantity);
    }
    rs->setValue("时间", Variant::date(46368.25));
    rs->setValue("单号", number);
    rs->setValue("操作员", operatorCode);
    // Only the last record of a receipt carries the receipt's figures; the earlier lines leave
    // those fields unset.
    if (i + 1 == lines.size()) {
      rs->setValue("合计", 99);
      rs->setValue("应收", 19);
      rs->setValue("实收", 20);
      rs->setValue("整单折扣", 9.5);
      rs->setValue("会员卡号", 1001);
      rs->setValue("备注", "找零1元");
    }
    rs->update();
  }
  rs->close();
}

std::string SalesFixture::type(const std::string& address, const Variant& value) {
  put(address, value);
  // The address is normalised by the range before xsbh sees it, so "C12" is passed on as "$C$12".
  return changed(sales().range(address).address());
}

std::string SalesFixture::changed(const std::string& dz) {
  Variant where = dz, pth = Pth;
  // `where` is passed by pointer so that xsbh can rewrite it; the text returned is its value after
  // the call.
  Variant result = call("xsbh", {&where, &pth});
  EXPECT_EQ(result.type(), VarType::Integer);
  EXPECT_EQ(result.toLong(), 0);
  return where.toText();
}

void SalesFixture::checkout() {
  Variant pth = Pth;
  call("cs", {&pth});
}

void SalesFixture::reset() {
  Variant pth = Pth;
  call("qk", {&pth});
}

std::vector<std::string> SalesFixture::shownTexts() const {
  std::vector<std::string> texts;
  for (const auto& box : messages.shown) texts.push_back(box.text);
  return texts;
}

std::vector<SalesFixture::SaleRecord> SalesFixture::saleRecords(const std::string& where) {
  // `where` is pasted in as raw SQL, for example "WHERE 单号 = 1"; an empty string selects every
  // row.
  auto rs = store()->execute("SELECT * FROM 出货 " + where + " ORDER BY 序号");
  std::vector<SaleRecord> records;
  for (; !rs->eof(); rs->moveNext()) {
    SaleRecord record;
    // Fields are kept by position in the order the query returns them, so callers index them, for
    // example fields[1] for the code.
    for (int i = 0; i < rs->fieldCount(); ++i) record.fields.push_back(rs->value(i));
    records.push_back(std::move(record));
  }
  return records;
}

}  // namespace till::tillkit::testing
