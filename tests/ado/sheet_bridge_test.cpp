// The database layer meets the spreadsheet engine: recordsets copied into
// sheet ranges (typed and by name), and worksheet ranges of a saved workbook
// document appended to a table.
#include <gtest/gtest.h>

#include "platform/ado/ado_constants.h"
#include "platform/ado/ado_errors.h"
#include "platform/ado/worksheet_source.h"
#include "platform/settings/settings.h"
#include "platform/spreadsheet/application.h"
#include "platform/spreadsheet/by_name.h"
#include "store_fixture.h"

namespace till::ado::testing {
namespace {

class CopyFromRecordsetTest : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    app_ = sheet::Application::create();
    sheet_ = app_->addWorkbook()->worksheet(1);
  }
  Variant cell(const std::string& a1) { return sheet_->range(a1).value(); }

  std::shared_ptr<sheet::Application> app_;
  std::shared_ptr<sheet::Worksheet> sheet_;
};

// Both faces: the typed Range call and the by-name CopyFromRecordset(Data)
// that a macro makes with an ADODB.Recordset object.
TEST_F(CopyFromRecordsetTest, CopiesFromTheCurrentRowOnAndLeavesTheRecordsetAtEof) {
  struct Case {
    const char* name;
    std::function<long(const std::shared_ptr<Recordset>&, sheet::Range)> copy;
  } cases[] = {
      {"typed", [](const auto& rs, sheet::Range target) { return target.copyFromRecordset(*rs); }},
      {"by name",
       [](const auto& rs, const sheet::Range& target) {
         return static_cast<long>(sheet::rangeObject(target)->call("CopyFromRecordset", {Variant(ObjectRef(rs))}).toLong());
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    sheet_->range("B2:F4").clearContents();
    auto rs = openKeyset("select 编码, 名称, [出价/元], 时间, 批号 from 进货 order by 序号");
    rs->moveNext();  // the first row is not copied
    auto target = sheet_->range("B2");
    EXPECT_EQ(c.copy(rs, target), 2);
    EXPECT_TRUE(rs->eof());
    EXPECT_EQ(cell("B2").toText(), "A01");
    EXPECT_EQ(cell("D2").toDouble(), 26);
    EXPECT_TRUE(cell("E2").sameAs(Variant(makeDate(2026, 12, 13, 8, 5)))) << cell("E2").toText();
    EXPECT_EQ(cell("B3").toText(), "b02");
    EXPECT_EQ(cell("F3").toLong(), 2);
    EXPECT_TRUE(cell("B4").isEmpty());  // nothing past the last row
  }
}

TEST_F(CopyFromRecordsetTest, NullsBecomeEmptyCellsAndLimitsAreKept) {
  auto rs = conn_->execute("select 编码, 备注, 单号 from 出货 order by 序号");
  auto target = sheet_->range("A1");
  EXPECT_EQ(target.copyFromRecordset(*rs, 1, 2), 1);
  EXPECT_FALSE(rs->eof());  // a row limit stops short of the end
  EXPECT_EQ(cell("A1").toText(), "A01");
  EXPECT_TRUE(cell("B1").isEmpty());  // Null 备注
  EXPECT_TRUE(cell("C1").isEmpty());  // beyond the column limit
  EXPECT_EQ(cell("A2").toText(), "");
}

// The copy takes each row's values from the recordset in one piece; the rows
// must stay readable afterwards, whether the recordset keeps its values
// (read-only) or reads a row again by its key (keyset), and also past the
// first rows, which are read before the snapshot starts.
TEST_F(CopyFromRecordsetTest, CopiedRowsCanBeReadAgainFromTheRecordset) {
  constexpr int kRows = 100;
  for (int i = 0; i < kRows; ++i)
    conn_->execute("INSERT INTO 出货 (编码, 名称, 数量, 单号) VALUES ('C" + std::to_string(i) + "', '品名', " +
                   std::to_string(i) + ", 9)");
  const std::string sql = "select 编码, 数量 from 出货 where 单号 = 9 order by 序号";
  for (int lock : {adLockReadOnly, adLockOptimistic}) {
    SCOPED_TRACE(lock);
    sheet_->range("A1:B200").clearContents();
    auto rs = Recordset::create();
    rs->open(sql, conn_, adOpenKeyset, lock, adCmdText);
    EXPECT_EQ(sheet_->range("A1").copyFromRecordset(*rs), kRows);
    EXPECT_EQ(cell("A100").toText(), "C99");
    EXPECT_EQ(cell("B100").toLong(), 99);
    rs->moveFirst();
    for (int i = 0; i < kRows; ++i, rs->moveNext()) {
      ASSERT_FALSE(rs->eof());
      EXPECT_EQ(rs->value(0).toText(), "C" + std::to_string(i));
      EXPECT_EQ(rs->value(1).toLong(), i);
    }
    EXPECT_TRUE(rs->eof());
  }
}

// A field assigned and not yet saved is copied as assigned, and the copy's
// move to the next row saves it, as any move does.
TEST_F(CopyFromRecordsetTest, APendingEditIsCopiedAndSaved) {
  auto rs = openKeyset("select 编码, 名称 from 出货 order by 序号");
  rs->setValue("名称", Variant("糙米"));
  EXPECT_EQ(sheet_->range("A1").copyFromRecordset(*rs), 2);
  EXPECT_EQ(cell("B1").toText(), "糙米");
  EXPECT_EQ(cell("B2").toText(), "小米");
  auto check = conn_->execute("select 名称 from 出货 where 编码 = 'A01'");
  EXPECT_EQ(check->value(0).toText(), "糙米");
}

TEST_F(CopyFromRecordsetTest, AClosedRecordsetFailsAsClosed) {
  auto rs = openKeyset("select * from 出货");
  rs->close();
  auto target = sheet_->range("A1");
  try {
    target.copyFromRecordset(*rs);
    ADD_FAILURE() << "copied from a closed recordset";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), err::kObjectClosed);
  }
}

// A workbook saved by the spreadsheet engine, appended by the INSERT the till
// runs, through the reader the library installs when it loads.
class SavedWorkbookImport : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    workbook_ = (dir_ / "ZOrevaziz.xls").string();
  }

  // 操作 with a header on row 7 from column B and `rows` beneath it.
  void saveWorkbook(const std::vector<std::vector<Variant>>& rows, const std::string& password) {
    auto app = sheet::Application::create();
    auto book = app->addWorkbook();
    auto sheet = book->worksheet(1);
    sheet->setName("操作");
    const char* header[] = {"代码", "密码", "日期", "备注"};
    for (int c = 0; c < 4; ++c) sheet->cells(7, 2 + c).setValue(Variant(header[c]));
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c)
        sheet->cells(8 + static_cast<int>(r), 2 + static_cast<int>(c)).setValue(rows[r][c]);
    book->saveAs(workbook_, password);
  }

  std::string insertFrom(const std::string& range) {
    return "INSERT INTO [操作员] SELECT * FROM [Excel 8.0;Database=" + workbook_ + ";HDR=YES].[操作$" + range + "];";
  }

  static std::string workbookPassword() {
    return settings::workbookPassword();
  }

  std::string workbook_;
};

TEST_F(SavedWorkbookImport, AppendsTheSavedRowsByHeaderName) {
  saveWorkbook({{Variant("c1"), Variant("p1"), Variant(makeDate(2026, 12, 13)), Variant("早班")},
                {Variant("c2"), Variant(1357.0), Variant(), Variant()}},
               workbookPassword());
  long affected = 0;
  conn_->execute(insertFrom("B7:E9"), &affected);
  EXPECT_EQ(affected, 2);
  auto rs = openKeyset("select 代码, 密码, 日期, 备注 from 操作员 where 序号 > 3 order by 序号");
  ASSERT_EQ(rs->recordCount(), 2);
  EXPECT_EQ(rs->value(0).toText(), "c1");
  EXPECT_EQ(rs->value(1).toText(), "p1");
  EXPECT_TRUE(rs->value(2).sameAs(Variant(makeDate(2026, 12, 13)))) << rs->value(2).toText();
  EXPECT_EQ(rs->value(3).toText(), "早班");
  rs->moveNext();
  EXPECT_EQ(rs->value(0).toText(), "c2");
  EXPECT_EQ(rs->value(1).toText(), "1357");  // a number in a text field is stored as its text
  EXPECT_TRUE(rs->value(2).isNull());
  EXPECT_TRUE(rs->value(3).isNull());
}

TEST_F(SavedWorkbookImport, ReadErrorsReachTheCallerAndAppendNothing) {
  struct Case {
    const char* name;
    std::string password;  // the workbook is saved with it
    std::string range;
    int number;
  } cases[] = {
      {"wrong workbook password", "not-the-setting", "B7:E8", till::err::kSpreadsheetOperationFailed},
      {"no such sheet", workbookPassword(), "B7:E8", till::err::kSubscriptOutOfRange},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    saveWorkbook({{Variant("c1"), Variant("p1")}}, c.password);
    std::string statement = insertFrom(c.range);
    if (c.number == till::err::kSubscriptOutOfRange)
      statement = "INSERT INTO [操作员] SELECT * FROM [Excel 8.0;Database=" + workbook_ + ";HDR=YES].[进货$B7:E8];";
    try {
      conn_->execute(statement);
      ADD_FAILURE() << "appended";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), c.number) << e.description();
    }
    EXPECT_EQ(openKeyset("select * from 操作员")->recordCount(), 2);
  }
  // No document at all.
  std::filesystem::remove(workbook_);
  EXPECT_THROW(conn_->execute(insertFrom("B7:E8")), AutomationError);
}

}  // namespace
}  // namespace till::ado::testing
