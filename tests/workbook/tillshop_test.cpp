// tillshop new: the shop folder it makes, and how it refuses.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "library/core/store_schema.h"
#include "platform/ado/connection.h"
#include "platform/automation/automation_error.h"
#include "platform/ado/recordset.h"
#include "platform/security/password.h"
#include "platform/spreadsheet/application.h"
#include "tests/workbook/temp_folder.h"
#include "workbook/demo_data.h"
#include "workbook/macros.h"
#include "workbook/template.h"

namespace till::workbook {
namespace {

class TillshopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("TILL_REGISTRY", (folder / "registry").c_str(), 1);
    ::setenv("TILL_SETTINGS", (folder / "settings").c_str(), 1);
    ::unsetenv("TILL_DATABASE_PASSWORD");
  }
  void TearDown() override {
    ::unsetenv("TILL_REGISTRY");
    ::unsetenv("TILL_SETTINGS");
    ::unsetenv("TILL_DATABASE_PASSWORD");
  }

  // Runs tillshop with `arguments` and the variables of `environment` ("NAME=value "),
  // standard input from `input` (no terminal).
  int tillshop(const std::string& arguments, const std::string& input = "", const std::string& environment = "") {
    std::ofstream(folder / "in") << input;
    return run(std::string("TILLKIT_SO='") + TILLKIT_PATH + "' " + environment + "'" + TILLSHOP_PATH + "' " +
               arguments);
  }
  // Runs a shell command, standard input from the file "in" (empty unless
  // tillshop wrote it), output into "out" and "err".
  int run(const std::string& command) {
    if (!std::filesystem::exists(folder / "in")) std::ofstream(folder / "in") << "";
    int status = std::system((command + " <'" + (folder / "in") + "' >'" + (folder / "out") + "' 2>'" +
                              (folder / "err") + "'")
                                 .c_str());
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

  // The first field of the first row of `sql` on the store in `data` (the shop's by default).
  Variant scalar(const std::string& sql, const std::string& data = "") {
    auto connection = ado::Connection::create();
    connection->open(tillkit::connectionString(data.empty() ? dava() : data));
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

// Options go anywhere on the line; "--" ends them.
TEST_F(TillshopTest, OptionsGoAnywhere) {
  struct Case {
    const char* name;
    std::string arguments;
    std::string made;  // the shop folder made
  };
  const Case cases[] = {
      {"options first", "new --demo --admin-code A01 --admin-password pw '" + (folder / "first") + "'",
       folder / "first"},
      {"before the command", "--admin-code A01 new '" + (folder / "second") + "' --admin-password=pw", folder / "second"},
      {"a folder beginning with a dash", "new --admin-code=A01 --admin-password pw -- '" + (folder / "-third") + "'",
       folder / "-third"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tillshop(c.arguments), 0) << text("err");
    EXPECT_TRUE(std::filesystem::exists(c.made + "/Dava/shopdb.mdb"));
  }
  EXPECT_FALSE(std::filesystem::exists("--demo"));
  // --demo counted, before the folder as after it.
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM 会员资料", folder / "first/Dava").toLong(), kDemoMembers);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM 会员资料", folder / "second/Dava").toLong(), 0);
}

TEST_F(TillshopTest, WrongUseIsRefusedWithTheUsage) {
  const std::vector<std::string> wrongUses = {
      "", "new", "new '" + shop() + "' '" + shop() + "2'", "make '" + shop() + "'", "new '" + shop() + "' --admin-code",
        "new '" + shop() + "' --admin-code --demo --admin-password pw", "new '" + shop() + "' --colour red",
        "password '" + shop() + "' --demo", "password '" + shop() + "' --admin-password pw"};
  for (const std::string& arguments : wrongUses) {
    SCOPED_TRACE(arguments);
    EXPECT_EQ(tillshop(arguments), 2);
    EXPECT_NE(text("err").find("usage"), std::string::npos) << text("err");
  }
  EXPECT_FALSE(std::filesystem::exists(shop()));
}

TEST_F(TillshopTest, ARegistrationFailureSaysWhy) {
  std::ofstream(folder / "plain") << "a file, not a folder";
  ::setenv("TILL_REGISTRY", (folder / "plain/registry").c_str(), 1);
  EXPECT_EQ(tillshop("new '" + shop() + "' --admin-code A01 --admin-password pw"), 1);
  const std::string err = text("err");
  EXPECT_NE(err.find("cannot register the till's library: the class registry " + (folder / "plain/registry") +
                     " cannot be written"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("Not a directory"), std::string::npos) << err;
  EXPECT_NE(err.find("TILL_REGISTRY"), std::string::npos) << err;
  EXPECT_EQ(err.find("status"), std::string::npos) << err;
  EXPECT_FALSE(std::filesystem::exists(dava()));
}

// The present password is the setting the till uses; the new one comes from
// standard input, never from the command line, and is never printed.
TEST_F(TillshopTest, ChangesTheStorePassword) {
  ASSERT_EQ(tillshop("new '" + shop() + "' --admin-code A01 --admin-password pw"), 0) << text("err");
  ASSERT_EQ(tillshop("password '" + shop() + "'", "n3w-Pass\n"), 0) << text("err");
  const std::string out = text("out");
  EXPECT_NE(out.find("database_password = <new password>"), std::string::npos) << out;
  EXPECT_NE(out.find(folder / "settings"), std::string::npos) << out;
  EXPECT_NE(out.find("TILL_DATABASE_PASSWORD"), std::string::npos) << out;
  EXPECT_EQ(out.find("n3w-Pass"), std::string::npos) << out;

  // The till, with the setting unchanged, is refused; with it set, served.
  auto connection = ado::Connection::create();
  EXPECT_THROW(connection->open(tillkit::connectionString(dava())), AutomationError);
  ::setenv("TILL_DATABASE_PASSWORD", "n3w-Pass", 1);
  EXPECT_EQ(scalar("SELECT 代码 FROM 操作员 where 序号 = 2").toText(), "A01");
  ::unsetenv("TILL_DATABASE_PASSWORD");

  struct Case {
    const char* name;
    std::string environment, input;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"the setting no longer opens it", "", "other\n", 1, "give its present password as TILL_DATABASE_PASSWORD"},
      {"a new password with a semicolon", "TILL_DATABASE_PASSWORD=n3w-Pass ", "a;b\n", 1, "must not hold"},
      {"an empty new password", "TILL_DATABASE_PASSWORD=n3w-Pass ", "\n", 1, "must not be empty"},
      {"the present one given for this command", "TILL_DATABASE_PASSWORD=n3w-Pass ", "third\n", 0,
       "is set in this environment"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tillshop("password '" + shop() + "'", c.input, c.environment), c.status);
    const std::string said = text("out") + text("err");
    EXPECT_NE(said.find(c.said), std::string::npos) << said;
  }
  ::setenv("TILL_DATABASE_PASSWORD", "third", 1);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM 操作员").toLong(), 1);

  EXPECT_EQ(tillshop("password '" + (folder / "nowhere") + "'", "x\n"), 1);
  EXPECT_NE(text("err").find("there is no store"), std::string::npos) << text("err");
}

// A backup is the store as it was when taken, and a restore brings exactly
// that back; both check the counts and say them.
TEST_F(TillshopTest, BacksUpAndRestoresTheStore) {
  ASSERT_EQ(tillshop("new '" + shop() + "' --demo --admin-code A01 --admin-password pw"), 0) << text("err");
  auto sell = [&](int receipt, int lines) {
    auto connection = ado::Connection::create();
    connection->open(tillkit::connectionString(dava()));
    for (int line = 0; line < lines; ++line)
      connection->execute("INSERT INTO 出货 (编码, 数量, 单号) VALUES ('6901234000011', 1, " + std::to_string(receipt) +
                          ")");
    connection->close();
  };
  sell(1, 3);
  const double stockBefore = scalar("SELECT Sum(库存) FROM 数量库存").toDouble();
  std::filesystem::create_directory(folder / "monday");
  const std::string backup = (folder / "monday") + "/" + tillkit::kStoreFileName;
  ASSERT_EQ(tillshop("backup '" + shop() + "' '" + backup + "'"), 0) << text("err");
  EXPECT_NE(text("out").find("receipts 1, sale lines 3, purchase lines"), std::string::npos) << text("out");
  EXPECT_EQ(scalar("SELECT Count(*) FROM 出货", folder / "monday").toLong(), 3);  // the copy opens as a store

  sell(2, 2);
  ASSERT_EQ(scalar("SELECT Count(*) FROM 出货").toLong(), 5);
  ASSERT_EQ(tillshop("restore '" + shop() + "' '" + backup + "'"), 0) << text("err");
  EXPECT_NE(text("out").find("receipts 1, sale lines 3"), std::string::npos) << text("out");
  EXPECT_EQ(scalar("SELECT Count(*) FROM 出货").toLong(), 3);
  EXPECT_DOUBLE_EQ(scalar("SELECT Sum(库存) FROM 数量库存").toDouble(), stockBefore);

  std::ofstream(folder / "junk.mdb") << "not a store";
  std::filesystem::create_directories(folder / "server/Dava");
  std::ofstream(folder / "server/Dava/shopdb.uri") << "postgresql://till@127.0.0.1:1/shop\n";
  struct Case {
    const char* name;
    std::string arguments, environment;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"a backup over an existing file", "backup '" + shop() + "' '" + backup + "'", "", 1, "already exists"},
      {"no store to back up", "backup '" + (folder / "nowhere") + "' '" + (folder / "x.mdb") + "'", "", 1,
       "there is no store"},
      {"no backup file", "restore '" + shop() + "' '" + (folder / "none.mdb") + "'", "", 1, "no backup file"},
      {"not a store", "restore '" + shop() + "' '" + (folder / "junk.mdb") + "'", "", 1, "does not open"},
      {"a backup the till could not open", "restore '" + shop() + "' '" + backup + "'",
       "TILL_DATABASE_PASSWORD=other ", 1, "database_password"},
      {"no file named", "backup '" + shop() + "'", "", 2, "usage"},
      {"a store on a server that does not answer", "backup '" + (folder / "server") + "' '" + (folder / "y.mdb") + "'", "", 1,
       "does not open"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tillshop(c.arguments, "", c.environment), c.status);
    EXPECT_NE(text("err").find(c.said), std::string::npos) << text("err");
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "x.mdb"));
  EXPECT_EQ(scalar("SELECT Count(*) FROM 出货").toLong(), 3);  // no refused restore touched the store
}

// A new shop's first product, as the README tells it.
TEST_F(TillshopTest, AProductIsAddedWithTheScript) {
  ASSERT_EQ(tillshop("new '" + shop() + "' --admin-code A01 --admin-password pw"), 0) << text("err");
  const std::string script = std::string("'" TILLSCRIPT_PATH "' '" TILL_SOURCE_DIR "/scripts/add_product.lua' '") +
                             dava() + "' ";
  ASSERT_EQ(run(script + "6900000000001 矿泉水 瓶 2.5 24"), 0) << text("err");
  EXPECT_EQ(scalar("SELECT 名称 FROM 进货最后出价 WHERE 编码 = '6900000000001'").toText(), "矿泉水");
  EXPECT_DOUBLE_EQ(scalar("SELECT [出价/元] FROM 进货最后出价 WHERE 编码 = '6900000000001'").toDouble(), 2.5);
  EXPECT_DOUBLE_EQ(scalar("SELECT 库存 FROM 数量库存 WHERE 编码 = '6900000000001'").toDouble(), 24);
  EXPECT_EQ(run(script + "6900000000002 矿泉水"), 2);
  EXPECT_NE(text("err").find("usage"), std::string::npos) << text("err");
}

// A shop made before gets this build's macros, its sheets and cells kept.
TEST_F(TillshopTest, AShopMadeBeforeGetsTheNewMacros) {
  ASSERT_EQ(tillshop("new '" + shop() + "' --admin-code A01 --admin-password pw"), 0) << text("err");
  const std::string file = dava() + "/ZOrevaziz.xls";
  const std::string sales = macro::changeMacro("销售");
  {
    auto application = sheet::Application::create();
    auto book = application->openWorkbook(file, workbookPassword());
    book->setMacro(sales, "dy3.xsbh(dz, Pth)");
    book->worksheet("销售")->range("C12").setValue("kept");
    book->save();
    application->closeWorkbook(*book);
  }
  ASSERT_EQ(tillshop("macros '" + shop() + "'"), 0) << text("err");
  auto application = sheet::Application::create();
  auto book = application->openWorkbook(file, workbookPassword());
  for (const auto& m : macros()) EXPECT_EQ(book->macro(m.name), m.text) << m.name;
  EXPECT_EQ(book->worksheet("销售")->range("C12").value().toText(), "kept");
  application->closeWorkbook(*book);

  EXPECT_EQ(tillshop("macros '" + (folder / "nowhere") + "'"), 1);
  EXPECT_NE(text("err").find("there is no workbook"), std::string::npos) << text("err");
  EXPECT_EQ(tillshop("macros '" + shop() + "' --demo"), 2);
}

// The demo script removes a folder only when it made it.
TEST_F(TillshopTest, TheDemoScriptRefusesAFolderItDidNotMake) {
  std::filesystem::create_directories(folder / "work/mine");
  std::ofstream(folder / "work/mine/notes.txt") << "keep me";
  // A relative FOLDER is taken from where the script runs.
  EXPECT_EQ(run("cd '" + (folder / "work") + "' && bash '" TILL_SOURCE_DIR "/scripts/demo.sh' mine"), 2);
  EXPECT_NE(text("err").find(folder / "work/mine" + " is not empty and is not a demo shop"), std::string::npos)
      << text("err");
  EXPECT_TRUE(std::filesystem::exists(folder / "work/mine/notes.txt"));

  std::ofstream(folder / "work/file") << "x";
  EXPECT_EQ(run("cd '" + (folder / "work") + "' && bash '" TILL_SOURCE_DIR "/scripts/demo.sh' file"), 2);
  EXPECT_NE(text("err").find("is not a folder"), std::string::npos) << text("err");
}

}  // namespace
}  // namespace till::workbook
