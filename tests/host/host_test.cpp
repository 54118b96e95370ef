// The spreadsheet application process: started by CreateObject from this
// test process, driven by name as the launcher and scripts drive it.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/automation/objects.h"
#include "platform/automation/remote.h"
#include "platform/settings/settings.h"
#include "platform/spreadsheet/application.h"
#include "tests/host/till_machine.h"
#include "tests/support/test_support.h"

namespace till {
namespace {

using testing::errorOf;
using testing::eventually;
using testing::processAlive;

constexpr const char* kTillCaption = "Vendalo收银机";
constexpr const char* kMilk = "6901234000011";  // a demo product
constexpr const char* kNoodles = "6901234000042";

class HostTest : public testing::TillMachine {
 protected:
  // A new application process with the shop's workbook opened as the launcher opens it.
  ObjectRef openTill(const std::string& shop) {
    ObjectRef app = CreateObject("Excel.Application");
    std::vector<Variant> args(5, Variant::missing());
    args[0] = Variant(workbookOf(shop));
    args[4] = Variant(settings::workbookPassword());
    app->get("Workbooks").object()->call("Open", std::move(args));
    return app;
  }
  static ObjectRef sheetOf(const ObjectRef& book, const char* name) {
    return book->get("Worksheets").object()->get("Item", {name}).object();
  }
  static Variant cell(const ObjectRef& sheet, const char* address) {
    return sheet->get("Range", {address}).object()->get("Value");
  }
  static void type(const ObjectRef& sheet, const char* address, Variant value) {
    sheet->get("Range", {address}).object()->put("Value", std::move(value));
  }
};

TEST_F(HostTest, CreateObjectStartsAProcessThatOpensTheTillAndRunsItsOpenMacro) {
  const std::string shop = makeShop("shop");
  ObjectRef app = openTill(shop);
  const pid_t host = serverProcessOf(app);
  ASSERT_GT(host, 0);
  EXPECT_NE(host, ::getpid());
  EXPECT_EQ(app->get("Caption").toText(), kTillCaption);
  EXPECT_EQ(app->get("Workbooks").object()->get("Count").toLong(), 1);
  app->put("Visible", true);
  EXPECT_TRUE(app->get("Visible").toBool());

  // Other callers reach the same process by class name and by the workbook's path.
  ObjectRef running = GetObject("", "Excel.Application");
  EXPECT_EQ(serverProcessOf(running), host);
  ObjectRef book = GetObject(workbookOf(shop));
  EXPECT_EQ(serverProcessOf(book), host);
  EXPECT_EQ(book->get("FullName").toText(), workbookOf(shop));
  EXPECT_EQ(book->get("Application").object(), app);
  // The open macro readied the first sale.
  EXPECT_EQ(cell(sheetOf(book, "销售"), "H10").toLong(), 1);
}

TEST_F(HostTest, EditsRunTheChangeMacrosAndRunPressesButtons) {
  const std::string shop = makeShop("shop");
  ObjectRef app = openTill(shop);
  ObjectRef sales = sheetOf(GetObject(workbookOf(shop)), "销售");
  type(sales, "C12", kMilk);
  EXPECT_EQ(cell(sales, "D12").toText(), "农夫山泉550ml");
  type(sales, "G12", 2);
  EXPECT_DOUBLE_EQ(cell(sales, "H12").toDouble(), 4.0);
  type(sales, "C13", kNoodles);
  type(sales, "F9", 60);
  EXPECT_DOUBLE_EQ(cell(sales, "H9").toDouble(), 52.5);
  app->call("Run", {"销售_CommandButton1_Click"});  // 结账
  EXPECT_EQ(cell(sales, "H10").toLong(), 2);
  EXPECT_TRUE(cell(sales, "C12").isEmpty());
  // A macro the workbook does not hold.
  EXPECT_EQ(errorOf([&] { app->call("Run", {"NoSuchMacro"}); }), err::kSpreadsheetOperationFailed);
}

TEST_F(HostTest, AWorkbookThatCannotBeOpenedLeavesNothingOpen) {
  const std::string shop = makeShop("shop");
  const std::string damaged = root_ + "/damaged.xls";
  std::ofstream(damaged) << "not a workbook";
  struct Case {
    std::string file, password;
  };
  const Case cases[] = {{workbookOf(shop), "wrong"}, {damaged, ""}, {root_ + "/missing.xls", ""}};
  ObjectRef app = CreateObject("Excel.Application");
  ObjectRef workbooks = app->get("Workbooks").object();
  for (const Case& c : cases) {
    EXPECT_EQ(errorOf([&] { workbooks->call("Open", {c.file, Variant::missing(), Variant::missing(),
                                                     Variant::missing(), c.password}); }),
              err::kSpreadsheetOperationFailed)
        << c.file;
    EXPECT_EQ(workbooks->get("Count").toLong(), 0);
  }
}

// Killed in the middle of a session, the host loses no completed action:
// typed lines, a parked sale and a settings cell are in the file.
TEST_F(HostTest, AKilledHostLosesNoCompletedAction) {
  const std::string shop = makeShop("shop");
  ObjectRef app = openTill(shop);
  const pid_t host = serverProcessOf(app);
  ObjectRef sales = sheetOf(GetObject(workbookOf(shop)), "销售");
  type(sales, "C12", kMilk);
  app->call("Run", {"销售_CommandButton3_Click"});  // 挂单: park it
  type(sales, "C12", kNoodles);                     // the next customer's line, half done
  type(sales, "I10", 9);                            // a settings cell
  ::kill(host, SIGKILL);
  ASSERT_TRUE(eventually([&] { return !processAlive(host); }));
  sales.reset();
  app.reset();

  auto local = sheet::Application::create();
  auto book = local->openWorkbook(workbookOf(shop), settings::workbookPassword());
  auto ws = book->worksheet("销售");
  EXPECT_EQ(ws->range("AB12").value().toText(), kMilk);  // the parked line
  EXPECT_EQ(ws->range("C12").value().toText(), kNoodles);
  EXPECT_EQ(ws->range("D12").value().toText(), "康师傅红烧牛肉面");
  EXPECT_DOUBLE_EQ(ws->range("I10").value().toDouble(), 9);
  local->closeWorkbook(*book);

  // A new host opens it again, parked sale and settings kept.
  ObjectRef again = openTill(shop);
  ObjectRef reopened = sheetOf(GetObject(workbookOf(shop)), "销售");
  EXPECT_EQ(cell(reopened, "AB12").toText(), kMilk);
  EXPECT_DOUBLE_EQ(cell(reopened, "I10").toDouble(), 9);
}

TEST_F(HostTest, TheProcessEndsWhenToldToQuitOrWhenNothingIsLeft) {
  const std::string shop = makeShop("shop");
  ObjectRef app = openTill(shop);
  const pid_t quitting = serverProcessOf(app);
  app->call("Quit");
  EXPECT_TRUE(eventually([&] { return !processAlive(quitting); }));
  EXPECT_EQ(errorOf([&] { app->get("Caption"); }), err::kServerUnavailable);

  // The last workbook closed and no client left: the process ends by itself.
  ObjectRef second = openTill(shop);
  const pid_t closing = serverProcessOf(second);
  GetObject(workbookOf(shop))->call("Close");
  EXPECT_TRUE(processAlive(closing));  // still held by this client
  second.reset();
  EXPECT_TRUE(eventually([&] { return !processAlive(closing); }));
}

// Each shop's workbook uses the library in its own folder: a shop made
// later (which the per-user registration now names) and then deleted does
// not break an earlier one.
TEST_F(HostTest, EachShopUsesItsOwnLibrary) {
  const std::string first = makeShop("first");
  const std::string second = makeShop("second");
  std::filesystem::remove_all(second);
  ObjectRef app = openTill(first);
  EXPECT_EQ(app->get("Caption").toText(), kTillCaption);
  ObjectRef sales = sheetOf(GetObject(workbookOf(first)), "销售");
  type(sales, "C12", kMilk);
  EXPECT_EQ(cell(sales, "D12").toText(), "农夫山泉550ml");
  EXPECT_EQ(serverLog().find("failed"), std::string::npos) << serverLog();
}

}  // namespace
}  // namespace till
