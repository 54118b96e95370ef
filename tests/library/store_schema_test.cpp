/*
 * Tests the store that createStore builds, one per test suite in a temporary directory named by
 * the process id. Tests open it through ado connections built by connectionString and read it back
 * as text rows through rows(); query plans and the making of an old-format store go to SQLite
 * directly. Because the tests share that store, each test that counts lines empties 出货 and 进货
 * first, and the password test deletes the operator it added. The checks cover tables, views and
 * field positions, password hashing, view answers, stock kept in step with writes, indexed
 * lookups, case-blind codes, text sizes, and the upgrade of a version-0 store.
 */
#include "library/core/store_schema.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>

#include "platform/ado/catalog.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/native.h"
#include "platform/ado/recordset.h"
#include "platform/security/password.h"

namespace till::tillkit {
namespace {

class StoreSchemaTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::filesystem::temp_directory_path() / ("till-store-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // Made once for the whole suite, since every test reads the same store.
    createStore((dir_ / kStoreFileName).string(), {"boss", "s3cret"});
  }
  static void TearDownTestSuite() { std::filesystem::remove_all(dir_); }

  std::shared_ptr<ado::Connection> open() {
    auto c = ado::Connection::create();
    c->open(connectionString(dir_.string()));
    return c;
  }
  // Rows of a query as text, fields joined by "|".
  std::vector<std::string> rows(const std::string& sql) {
    auto c = open();
    auto rs = c->execute(sql);
    std::vector<std::string> out;
    while (!rs->eof()) {
      std::string line;
      for (int i = 0; i < rs->fieldCount(); ++i) {
        Variant v = rs->value(i);
        // A null field prints as "null", and fields join with "|", so a row of 'A1' and 11 reads
        // "A1|11".
        line += (i ? "|" : "") + (v.isNull() ? std::string("null") : v.toText());
      }
      out.push_back(line);
      rs->moveNext();
    }
    return out;
  }
  // EXPLAIN QUERY PLAN of a statement, straight from SQLite.
  std::string plan(const std::string& sql) {
    sqlite3* db = nullptr;
    // Opened read-only straight through SQLite, so the plan is SQLite's own plan for the SQL as
    // given.
    EXPECT_EQ(sqlite3_open_v2((dir_ / kStoreFileName).c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, ("EXPLAIN QUERY PLAN " + sql).c_str(), -1, &st, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    std::string out;
    while (sqlite3_step(st) == SQLITE_ROW) out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 3))) + "\n";
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }

  static std::filesystem::path dir_;
};
std::filesystem::path StoreSchemaTest::dir_;

TEST_F(StoreSchemaTest, TablesAndQueriesWithTheirFieldsInPosition) {
  struct Source {
    const char* name;
    int fields;
    std::vector<std::pair<int, const char*>> named;  // position -> name the system uses
  };
  // Each source gives its field count and the names expected at given positions; for example, 出货
  // has 19 fields, with 单号 at position 15.
  const Source sources[] = {
      {"出货", 19, {{0, "序号"}, {15, "单号"}, {18, "备注"}}},
      {"进货", 21, {{0, "序号"}, {1, "编码"}, {2, "名称"}, {3, "单位"}, {7, "出价/元"}, {8, "批单位"}, {9, "批单价"},
                    {11, "零数量/批单位"}, {12, "时间"}, {13, "供应商"}, {19, "批号"}}},
      {"操作员", 11, {{0, "序号"}, {1, "代码"}, {2, "密码"}}},
      {"登录记录", 4, {{0, "ID"}}},
      {"会员资料", 6, {{0, "序号"}, {1, "卡号"}}},
      {"出货全表", 20, {{0, "序号"}, {15, "时间"}, {16, "单号"}, {19, "备注"}}},
      {"进货全表", 23, {{0, "序号"}, {1, "编码"}}},
      {"进货最后出价", 11, {{0, "编码"}, {1, "名称"}, {2, "单位"}, {3, "出价/元"}}},
      {"数量库存", 2, {{0, "编码"}, {1, "库存"}}},
      {"收操", 7, {{0, "序号"}}},
      {"会员消费", 6, {{0, "序号"}}},
      {"商品销售情况", 13, {{0, "编码"}}},
  };
  auto c = open();
  for (const auto& s : sources) {
    SCOPED_TRACE(s.name);
    auto rs = c->execute(std::string("SELECT * FROM [") + s.name + "]");
    EXPECT_EQ(rs->fieldCount(), s.fields);
    for (auto [pos, name] : s.named) EXPECT_EQ(rs->fieldName(pos), name);
  }
  auto catalog = ado::Catalog::create();
  catalog->setActiveConnection(c);
  int tables = 0, views = 0;
  // Counts catalog entries by their type; an entry of any other type counts as neither.
  for (const auto& t : catalog->tables()) {
    tables += t.type == ado::kTableType;
    views += t.type == ado::kViewType;
  }
  EXPECT_EQ(tables, 5);
  EXPECT_EQ(views, 7);
}

TEST_F(StoreSchemaTest, FreshStoreHoldsOnlyTheAdministratorWithAHashedPassword) {
  auto c = open();
  auto rs = c->execute("SELECT 序号, 代码, 密码 FROM 操作员");
  ASSERT_EQ(rs->recordCount(), 1);
  EXPECT_EQ(rs->value(0).toLong(), kAdministratorSerial);
  EXPECT_EQ(rs->value(1).toText(), "boss");
  std::string stored = rs->value(2).toText();
  EXPECT_NE(stored, "s3cret");
  // The stored value differs from the clear text yet verifies against it.
  EXPECT_TRUE(security::verifyPassword(stored, "s3cret"));
}

TEST_F(StoreSchemaTest, ClearOperatorPasswordsAreHashedWhateverWritesThem) {
  auto c = open();
  // A clear password written by a plain INSERT, and below by a recordset update, must end up
  // hashed in both cases.
  c->execute("INSERT INTO 操作员 (代码, 密码) VALUES ('li', 'pw-insert')");
  auto rs = ado::Recordset::create();
  rs->open("SELECT * FROM 操作员 WHERE 代码 = 'li'", c, 1, 3, 1);
  std::string inserted = rs->value("密码").toText();
  EXPECT_TRUE(security::verifyPassword(inserted, "pw-insert")) << inserted;
  rs->setValue("密码", "pw-amended");
  rs->update();
  rs->close();
  std::string amended = c->execute("SELECT 密码 FROM 操作员 WHERE 代码 = 'li'")->value(0).toText();
  EXPECT_TRUE(security::verifyPassword(amended, "pw-amended")) << amended;
  // A hash written back unchanged stays that hash.
  c->execute("UPDATE 操作员 SET 密码 = '" + amended + "' WHERE 代码 = 'li'");
  EXPECT_EQ(c->execute("SELECT 密码 FROM 操作员 WHERE 代码 = 'li'")->value(0).toText(), amended);
  // Removes the added operator so the shared store again holds only the administrator, as the test
  // above expects.
  c->execute("DELETE FROM 操作员 WHERE 代码 = 'li'");
}

TEST_F(StoreSchemaTest, QueriesAnswerFromPurchasesAndSales) {
  auto c = open();
  c->execute("DELETE FROM 出货");
  c->execute("DELETE FROM 进货");
  // Three purchases and two sales follow; the second sale carries 应收 230 and 实收 250.
  c->execute("INSERT INTO 进货 (编码, 名称, 单位, 进价, 数量, [出价/元], 时间) VALUES ('A1', '大米', '袋', 40, 10, 50, #2026-12-01 9:00#)");
  c->execute("INSERT INTO 进货 (编码, 名称, 单位, 进价, 数量, [出价/元], 时间) VALUES ('A1', '大米', '袋', 42, 5, 55, #2026-12-10 9:00#)");
  c->execute("INSERT INTO 进货 (编码, 名称, 单位, 进价, 数量, [出价/元], 时间) VALUES ('B2', '酱油', '瓶', 8, 3, 10, #2026-12-02 9:00#)");
  c->execute("INSERT INTO 出货 (编码, 名称, 数量, 金额, 单号, 操作员, 时间) VALUES ('A1', '大米', 4, 220, 1, 'boss', #2026-12-11 10:00#)");
  c->execute("INSERT INTO 出货 (编码, 名称, 数量, 金额, 单号, 操作员, 时间, 应收, 实收) VALUES ('B2', '酱油', 1, 10, 1, 'boss', #2026-12-11 10:00#, 230, 250)");

  // A1 was bought 10 + 5 = 15 times and sold 4 times, leaving 11; B2 was bought 3 times and sold
  // once, leaving 2.
  EXPECT_EQ(rows("SELECT 编码, 库存 FROM 数量库存 ORDER BY 编码"), (std::vector<std::string>{"A1|11", "B2|2"}));
  // The later A1 purchase is priced 55, so the last price is 55 and not 50.
  EXPECT_EQ(rows("SELECT 名称,单位,[出价/元] FROM 进货最后出价 where  编码= \"A1\""),
            (std::vector<std::string>{"大米|袋|55"}));
  // The first sale has no 应收 or 实收 and gives null; the second gives 250 − 230 = 20.
  EXPECT_EQ(rows("SELECT 找零 FROM 出货全表 ORDER BY 序号"), (std::vector<std::string>{"null", "20"}));
  // 进货数量 is the quantity bought: 15 for A1 and 3 for B2.
  EXPECT_EQ(rows("SELECT 编码, 数量, 金额, 进货数量, 库存 FROM 商品销售情况 ORDER BY 编码"),
            (std::vector<std::string>{"A1|4|220|15|11", "B2|1|10|3|2"}));
  c->execute("INSERT INTO 登录记录 (代码, 登录时间) VALUES ('boss', #2026-12-11 8:00#)");
  // Both sales share 单号 1, and their 金额 add to 220 + 10 = 230.
  EXPECT_EQ(rows("SELECT 操作员, 营业额, 单数 FROM 收操"), (std::vector<std::string>{"boss|230|1"}));
}

// The stock follows every kind of write to the purchase and sale lines, and
// always equals purchases less sales counted afresh.
TEST_F(StoreSchemaTest, StockFollowsEveryWriteToPurchasesAndSales) {
  auto c = open();
  c->execute("DELETE FROM 出货");  // the suite shares one store: start from no lines
  c->execute("DELETE FROM 进货");
  // Recounts the stock from the lines themselves. ROUND to 6 places lets float sums compare: 0.1 +
  // 0.2 − 0.1 gives 0.2 and not 0.20000000000000004.
  const std::string counted =
      "SELECT p.编码, ROUND(SUM(p.数量) - COALESCE((SELECT SUM(s.数量) FROM 出货 AS s WHERE s.编码 = p.编码), 0), 6) "
      "FROM 进货 AS p WHERE p.编码 IS NOT NULL GROUP BY p.编码 ORDER BY 1";
  const std::string shown = "SELECT 编码, 库存 FROM 数量库存 ORDER BY 编码";
  struct Step {
    const char* write;
    std::vector<std::string> stock;
  } steps[] = {
      {"INSERT INTO 出货 (编码, 数量) VALUES ('A1', 2)", {}},  // sold before any purchase: not in stock yet
      {"INSERT INTO 进货 (编码, 数量) VALUES ('A1', 10)", {"A1|8"}},
      {"INSERT INTO 进货 (编码, 数量) VALUES ('B2', 0.1)", {"A1|8", "B2|0.1"}},
      {"INSERT INTO 出货 (编码, 数量) VALUES ('B2', 0.1)", {"A1|8", "B2|0"}},
      {"INSERT INTO 进货 (编码, 数量) VALUES ('B2', 0.2)", {"A1|8", "B2|0.2"}},
      {"UPDATE 出货 SET 数量 = 3 WHERE 编码 = 'A1'", {"A1|7", "B2|0.2"}},
      {"UPDATE 出货 SET 编码 = 'B2' WHERE 编码 = 'A1'", {"A1|10", "B2|-2.8"}},
      {"UPDATE 进货 SET 编码 = 'C3' WHERE 编码 = 'A1'", {"B2|-2.8", "C3|10"}},
      {"DELETE FROM 出货 WHERE 数量 = 3", {"B2|0.2", "C3|10"}},
      {"INSERT INTO 进货 (编码, 数量) VALUES (NULL, 5)", {"B2|0.2", "C3|10"}},
      {"DELETE FROM 进货 WHERE 编码 = 'B2'", {"C3|10"}},
      {"DELETE FROM 进货", {}},
  };
  // Traced: once its sale moves to B2, A1 ends at 10 − 0 = 10, and B2 at 0.1 + 0.2 − (0.1 + 3) =
  // −2.8. The purchase with a null code appears in neither list, and B2 drops out once its
  // purchases are deleted, though a sale of it remains.
  for (const auto& step : steps) {
    SCOPED_TRACE(step.write);
    c->execute(step.write);
    // The view and the recount must both equal the expected list after every step.
    EXPECT_EQ(rows(shown), step.stock);
    EXPECT_EQ(rows(counted), step.stock);
  }
}

TEST_F(StoreSchemaTest, ProductLookupsReadOnlyThatCodesRows) {
  // A scan of 出货 or 进货 in either plan would make every lookup cost the
  // whole history; each table must be reached through an index on the code.
  for (const char* lookup : {"SELECT 库存 FROM 数量库存 WHERE 编码 = 'A1'",
                             "SELECT 名称, 单位, \"出价/元\" FROM 进货最后出价 WHERE 编码 = 'A1'"}) {
    SCOPED_TRACE(lookup);
    // The plan is also checked for SCAN under p, s and q, names a table can carry in a plan when
    // the query aliases it; at least one step must use an index.
    std::string p = plan(lookup);
    // Setting TILL_SHOW_PLANS prints each plan so it can be read by eye.
    if (std::getenv("TILL_SHOW_PLANS")) std::printf("%s\n%s\n", lookup, p.c_str());
    EXPECT_EQ(p.find("SCAN 出货"), std::string::npos) << p;
    EXPECT_EQ(p.find("SCAN 进货"), std::string::npos) << p;
    EXPECT_EQ(p.find("SCAN p"), std::string::npos) << p;
    EXPECT_EQ(p.find("SCAN s"), std::string::npos) << p;
    EXPECT_EQ(p.find("SCAN q"), std::string::npos) << p;
    EXPECT_NE(p.find("USING"), std::string::npos) << p;
  }
}

// A code typed in another case is the same product: in the price lookup,
// the stock, and the sales report, one product whatever the case it was
// bought or sold under.
TEST_F(StoreSchemaTest, CodesCompareWithoutRegardToCase) {
  auto c = open();
  c->execute("DELETE FROM 出货");
  c->execute("DELETE FROM 进货");
  c->execute("INSERT INTO 进货 (编码, 名称, 单位, 数量, [出价/元], 时间) VALUES ('AB1', '苹果', '斤', 10, 6, #2026-12-01 9:00#)");
  c->execute("INSERT INTO 进货 (编码, 名称, 单位, 数量, [出价/元], 时间) VALUES ('ab1', '苹果', '斤', 5, 7, #2026-12-02 9:00#)");
  c->execute("INSERT INTO 出货 (编码, 名称, 数量, 金额, 单号) VALUES ('Ab1', '苹果', 2, 14, 1)");
  // AB1 and ab1 were bought 10 + 5 = 15 times; Ab1 and AB1 were sold 2 + 1 = 3 times. As one
  // product, that leaves a stock of 12 and a last price of 7.
  c->execute("INSERT INTO 出货 (编码, 名称, 数量, 金额, 单号) VALUES ('AB1', '苹果', 1, 7, 2)");
  struct Case {
    const char* query;
    std::vector<std::string> rows;
  } cases[] = {
      {"SELECT 名称,单位,[出价/元] FROM 进货最后出价 where  编码= \"ab1\"", {"苹果|斤|7"}},
      {"SELECT 库存 FROM 数量库存 where  编码= \"aB1\"", {"12"}},
      {"SELECT count(*) FROM 数量库存", {"1"}},
      {"SELECT 数量, 金额, 单数, 进货数量, 库存 FROM 商品销售情况 WHERE 编码 = 'ab1'", {"3|21|2|15|12"}},
      {"SELECT count(*) FROM 出货 WHERE 编码 IN ('ab1') AND 编码 LIKE 'AB%'", {"2"}},
      {"SELECT count(DISTINCT 编码) FROM 出货 WHERE 编码 > 'aa' AND 编码 < 'AC'", {"1"}},
  };
  // The sales report gives 金额 14 + 7 = 21 over two 单号, and the IN, LIKE and range tests each treat
  // the three spellings as one code.
  for (const auto& k : cases) EXPECT_EQ(rows(k.query), k.rows) << k.query;
}

TEST_F(StoreSchemaTest, TextLongerThanItsFieldIsRefused) {
  auto c = open();
  try {
    // The 100,000-character code must be refused with a description saying the field is too small,
    // and nothing longer than 50 characters may end up stored.
    c->execute("INSERT INTO 进货 (编码, 数量) VALUES ('" + std::string(100000, 'P') + "', 1)");
    ADD_FAILURE() << "a 100,000-character code was stored";
  } catch (const AutomationError& e) {
    EXPECT_NE(e.description().find("field is too small"), std::string::npos) << e.description();
  }
  EXPECT_EQ(rows("SELECT count(*) FROM 进货 WHERE length(编码) > 50"), (std::vector<std::string>{"0"}));
}

// A store made before text followed Jet's rules: the store of today with its
// text fields made case-sensitive and unsized again, at schema version 0.
// Made with SQLite alone, under a new file name, as another process left it.
std::filesystem::path makeOldStore(const std::filesystem::path& from, const std::string& name) {
  const auto path = from.parent_path() / name;
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open_v2(from.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // VACUUM INTO copies the suite's store to a new file and leaves the suite's store as it was.
  EXPECT_EQ(sqlite3_exec(db, ("VACUUM INTO '" + path.string() + "'").c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // Removing " COLLATE NOCASE" from the table definitions makes text compare case-sensitively; the
  // file is reopened after each schema edit so that the next step reads the edited schema.
  const char* downgrade =
      "PRAGMA writable_schema = ON;"
      "UPDATE sqlite_schema SET sql = replace(sql, ' COLLATE NOCASE', '') WHERE type = 'table';"
      "PRAGMA writable_schema = OFF;";
  EXPECT_EQ(sqlite3_exec(db, downgrade, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // Drops every "CONSTRAINT "till_size:x" CHECK (length("x") <= n)" the definitions hold.
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_schema WHERE type = 'table'", -1, &st, nullptr);
  std::vector<std::pair<std::string, std::string>> tables;
  while (sqlite3_step(st) == SQLITE_ROW) {
    std::string sql = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    for (auto at = sql.find(" CONSTRAINT \"till_size:"); at != std::string::npos; at = sql.find(" CONSTRAINT \"till_size:"))
      sql.erase(at, sql.find(')', sql.find(')', at) + 1) + 1 - at);
    // Definitions are gathered first and written back only after the reading statement is
    // finalised.
    tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), sql);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "PRAGMA writable_schema = ON", nullptr, nullptr, nullptr);
  for (const auto& [table, sql] : tables) {
    sqlite3_prepare_v2(db, "UPDATE sqlite_schema SET sql = ? WHERE name = ?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, sql.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, table.c_str(), -1, SQLITE_TRANSIENT);
    EXPECT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
  }
  sqlite3_exec(db, "PRAGMA writable_schema = OFF", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  // What such a store could hold: one product bought under two spellings, a
  // sale under a third, and a code longer than its field.
  const char* rows =
      "REINDEX; PRAGMA user_version = 0; DELETE FROM 出货; DELETE FROM 进货; DELETE FROM till_stock;"
      "INSERT INTO 进货 (编码, 名称, 数量, \"出价/元\", 时间) VALUES ('AB1', '苹果', 10, 6, '2026-12-01 09:00:00');"
      "INSERT INTO 进货 (编码, 名称, 数量, \"出价/元\", 时间) VALUES ('ab1', '苹果', 5, 7, '2026-12-02 09:00:00');"
      "INSERT INTO 出货 (编码, 数量) VALUES ('Ab1', 2);"
      "INSERT INTO 进货 (编码, 数量) VALUES ('" "OLDCODE-0123456789-0123456789-0123456789-0123456789-0123456789" "', 1);";
  EXPECT_EQ(sqlite3_exec(db, rows, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
  return path;
}

TEST_F(StoreSchemaTest, AStoreMadeBeforeIsUpgradedOnItsFirstOpen) {
  const auto old = makeOldStore(dir_ / kStoreFileName, "old.mdb");
  // makeOldStore reports through EXPECT, because a function that returns a value cannot use
  // ASSERT; this line stops the test if any of those checks failed.
  ASSERT_FALSE(HasFailure());
  auto c = ado::Connection::create();
  // The store is opened with a provider-style connection string that names the file and the
  // store's password.
  c->open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + old.string() + ";Jet OLEDB:Database password=" +
          ado::storePassword());
  const auto values = [&](const std::string& sql) {
    auto rs = c->execute(sql);
    std::vector<std::string> out;
    for (; !rs->eof(); rs->moveNext()) out.push_back(rs->value(0).toText());
    return out;
  };
  // The schema version reads 1 after the open, so the upgrade ran during the open.
  EXPECT_EQ(ado::nativeValue(*c, "PRAGMA user_version"), "1");
  // Case is ignored again: AB1 and ab1 were bought 10 + 5 = 15 times, less the Ab1 sale of 2,
  // which gives 13.
  EXPECT_EQ(values("SELECT 库存 FROM 数量库存 WHERE 编码 = 'ab1'"), std::vector<std::string>{"13"});
  EXPECT_EQ(values("SELECT count(*) FROM till_stock"), std::vector<std::string>{"2"});  // AB1 and the old long code
  EXPECT_EQ(values("SELECT [出价/元] FROM 进货最后出价 WHERE 编码 = 'aB1'"), std::vector<std::string>{"7"});
  // The upgrade leaves existing rows as they are, even one longer than its field.
  EXPECT_EQ(values("SELECT count(*) FROM 进货 WHERE length(编码) > 50"), std::vector<std::string>{"1"});  // kept
  c->execute("INSERT INTO 出货 (编码, 数量) VALUES ('ab1', 1)");
  // A sale of 1 under ab1 takes AB1's stock from 13 to 12.
  EXPECT_EQ(values("SELECT 库存 FROM 数量库存 WHERE 编码 = 'AB1'"), std::vector<std::string>{"12"});
  // Sizes apply again to new writes, so a 51-character code is refused.
  EXPECT_THROW(c->execute("INSERT INTO 出货 (编码, 数量) VALUES ('" + std::string(51, 'x') + "', 1)"), AutomationError);
}

}  // namespace
}  // namespace till::tillkit
