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

// A backup on the server is the store as it was when taken; a restore brings
// exactly that back, and a damaged backup is refused before the store is touched.
TEST_F(TillshopServerTest, BacksUpAndRestoresTheStoreOnTheServer) {
  ASSERT_EQ(tillshop("pg new '" + (folder / "shop") + "' '" + uri + "' --demo --admin-code A01 --admin-password pw"),
            0)
      << text("err");
  const std::string data = dava("shop");
  auto sell = [&](int receipt, int lines) {
    auto connection = ado::Connection::create();
    connection->open(tillkit::connectionString(data));
    for (int line = 0; line < lines; ++line)
      connection->execute("INSERT INTO 出货 (编码, 数量, 单号) VALUES ('6901234000059', 1.5, " +
                          std::to_string(receipt) + ")");
    connection->close();
  };
  auto saleLines = [&] { return scalar("SELECT COUNT(*) FROM 出货", data).toLong(); };
  auto stock = [&] { return scalar("SELECT SUM(库存) FROM 数量库存", data).toDouble(); };
  sell(900, 2);
  const double stockAtBackup = stock();
  const long members = scalar("SELECT COUNT(*) FROM 会员资料", data).toLong();
  const std::string backup = folder / "monday.dump";
  ASSERT_EQ(tillshop("backup '" + (folder / "shop") + "' '" + backup + "'"), 0) << text("err");
  EXPECT_NE(text("out").find("receipts 1, sale lines 2"), std::string::npos) << text("out");
  EXPECT_NE(text("out").find("members " + std::to_string(members)), std::string::npos) << text("out");

  sell(901, 3);
  ASSERT_EQ(saleLines(), 5);
  ASSERT_EQ(tillshop("restore '" + (folder / "shop") + "' '" + backup + "'"), 0) << text("err");
  EXPECT_NE(text("out").find("receipts 1, sale lines 2"), std::string::npos) << text("out");
  EXPECT_EQ(saleLines(), 2);
  EXPECT_DOUBLE_EQ(stock(), stockAtBackup);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM 会员资料", data).toLong(), members);
  sell(902, 1);  // the restored store sells on: its stock totals follow its lines again
  EXPECT_DOUBLE_EQ(stock(), stockAtBackup - 1.5);

  const auto size = std::filesystem::file_size(backup);
  std::filesystem::copy_file(backup, folder / "cut.dump");
  std::filesystem::resize_file(folder / "cut.dump", size * 2 / 3);
  std::ofstream(folder / "junk.dump") << "not a backup";
  struct Case {
    const char* name;
    std::string arguments;
    const char* said;
  };
  const Case cases[] = {
      {"a cut backup", "restore '" + (folder / "shop") + "' '" + (folder / "cut.dump") + "'", "cannot be read whole"},
      {"not a backup", "restore '" + (folder / "shop") + "' '" + (folder / "junk.dump") + "'", "cannot be read whole"},
      {"a backup over an existing file", "backup '" + (folder / "shop") + "' '" + backup + "'", "already exists"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tillshop(c.arguments), 1);
    EXPECT_NE(text("err").find(c.said), std::string::npos) << text("err");
  }
  EXPECT_EQ(saleLines(), 3);  // no refused restore touched the store
  EXPECT_DOUBLE_EQ(stock(), stockAtBackup - 1.5);
  EXPECT_EQ(std::filesystem::file_size(backup), size);
}

}  // namespace
}  // namespace till::workbook
