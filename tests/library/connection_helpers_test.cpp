/*
 * Exercises the A_Open, A_Close and AP members of dy3 on the shop fixture's store, calling them by
 * name and reading the shared connection and recordset back through dy3's cnn and rs. A_Open opens
 * that pair from a query on the store under Pth. A_Close closes the same pair, after which cnn and
 * rs read back as new, unopened objects. Each test that opens the pair closes it before it ends.
 */
#include "tests/support/test_support.h"
#include "platform/ado/ado_constants.h"
#include "platform/ado/recordset.h"
#include "tests/library/shop_fixture.h"

namespace till::tillkit::testing {
namespace {

using till::testing::errorOf;

using ConnectionHelpers = ShopFixture;

// Yields null when the Variant holds no connection, which the ASSERT_TRUE checks rely on.
std::shared_ptr<ado::Connection> asConnection(const Variant& v) {
  return std::dynamic_pointer_cast<ado::Connection>(v.object());
}
std::shared_ptr<ado::Recordset> asRecordset(const Variant& v) {
  return std::dynamic_pointer_cast<ado::Recordset>(v.object());
}

TEST_F(ConnectionHelpers, OpenThenCloseLeavesTheSharedPairEmpty) {
  // The fixture's store holds one operator, "boss" at 序号 2, so this query gives exactly one row.
  Variant sql = "SELECT 代码 FROM 操作员 where 序号 = 2", pth = Pth;
  call("A_Open", {&sql, &pth});
  auto cnn = asConnection(dy3->get("cnn"));
  auto rs = asRecordset(dy3->get("rs"));
  ASSERT_TRUE(cnn && rs);
  EXPECT_TRUE(cnn->isOpen());
  EXPECT_EQ(rs->recordCount(), 1);
  EXPECT_EQ(rs->value("代码").toText(), "boss");
  call("A_Close", {});
  // cnn still points to the object read before A_Close, so this shows that A_Close closed that
  // object rather than swapping it.
  EXPECT_FALSE(cnn->isOpen());
  // Read again, both are new objects that were never opened.
  auto fresh = asConnection(dy3->get("cnn"));
  EXPECT_NE(fresh, cnn);
  EXPECT_FALSE(fresh->isOpen());
  EXPECT_NE(asRecordset(dy3->get("rs")), rs);
}

TEST_F(ConnectionHelpers, SecondOpenWithoutCloseFailsAndKeepsTheFirstRecordset) {
  Variant sql = "SELECT 代码 FROM 操作员", other = "SELECT * FROM 出货", pth = Pth;
  call("A_Open", {&sql, &pth});
  auto first = asRecordset(dy3->get("rs"));
  // The refused second open must leave rs as the first recordset, still on its first row.
  EXPECT_EQ(errorOf([&] { call("A_Open", {&other, &pth}); }), err::kObjectAlreadyOpen);
  EXPECT_EQ(asRecordset(dy3->get("rs")), first);
  EXPECT_EQ(first->value(0).toText(), "boss");
  call("A_Close", {});
}

TEST_F(ConnectionHelpers, CloseAsTheFirstCallFailsAndLeavesAClosedConnection) {
  EXPECT_EQ(errorOf([&] { call("A_Close", {}); }), err::kObjectClosed);
  auto cnn = asConnection(dy3->get("cnn"));
  ASSERT_TRUE(cnn);
  EXPECT_FALSE(cnn->isOpen());
}

TEST_F(ConnectionHelpers, QueryOnAMissingTableFailsWithTheConnectionLeftOpen) {
  Variant sql = "SELECT * FROM 没有此表", pth = Pth;
  // The connection opens before the query fails, so A_Close is still needed afterwards.
  int error = errorOf([&] { call("A_Open", {&sql, &pth}); });
  EXPECT_NE(error, 0);
  EXPECT_TRUE(asConnection(dy3->get("cnn"))->isOpen());
  EXPECT_FALSE(asRecordset(dy3->get("rs"))->isOpen());
  call("A_Close", {});
}

TEST_F(ConnectionHelpers, OpenFailsForAMissingStoreOrAWrongPassword) {
  Variant sql = "SELECT * FROM 操作员", pth = Pth, elsewhere = (folder / "nowhere").string();
  EXPECT_NE(errorOf([&] { call("A_Open", {&sql, &elsewhere}); }), 0);
  EXPECT_FALSE(asConnection(dy3->get("cnn"))->isOpen());
  ::setenv("TILL_DATABASE_PASSWORD", "not the password", 1);
  int wrongPassword = errorOf([&] { call("A_Open", {&sql, &pth}); });
  ::unsetenv("TILL_DATABASE_PASSWORD");
  EXPECT_NE(wrongPassword, 0);
  EXPECT_FALSE(asConnection(dy3->get("cnn"))->isOpen());
  call("A_Open", {&sql, &pth});  // the right password still opens it
  call("A_Close", {});
}

TEST_F(ConnectionHelpers, APReturnsAnOpenConnectionTheCallerOwns) {
  Variant pth = Pth;
  auto c = asConnection(call("AP", {&pth}));
  ASSERT_TRUE(c);
  EXPECT_TRUE(c->isOpen());
  EXPECT_EQ(c->execute("SELECT COUNT(*) FROM 操作员")->value(0).toLong(), 1);
  // A count of one means that c is the only holder of the connection.
  EXPECT_EQ(c.use_count(), 1);  // the library keeps no reference
  c->close();
}

TEST_F(ConnectionHelpers, BackslashesInThePathAreSeparators) {
  Variant sql = "SELECT 代码 FROM 操作员", pth = Pth;
  // Turns every '/' of Pth into a backslash, so a path like "/tmp/shop" becomes "\tmp\shop".
  std::string windowsStyle = Pth;
  for (auto& ch : windowsStyle)
    if (ch == '/') ch = '\\';
  pth = windowsStyle;
  call("A_Open", {&sql, &pth});
  EXPECT_EQ(asRecordset(dy3->get("rs"))->value(0).toText(), "boss");
  call("A_Close", {});
}

}  // namespace
}  // namespace till::tillkit::testing
