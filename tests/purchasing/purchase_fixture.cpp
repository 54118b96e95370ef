/*
 * Runs the purchase sheet's library members the way the macros call them, and seeds or reads the
 * store's 进货 table for the tests. SetUp must run before any helper: it rebuilds the shop's
 * workbook from the template under the same file name, registers the application, then calls zucl
 * with Pth. The member wrappers pack each argument into a Variant, add Pth where the member takes
 * it, and call the member by name; type pairs a written value with the change call. addPurchase
 * returns the new 序号, which savedLine looks up again.
 */
#include "tests/purchasing/purchase_fixture.h"

#include "platform/ado/recordset.h"
#include "platform/spreadsheet/by_name.h"
#include "workbook/template.h"

namespace till::tillkit::testing {

void PurchaseFixture::SetUp() {
  ShopFixture::SetUp();
  const std::string file = book->fullName();
  // The old workbook is closed first, so the one built next can take its file name.
  app->closeWorkbook(*book);
  book = workbook::buildWorkbook(*app, file);
  sheet::registerRunningApplication(app);
  Variant pth = Pth;
  call("zucl", {&pth});
}

void PurchaseFixture::type(const std::string& address, const Variant& value) {
  put(address, value);
  changed(purchases().range(address).address());
}

void PurchaseFixture::changed(const std::string& dz) {
  Variant where = dz, pth = Pth;
  call("JKWsheet_C", {&where, &pth});
}

void PurchaseFixture::setAmending(bool amending) {
  purchases().control("CommandButton1").caption = amending ? "保存修改" : "保存";
}

bool PurchaseFixture::zl(std::int32_t Jicount) {
  Variant pth = Pth, count = Jicount;
  return call("zl", {&pth, &count}).toBool();
}

bool PurchaseFixture::cfs(std::int32_t e, std::int16_t ls) {
  Variant last = e, column = ls, pth = Pth;
  return call("cfs", {&last, &column, &pth}).toBool();
}

void PurchaseFixture::bzqbj() {
  Variant pth = Pth;
  call("bzqbj", {&pth});
}

void PurchaseFixture::JKxgsj(std::int32_t Jicount) {
  Variant pth = Pth, count = Jicount;
  call("JKxgsj", {&pth, &count});
}

std::int32_t PurchaseFixture::addPurchase(const Purchase& p) {
  auto rs = ado::Recordset::create();
  rs->open("SELECT * FROM 进货", store(), 1, 3, 1);
  rs->addNew();
  rs->setValue("编码", p.code);
  rs->setValue("名称", p.name);
  rs->setValue("单位", p.unit);
  rs->setValue("进价", p.cost);
  rs->setValue("数量", p.quantity);
  rs->setValue("出价/元", p.price);
  if (p.packUnit) rs->setValue("批单位", *p.packUnit);
  if (p.packPrice) rs->setValue("批单价", *p.packPrice);
  if (p.perPack) rs->setValue("零数量/批单位", *p.perPack);
  rs->setValue("供应商", p.supplier);
  rs->setValue("时间", Variant::date(p.time));
  rs->setValue("批号", p.batch);
  if (!p.remarks.empty()) rs->setValue("备注", p.remarks);
  rs->update();
  // 序号 is read only after update, once the store has filled it in for the new row.
  const std::int32_t serial = rs->value("序号").toLong();
  rs->close();
  return serial;
}

std::optional<std::vector<Variant>> PurchaseFixture::savedLine(std::int32_t serial) {
  auto rs = store()->execute("SELECT * FROM 进货 WHERE 序号 = " + std::to_string(serial));
  // A 序号 with no row gives no value rather than an empty list.
  if (rs->eof()) return std::nullopt;
  std::vector<Variant> fields;
  for (int i = 0; i < rs->fieldCount(); ++i) fields.push_back(rs->value(i));
  return fields;
}

long PurchaseFixture::savedLineCount() { return store()->execute("SELECT COUNT(*) FROM 进货")->value(0).toLong(); }

std::vector<std::string> PurchaseFixture::shownTexts() const {
  std::vector<std::string> texts;
  for (const auto& box : messages.shown) texts.push_back(box.text);
  return texts;
}

}  // namespace till::tillkit::testing
