/*
 * Builds a shop around the real template workbook and runs its start-up, so tests drive the
 * library as the sheets' events would. SetUp swaps ShopFixture's workbook for one built from the
 * template at the same path, then calls zucl with Pth. typeMember and typeOperator first write the
 * cell, then call hybh or CZsheet_Change by name with that cell's address and Pth, in the order a
 * change event would. The add helpers write records straight into the store through ADO
 * recordsets. rows, expectOnlyHashes and the login helpers read back or call library members by
 * name, so tests can check both sheet and store.
 */
#include "tests/members/entry_fixture.h"

#include "platform/ado/recordset.h"
#include "platform/security/password.h"
#include "platform/spreadsheet/address.h"
#include "platform/spreadsheet/by_name.h"
#include "tests/support/store_engine.h"
#include "workbook/template.h"

namespace till::tillkit::testing {

void EntryFixture::SetUp() {
  ShopFixture::SetUp();
  // The path is kept before closing, because the template workbook is rebuilt at that same path.
  const std::string file = book->fullName();
  app->closeWorkbook(*book);
  book = workbook::buildWorkbook(*app, file);
  // Done before zucl, so the start-up runs with this application registered.
  sheet::registerRunningApplication(app);
  Variant pth = Pth;
  call("zucl", {&pth});
}

void EntryFixture::typeMember(const std::string& address, const Variant& value, std::int32_t hicount) {
  members().range(address).setValue(value);
  // The range's address in its default form, unlike selectedCell's relative one, is passed as dz.
  Variant dz = members().range(address).address(), pth = Pth, count = hicount;
  call("hybh", {&dz, &pth, &count});
}

void EntryFixture::typeOperator(const std::string& address, const Variant& value) {
  operatorSheet().range(address).setValue(value);
  Variant dz = operatorSheet().range(address).address(), pth = Pth;
  call("CZsheet_Change", {&dz, &pth});
}

void EntryFixture::setAmending(sheet::Worksheet& sheet, bool amending) {
  // The mode is read from this button's caption. "保存修改" means amending and "保存" means entering.
  sheet.control("CommandButton2").caption = amending ? "保存修改" : "保存";
}

std::int32_t EntryFixture::addOperator(const std::string& code, const std::string& password,
                                       const std::vector<std::string>& flags) {
  auto rs = ado::Recordset::create();
  // Cursor type 1 and lock type 3 give a keyset cursor with optimistic locking, which AddNew and
  // Update need. Option 1 marks the source as SQL text.
  rs->open("SELECT * FROM 操作员", store(), 1, 3, 1);
  rs->addNew();
  rs->setValue("代码", code);
  // A store on a server takes hashes only (the library hashes before it writes).
  rs->setValue("密码", ::till::testing::testEngine() == ::till::testing::StoreEngine::kPostgres
                           ? Variant(security::hashPassword(password))
                           : Variant(password));
  // Flags fill the fields from position 3 onward in order. The first flag lands in field 3 and the
  // fifth in field 7.
  for (std::size_t i = 0; i < flags.size(); ++i) rs->setValue(int(3 + i), flags[i]);
  rs->update();
  // 序号 is read back after Update because the store assigns it.
  const std::int32_t serial = rs->value("序号").toLong();
  rs->close();
  return serial;
}

void EntryFixture::addMember(std::int32_t serial, std::int32_t card, const std::string& name, const Variant& note) {
  auto rs = ado::Recordset::create();
  rs->open("SELECT * FROM 会员资料", store(), 1, 3, 1);
  rs->addNew();
  rs->setValue("序号", serial);
  rs->setValue("卡号", card);
  rs->setValue("姓名", name);
  // Every member added here gets the same join date, 46300.
  rs->setValue("日期", Variant::date(46300));
  rs->setValue("备注", note);
  rs->update();
  rs->close();
}

void EntryFixture::addLogin(const std::string& code, double loginTime, const Variant& logoutTime) {
  auto rs = ado::Recordset::create();
  rs->open("SELECT * FROM 登录记录", store(), 1, 3, 1);
  rs->addNew();
  rs->setValue("代码", code);
  rs->setValue("登录时间", Variant::date(loginTime));
  rs->setValue("退出时间", logoutTime);
  rs->update();
  rs->close();
}

std::vector<std::vector<Variant>> EntryFixture::rows(const std::string& table, const std::string& key) {
  // table and key are pasted into the SQL text. Callers pass fixed table and column names.
  auto rs = store()->execute("SELECT * FROM " + table + " ORDER BY " + key);
  std::vector<std::vector<Variant>> all;
  for (; !rs->eof(); rs->moveNext()) {
    std::vector<Variant> fields;
    // Fields are taken by position in the table's column order. Tests then index them, for example
    // [1] for the code and [2] for the password of 操作员.
    for (int i = 0; i < rs->fieldCount(); ++i) fields.push_back(rs->value(i));
    all.push_back(std::move(fields));
  }
  return all;
}

void EntryFixture::expectOnlyHashes(const std::string& clear) {
  // Checks field 2, the password, of every operator: it must be a string, recognised as a hash,
  // and differ from the clear text.
  for (const auto& op : rows("操作员")) {
    SCOPED_TRACE(op[1].toText());
    ASSERT_TRUE(op[2].isString());
    EXPECT_TRUE(security::looksHashed(op[2].string())) << op[2].string();
    EXPECT_NE(op[2].string(), clear);
    // Also fails on a hash that merely contains the clear password somewhere inside it.
    EXPECT_EQ(op[2].string().find(clear), std::string::npos);
  }
}

std::int16_t EntryFixture::login(const std::string& code, const std::string& password) {
  Variant va1 = code, va2 = password, pth = Pth;
  // toInteger narrows the result to 16 bits, the type login returns.
  return call("czydl", {&va1, &va2, &pth}).toInteger();
}

bool EntryFixture::handOver(const std::string& password, const std::string& code) {
  Variant va1 = password, va2 = code, pth = Pth;
  return call("ghczy", {&va1, &va2, &pth}).toBool();
}

bool EntryFixture::checkPassword(const std::string& password, const std::string& code) {
  Variant va1 = password, va2 = code, pth = Pth;
  return call("gmm1", {&va1, &va2, &pth}).toBool();
}

void EntryFixture::logout() {
  Variant pth = Pth;
  call("tcdj", {&pth});
}

std::vector<std::string> EntryFixture::shownTexts() const {
  std::vector<std::string> texts;
  for (const auto& box : messages.shown) texts.push_back(box.text);
  return texts;
}

std::string EntryFixture::selectedCell(sheet::Worksheet& sheet) {
  const sheet::CellRef cell = sheet.activeCell();
  // Relative form without $ signs, so tests compare against plain text such as "B9".
  return sheet.cells(cell.row, cell.column).address(false, false);
}

}  // namespace till::tillkit::testing
