// Native schema statements and the store's SQL functions: a trigger made
// through executeNative keeps operator passwords hashed.
#include <gtest/gtest.h>

#include "platform/ado/ado_errors.h"
#include "platform/ado/internal/store.h"
#include "platform/ado/native.h"
#include "platform/security/password.h"
#include "store_fixture.h"

namespace till::ado::testing {
namespace {

// What the store's schema does with 操作员.密码: any clear text written is hashed.
constexpr const char* kHashTriggers =
    "CREATE TRIGGER 操作员_密码_insert AFTER INSERT ON 操作员 WHEN NEW.密码 IS NOT NULL BEGIN "
    "UPDATE 操作员 SET 密码 = till_password_hash(NEW.密码) WHERE rowid = NEW.rowid; END;"
    "CREATE TRIGGER 操作员_密码_update AFTER UPDATE OF 密码 ON 操作员 WHEN NEW.密码 IS NOT NULL BEGIN "
    "UPDATE 操作员 SET 密码 = till_password_hash(NEW.密码) WHERE rowid = NEW.rowid; END;";

class NativeTest : public StoreFixture {
 protected:
  void SetUp() override {
    if (onServer()) GTEST_SKIP() << "native statements are SQLite's own text; the server's schema is the library's";
    StoreFixture::SetUp();
  }
  Variant storedPassword(const std::string& code) {
    auto rs = conn_->execute("select 密码 from 操作员 where 代码 = '" + code + "'");
    return rs->value(0);
  }
};

TEST_F(NativeTest, ATriggerMadeNativelyStoresOnlyHashes) {
  executeNative(*conn_, kHashTriggers);
  conn_->execute("INSERT INTO 操作员 (代码, 密码) VALUES ('cashier', '收银123')");
  std::string stored = storedPassword("cashier").toText();
  EXPECT_NE(stored, "收银123");
  EXPECT_TRUE(security::verifyPassword(stored, "收银123")) << stored;

  // A value already hashed is kept as it is, not hashed twice.
  std::string hash = security::hashPassword("早班");
  conn_->execute("INSERT INTO 操作员 (代码, 密码) VALUES ('early', '" + hash + "')");
  EXPECT_EQ(storedPassword("early").toText(), hash);

  // Null stays Null; a clear text written by a keyset update is hashed too.
  conn_->execute("INSERT INTO 操作员 (代码) VALUES ('nobody')");
  EXPECT_TRUE(storedPassword("nobody").isNull());
  auto rs = openKeyset("select 代码, 密码 from 操作员 where 代码 = 'nobody'");
  rs->setValue("密码", Variant("新密码"));
  rs->update();
  rs->close();
  EXPECT_TRUE(security::verifyPassword(storedPassword("nobody").toText(), "新密码"));
}

TEST_F(NativeTest, RefusedStatementsAndClosedConnectionsFail) {
  try {
    executeNative(*conn_, "CREATE TRIGGER broken AFTER INSERT ON 没有 BEGIN SELECT 1; END");
    ADD_FAILURE() << "made a trigger on a missing table";
  } catch (const AutomationError& e) {
    EXPECT_NE(e.description().find("没有"), std::string::npos) << e.description();
  }
  conn_->close();
  try {
    executeNative(*conn_, "SELECT 1");
    ADD_FAILURE() << "ran on a closed connection";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), err::kObjectClosed);
  }
}

// A table as stores made before text followed Jet's rules hold it: text
// compared byte by byte and no size enforced.
constexpr const char* kOldTable =
    "CREATE TABLE \"旧\" (\"序号\" INTEGER PRIMARY KEY AUTOINCREMENT, \"编码\" TEXT(5), \"备注\" MEMO TEXT, "
    "\"数量\" LONG INTEGER, CONSTRAINT pk UNIQUE (\"序号\"));"
    "CREATE INDEX \"旧$编码\" ON \"旧\" (\"编码\");"
    "CREATE VIEW \"旧表\" AS SELECT \"编码\", SUM(\"数量\") AS \"数量\" FROM \"旧\" GROUP BY \"编码\";"
    "INSERT INTO \"旧\" (\"编码\", \"备注\", \"数量\") VALUES ('ab1', 'x', 1), ('AB1', 'X', 2), ('toolong', '', 3);";

TEST_F(NativeTest, UpgradeGivesOldTextFieldsJetsRulesAndKeepsTheRows) {
  executeNative(*conn_, kOldTable);
  EXPECT_EQ(upgradeTextFields(*conn_), 1);  // the fixture's own tables are current
  EXPECT_EQ(nativeValue(*conn_, "SELECT sql FROM sqlite_schema WHERE name = '旧'"),
            "CREATE TABLE \"旧\" (\"序号\" INTEGER PRIMARY KEY AUTOINCREMENT, \"编码\" TEXT(5) COLLATE NOCASE CONSTRAINT "
            "\"till_size:编码\" CHECK (length(\"编码\") <= 5), \"备注\" MEMO TEXT COLLATE NOCASE, \"数量\" LONG INTEGER, "
            "CONSTRAINT pk UNIQUE (\"序号\"))");
  EXPECT_EQ(conn_->execute("SELECT count(*) FROM 旧 WHERE 编码 = 'Ab1'")->value(0).toLong(), 2);
  EXPECT_EQ(conn_->execute("SELECT 数量 FROM 旧表 WHERE 编码 = 'aB1'")->value(0).toLong(), 3);
  EXPECT_EQ(nativeValue(*conn_, "SELECT count(*) FROM 旧 WHERE 编码 = 'toolong'"), "1");  // kept as it was
  // The indexes agree with the new order; the one complaint is the text kept longer than its field.
  EXPECT_EQ(nativeValue(*conn_, "PRAGMA integrity_check"), "CHECK constraint failed in 旧");
  auto plan = conn_->handle().prepare("EXPLAIN QUERY PLAN SELECT 数量 FROM 旧 WHERE 编码 = 'x'");
  ASSERT_TRUE(plan.step());
  EXPECT_NE(std::get<std::string>(plan.column(3)).find("INDEX"), std::string::npos);
  plan.release();
  EXPECT_EQ(errorNumberOf([&] { conn_->execute("INSERT INTO 旧 (编码) VALUES ('123456')"); }), err::kProviderFieldTooSmall);
  EXPECT_EQ(upgradeTextFields(*conn_), 0);  // once is enough
}

TEST_F(NativeTest, AnUpgradeThatWouldMergeUniqueKeysChangesNothing) {
  executeNative(*conn_, kOldTable);
  executeNative(*conn_, "CREATE TABLE \"键\" (\"编码\" TEXT(5) PRIMARY KEY); INSERT INTO \"键\" VALUES ('k'), ('K')");
  EXPECT_EQ(errorNumberOf([&] { upgradeTextFields(*conn_); }), err::kProviderIntegrity);
  EXPECT_EQ(conn_->execute("SELECT count(*) FROM 旧 WHERE 编码 = 'ab1'")->value(0).toLong(), 1);  // still as before
  EXPECT_EQ(nativeValue(*conn_, "PRAGMA integrity_check"), "ok");
}

// The schema owner's upgrade runs once per store file and process, on its
// first open; when it fails, that open fails and the next one tries again.
TEST_F(NativeTest, TheRegisteredUpgradeRunsOnTheFirstOpenOfEachStore) {
  int runs = 0;
  bool fail = true;
  setStoreUpgrade([&](Connection& c) {
    ++runs;
    EXPECT_TRUE(c.isOpen());
    if (fail) throw AutomationError(err::kProviderFailed, kErrorSource, "upgrade refused");
  });
  const std::string path = (dir_ / "second.mdb").string();
  EXPECT_EQ(errorNumberOf([&] { Catalog::create()->createStore(connectionStringFor(path)); }), err::kProviderFailed);
  EXPECT_EQ(runs, 1);  // its first open, refused
  auto c = Connection::create();
  fail = false;
  c->open(connectionStringFor(path));  // tried again, passes
  c->close();
  c->open(connectionStringFor(path));  // done for this process
  EXPECT_EQ(runs, 2);
  setStoreUpgrade(nullptr);
}

}  // namespace
}  // namespace till::ado::testing
