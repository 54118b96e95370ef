// tillshop new: the shop folder it makes, and how it refuses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "library/core/store_schema.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/security/password.h"
#include "platform/spreadsheet/application.h"
#include "tests/workbook/temp_folder.h"
#include "workbook/demo_data.h"
#include "workbook/template.h"

namespace till::workbook {
namespace {

class TillshopTest : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("TILL_REGISTRY", (folder / "registry").c_str(), 1); }
  void TearDown() override { ::unsetenv("TILL_REGISTRY"); }

  // Runs tillshop with `arguments`, standard input from /dev/null (no terminal).
  int tillshop(const std::string& arguments) {
    std::string command = std::string("TILLKIT_SO='") + TILLKIT_PATH + "' '" + TILLSHOP_PATH + "' " + arguments +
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
  std::string shop() { return folder / "shop"; }
  std::string dava() { return folder / "shop/Dava"; }

  // The first field of the first row of `sql` on the shop's store.
  Variant scalar(const std::string& sql) {
    auto connection = ado::Connection::create();
    connection->open(tillkit::connectionString(dava()));
    auto rs = ado::Recordset::create();
    rs->open(sql, connection, 1, 1, 1);
    Variant v = rs->eof() ? Variant() : rs->value(0);
    rs->close();
    connection->close();
    return v;
  }

  test::TempFolder folder;
};

TEST_F(TillshopTest, MakesADemoShop) {
  ASSERT_EQ(tillshop("new '" + shop() + "' --demo --admin-code 'A01' --admin-password 'p w'"), 0) << text("err");

  auto application = sheet::Application::create();
  auto book = application->openWorkbook(dava() + "/ZOrevaziz.xls", workbookPassword());
  EXPECT_EQ(book->worksheetCount(), 9);

  EXPECT_EQ(scalar("SELECT 代码 FROM 操作员 where 序号 = 2").toText(), "A01");
  EXPECT_TRUE(security::verifyPassword(scalar("SELECT 密码 FROM 操作员 where 序号 = 2").toText(), "p w"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM 操作员").toLong(), 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM 数量库存 WHERE 库存 > 0").toLong(), kDemoProducts);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM 会员资料").toLong(), kDemoMembers);
  // A product bought twice sells at its last price.
  EXPECT_DOUBLE_EQ(scalar("SELECT [出价/元] FROM 进货最后出价 WHERE 编码 = '6901234000059'").toDouble(), 3.0);
  // Some goods expire within the month of the last purchase, none has expired yet.
  double lastPurchase = 0, soonest = 1e9;
  auto connection = ado::Connection::create();
  connection->open(tillkit::connectionString(dava()));
  auto rs = ado::Recordset::create();
  rs->open("SELECT 时间, 到期日 FROM 进货", connection, 1, 1, 1);
  for (; !rs->eof(); rs->moveNext()) {
    lastPurchase = std::max(lastPurchase, rs->value(0).toDate().days);
    if (!rs->value(1).isNull()) soonest = std::min(soonest, rs->value(1).toDate().days);
  }
  rs->close();
  connection->close();
  EXPECT_GT(soonest, lastPurchase);
  EXPECT_LT(soonest, lastPurchase + 30);

  // The library was copied and registered from the shop folder.
  EXPECT_TRUE(std::filesystem::exists(dava() + "/tillkit.so"));
  EXPECT_NE(text("registry").find(dava() + "/tillkit.so"), std::string::npos) << text("registry");
}

TEST_F(TillshopTest, RefusesWithoutATerminalToAskOn) {
  struct Case {
    const char* name;
    std::string arguments;
  };
  const Case cases[] = {
      {"nothing given", ""},
      {"no password", " --admin-code A01"},
      {"no code", " --admin-password secret"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tillshop("new '" + shop() + "'" + c.arguments), 2);
    EXPECT_NE(text("err").find("terminal"), std::string::npos) << text("err");
    EXPECT_FALSE(std::filesystem::exists(dava()));
  }
}

TEST_F(TillshopTest, RefusesAFilledShopFolderAndWrongUse) {
  ASSERT_EQ(tillshop("new '" + shop() + "' --admin-code A01 --admin-password secret"), 0) << text("err");
  auto before = std::filesystem::last_write_time(dava() + "/shopdb.mdb");
  EXPECT_EQ(tillshop("new '" + shop() + "' --admin-code B02 --admin-password other"), 1);
  EXPECT_NE(text("err").find("not empty"), std::string::npos) << text("err");
  EXPECT_EQ(std::filesystem::last_write_time(dava() + "/shopdb.mdb"), before);
  EXPECT_EQ(scalar("SELECT 代码 FROM 操作员 where 序号 = 2").toText(), "A01");

  EXPECT_EQ(tillshop("make '" + shop() + "'"), 2);
  EXPECT_EQ(tillshop("new '" + shop() + "' --admin-code"), 2);
  EXPECT_EQ(tillshop("new '" + (folder / "empty") + "' --admin-code A01 --admin-password ''"), 1);
  EXPECT_FALSE(std::filesystem::exists(folder / "empty/Dava"));
}

}  // namespace
}  // namespace till::workbook
