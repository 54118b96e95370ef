// Native schema statements and the store's SQL functions: a trigger made
// through executeNative keeps operator passwords hashed.
#include <gtest/gtest.h>

#include "platform/ado/ado_errors.h"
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

}  // namespace
}  // namespace till::ado::testing
