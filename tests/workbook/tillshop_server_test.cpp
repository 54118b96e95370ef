// tillshop pg: shops whose store is on a PostgreSQL server (a temporary
// cluster of the test's own: tests/support/store_engine.h).
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "library/core/store_schema.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/security/password.h"
#include "tests/support/store_engine.h"
#include "tests/workbook/temp_folder.h"
#include "workbook/demo_data.h"

namespace till::workbook {
namespace {

class TillshopServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TILL_REGISTRY", (folder / "registry").c_str(), 1);
    ::setenv("TILL_SETTINGS", (folder / "settings").c_str(), 1);
    auto* cluster = ::till::testing::TempCluster::instance();
    if (cluster) uri = cluster->newDatabase();
    TILL_REQUIRE_STORE(uri);
  }
  void TearDown() override {
    ::unsetenv("TILL_REGISTRY");
    ::unsetenv("TILL_SETTINGS");
  }

  int tillshop(const std::string& arguments) {
    const std::string command = std::string("TILLKIT_SO='") + TILLKIT_PATH + "' '" + TILLSHOP_PATH + "' " + arguments +
                                " </dev/null >'" + (folder / "out") + "' 2>'" + (folder / "err") + "'";
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string text(const std::string& file) {
    std::ifstream in(folder / file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string dava(const std::string& shop) { return (folder.path() / shop / "Dava").string(); }

  Variant scalar(const std::string& sql, const std::string& data) {
    auto connection = ado::Connection::create();
    connection->open(tillkit::connectionString(data));
    auto rs = connection->execute(sql);
    Variant v = rs->eof() ? Variant() : rs->value(0);
    connection->close();
    return v;
  }

  test::TempFolder folder;
  std::string uri;
};

TEST_F(TillshopServerTest, MakesADemoShopOnTheServer) {
  ASSERT_EQ(tillshop("pg new '" + (folder / "shop") + "' '" + uri + "' --demo --admin-code A01 --admin-password pw"),
            0)
      << text("err");
  EXPECT_FALSE(std::filesystem::exists(dava("shop") + "/shopdb.mdb"));
  EXPECT_EQ(tillkit::storeDataSource(dava("shop")), uri);
  EXPECT_EQ(scalar("SELECT 代码 FROM 操作员 where 序号 = 2", dava("shop")).toText(), "A01");
  EXPECT_TRUE(security::verifyPassword(scalar("SELECT 密码 FROM 操作员 where 序号 = 2", dava("shop")).toText(), "pw"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM 数量库存 WHERE 库存 > 0", dava("shop")).toLong(), kDemoProducts);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM 会员资料", dava("shop")).toLong(), kDemoMembers);
  // The server refuses a clear password, whoever writes it.
  auto connection = ado::Connection::create();
  connection->open(tillkit::connectionString(dava("shop")));
  EXPECT_THROW(connection->execute("UPDATE 操作员 SET 密码 = 'clear' WHERE 序号 = 2"), AutomationError);
  connection->close();
}

TEST_F(TillshopServerTest, CopiesAShopsStoreFileWithItsCountsAndStock) {
  ASSERT_EQ(tillshop("new '" + (folder / "shop") + "' --demo --admin-code A01 --admin-password pw"), 0)
      << text("err");
  const std::string file = dava("shop") + "/shopdb.mdb";
  const long purchases = scalar("SELECT COUNT(*) FROM 进货", dava("shop")).toLong();
  const double stock = scalar("SELECT SUM(库存) FROM 数量库存", dava("shop")).toDouble();
  ASSERT_EQ(tillshop("pg copy '" + (folder / "shop") + "' '" + uri + "'"), 0) << text("err");
  EXPECT_NE(text("out").find("进货: " + std::to_string(purchases) + " rows"), std::string::npos) << text("out");
  EXPECT_EQ(tillkit::storeDataSource(dava("shop")), uri);
  EXPECT_TRUE(std::filesystem::exists(file));  // the file stays as it was
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM 进货", dava("shop")).toLong(), purchases);
  EXPECT_DOUBLE_EQ(scalar("SELECT SUM(库存) FROM 数量库存", dava("shop")).toDouble(), stock);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM 操作员", dava("shop")).toLong(), 1);

  // A sale on the server, then back to a file: the sale comes along, the old file is kept.
  auto connection = ado::Connection::create();
  connection->open(tillkit::connectionString(dava("shop")));
  connection->execute("INSERT INTO 出货 (编码, 数量, 单号) VALUES ('6901234000059', 1, 900)");
  connection->close();
  ASSERT_EQ(tillshop("pg back '" + (folder / "shop") + "'"), 0) << text("err");
  EXPECT_EQ(tillkit::storeDataSource(dava("shop")), dava("shop") + "\\shopdb.mdb");
  EXPECT_TRUE(std::filesystem::exists(file + ".before-server"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM 出货 WHERE 单号 = 900", dava("shop")).toLong(), 1);
  EXPECT_DOUBLE_EQ(scalar("SELECT SUM(库存) FROM 数量库存", dava("shop")).toDouble(), stock - 1);
  EXPECT_EQ(tillshop("pg back '" + (folder / "shop") + "'"), 1);  // not on a server any more
}

TEST_F(TillshopServerTest, RefusesAPasswordInTheUriAndASecondCopy) {
  const std::string withPassword = "postgresql://till:secret@127.0.0.1:1/x";
  EXPECT_EQ(tillshop("pg new '" + (folder / "a") + "' '" + withPassword + "' --admin-code A --admin-password p"),
            1);
  EXPECT_NE(text("err").find("password must not stand in the URI"), std::string::npos) << text("err");
  ASSERT_EQ(tillshop("pg new '" + (folder / "b") + "' '" + uri + "' --admin-code A --admin-password p"), 0)
      << text("err");
  // The database now holds a store: a second one is refused.
  EXPECT_EQ(tillshop("pg new '" + (folder / "c") + "' '" + uri + "' --admin-code A --admin-password p"), 1);
  EXPECT_NE(text("err").find("already exists"), std::string::npos) << text("err");
}

}  // namespace
}  // namespace till::workbook
