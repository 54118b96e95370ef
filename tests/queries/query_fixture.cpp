/*
 * Shared helpers for the query tests. SetUp replaces the shop's workbook with one built from the
 * template under the same file name, registers the application and calls zucl. The add helpers
 * write rows straight into the store through recordsets, so queries see them without the workbook.
 * statementOf builds a page's statement from its page-query settings, while JLsql runs the real
 * macro by name. The two stock readers give the 数量库存 view and a figure recomputed from the
 * remaining lines, so a test can compare them.
 */
#include "tests/queries/query_fixture.h"

#include "library/queries/page_queries.h"
#include "library/queries/query_statement.h"
#include "platform/ado/recordset.h"
#include "platform/spreadsheet/by_name.h"
#include "workbook/template.h"

namespace till::tillkit::testing {

namespace {
constexpr double kDecember2026 = 46357;  // 2026-12-01
constexpr int kMarked = 3;
}  // namespace

// Example: decemberDay(3, 9) = 46357 + 2 + 9/24 = 46359.375, where the fraction of a day carries
// the hour.
double decemberDay(int d, double hours) { return kDecember2026 + (d - 1) + hours / 24; }

void QueryFixture::SetUp() {
  ShopFixture::SetUp();
  const std::string file = book->fullName();
  app->closeWorkbook(*book);
  // The workbook is closed before it is rebuilt, so the template version takes over the same file
  // name.
  book = workbook::buildWorkbook(*app, file);
  // Registered before zucl runs, so by-name lookups can reach this application.
  sheet::registerRunningApplication(app);
  Variant pth = Pth;
  call("zucl", {&pth});
}

void QueryFixture::addSale(const std::string& code, const std::string& name, double quantity, double price,
                           std::int32_t receipt, double day, const std::string& operatorCode, const std::string& note) {
  auto rs = ado::Recordset::create();
  rs->open("SELECT * FROM 出货", store(), 1, 3, 1);
  rs->addNew();
  if (!code.empty()) rs->setValue("编码", code);
  rs->setValue("名称", name);
  if (quantity != 0) rs->setValue("数量", quantity);
  rs->setValue("单价", price);
  // 金额 is always written as price times quantity, even when 数量 itself is left Null for a quantity
  // of 0.
  rs->setValue("金额", price * quantity);
  rs->setValue("单号", receipt);
  rs->setValue("时间", Variant::date(day));
  rs->setValue("操作员", operatorCode);
  if (!note.empty()) rs->setValue("说明", note);
  rs->update();
  rs->close();
}

void QueryFixture::addPurchase(const std::string& code, const std::string& name, double quantity, double price,
                               double day) {
  auto rs = ado::Recordset::create();
  rs->open("SELECT * FROM 进货", store(), 1, 3, 1);
  rs->addNew();
  rs->setValue("编码", code);
  rs->setValue("名称", name);
  rs->setValue("数量", quantity);
  rs->setValue("出价/元", price);
  rs->setValue("时间", Variant::date(day));
  rs->update();
  rs->close();
}

void QueryFixture::addMember(std::int32_t card, const std::string& name, double day) {
  auto rs = ado::Recordset::create();
  rs->open("SELECT * FROM 会员资料", store(), 1, 3, 1);
  rs->addNew();
  rs->setValue("卡号", card);
  rs->setValue("姓名", name);
  rs->setValue("日期", Variant::date(day));
  rs->update();
  rs->close();
}

void QueryFixture::mark(const char* sheet, std::initializer_list<const char*> cells) {
  for (const char* cell : cells) ws(sheet).range(cell).setInteriorColorIndex(kMarked);
}

std::string QueryFixture::statementOf(const char* sheet) {
  const queries::PageQuery* q = queries::pageQuery(sheet);
  if (!q) throw std::logic_error("not a query page");
  // PageQuery holds its column lists as 16-bit integers, while ColumnKinds takes vectors of long,
  // so each list is widened.
  const auto longs = [](const std::vector<std::int16_t>& v) { return std::vector<long>(v.begin(), v.end()); };
  const queries::ColumnKinds kinds{longs(q->numeric), longs(q->text), longs(q->date)};
  return queries::buildQueryStatement(ws(sheet), q->criteria, kinds, q->source, sheet).text;
}

std::int32_t QueryFixture::JLsql(const char* sheet) {
  Variant pth = Pth, gzb = sheet;
  Variant result = call("JLsql", {&pth, &gzb});
  EXPECT_EQ(result.type(), VarType::Long);
  return result.toLong();
}

std::vector<Variant> QueryFixture::column(const char* sheet, int col) {
  std::vector<Variant> values;
  // Row 8 is the first data row under the row-7 titles; a gap in the column ends the list early.
  for (int row = 8;; ++row) {
    Variant v = ws(sheet).cells(row, col).value();
    if (v.isEmpty()) return values;
    values.push_back(v);
  }
}

std::vector<std::string> QueryFixture::shownTexts() const {
  std::vector<std::string> texts;
  for (const auto& box : messages.shown) texts.push_back(box.text);
  return texts;
}

bool QueryFixture::sharedConnectionClosed() {
  ObjectRef cnn = dy3->cnn();
  // cnn() is cast to an ado::Connection and closed is read as state 0.
  return std::dynamic_pointer_cast<ado::Connection>(cnn)->state() == 0;
}

namespace {
std::vector<std::pair<std::string, double>> pairs(const std::shared_ptr<ado::Recordset>& rs) {
  std::vector<std::pair<std::string, double>> out;
  for (; !rs->eof(); rs->moveNext()) out.emplace_back(rs->value(0).toText(), rs->value(1).toDouble());
  return out;
}
}  // namespace

std::vector<std::pair<std::string, double>> QueryFixture::stockOnHand() {
  return pairs(store()->execute("SELECT 编码, 库存 FROM 数量库存 ORDER BY 编码"));
}

std::vector<std::pair<std::string, double>> QueryFixture::stockFromLines() {
  // For each code, its summed purchases minus its summed sales, with COALESCE giving 0 sales to
  // codes never sold. Codes without purchases do not appear. Example: P1 with purchases 10 + 5.5
  // and a sale of 3 gives 12.5.
  return pairs(store()->execute(
      "SELECT p.编码, p.q - (SELECT COALESCE(SUM(s.数量), 0) FROM 出货 AS s WHERE s.编码 = p.编码) FROM "
      "(SELECT 编码, SUM(数量) AS q FROM 进货 GROUP BY 编码) AS p ORDER BY p.编码"));
}

}  // namespace till::tillkit::testing
