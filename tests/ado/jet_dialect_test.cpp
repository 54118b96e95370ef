// Jet statements run on a small shop store: each row of the table is a
// statement as the till's code composes it and the records it must give.
#include <gtest/gtest.h>

#include "platform/ado/ado_errors.h"
#include "tests/support/test_support.h"
#include "platform/ado/internal/store.h"
#include "store_fixture.h"

namespace till::ado::testing {
namespace {

// Every record as "v1|v2|...", values in their text form, Null as "Null".
std::vector<std::string> records(Recordset& rs) {
  std::vector<std::string> out;
  if (rs.eof()) return out;
  rs.moveFirst();
  while (!rs.eof()) {
    std::string row;
    for (int i = 0; i < rs.fieldCount(); ++i) {
      Variant v = rs.value(i);
      row += (i ? "|" : "") + (v.isNull() ? std::string("Null") : v.toText());
    }
    out.push_back(row);
    rs.moveNext();
  }
  return out;
}

struct DialectCase {
  const char* name;
  const char* jet;
  std::vector<std::string> expected;
};

class JetDialect : public StoreFixture, public ::testing::WithParamInterface<DialectCase> {};

TEST_P(JetDialect, GivesTheRecordsTheTillExpects) {
  const auto& c = GetParam();
  auto rs = openKeyset(c.jet);
  EXPECT_EQ(records(*rs), c.expected);
  EXPECT_EQ(rs->recordCount(), static_cast<std::int32_t>(c.expected.size()));
}

const DialectCase kDialect[] = {
    {"DoubleQuotedCodeAndBracketedSlashName", "SELECT 名称,单位,[出价/元] FROM 进货 where  编码= \"b02\"", {"小米|斤|4.2"}},
    {"StockViewLookup", "SELECT 库存 FROM 数量库存  where  编码= \"A01\"", {"15"}},
    {"MaxWithBang", "SELECT Max([出货]![单号]) AS 单号 FROM 出货", {"1"}},
    {"MaxOverEmptyTableIsNull", "SELECT  Max([会员资料]![卡号]) AS 卡号 FROM 会员资料", {"Null"}},
    {"LatestPurchaseThroughDerivedTablesWithoutAlias",
     "SELECT 名称, 单位, [出价/元] FROM (SELECT 名称, 单位, [出价/元],进货.时间 FROM 进货 where 进货.编码 = 'A01') where "
     "(进货.时间 = (select max(进货.时间) as MD from (SELECT 名称, 单位, [出价/元],进货.时间 FROM 进货 where 进货.编码 = "
     "'A01')))",
     {"大米|袋|26"}},
    {"StrcompIsCaseSensitive", "SELECT 代码 FROM 操作员 where strcomp( 代码 , 'admin' , 0)=0 And strcomp( 密码, 'pw' , 0)=0",
     {"admin"}},
    {"StrcompModeOneIgnoresCase", "SELECT 代码 FROM 操作员 where strcomp(代码, 'ADMIN', 1) = 0 order by 序号",
     {"Admin", "admin"}},
    {"IsNullOnBracketedField", "select 编码 from 出货 where  ISNULL([备注])", {"A01"}},
    {"IsNullInSecondCondition", "select 编码 from 出货 where (单号 = 1) and (ISNULL([备注]))", {"A01"}},
    {"LikeAnywhere", "select 名称 from 进货 where (名称 like '%米%') order by [序号]", {"大米", "大米", "小米"}},
    {"LikeUnderscore", "select distinct 编码 from 进货 where 编码 like 'A_1'", {"A01"}},
    {"LikeIgnoresAsciiCase", "select distinct 编码 from 进货 where 编码 like 'B%'", {"b02"}},
    {"BetweenNumbers", "select 批号 from 进货 where ([数量] Between 6 and 10) order by [数量]", {"2", "1"}},
    {"BetweenDatesInTypedForms", "select 编码 from 进货 where ([时间] Between #2026-12-13# and #12/13/2026 23:59#)",
     {"A01", "b02"}},
    {"DateBoundWithoutParentheses", "select 编码 from 进货 where [时间] <= #2026-12-1 9:00# order by 时间", {"A01"}},
    {"EqualsDateWithTime", "select 批号 from 进货 where 时间 = #2026-12-13 8:05#", {"2"}},
    {"SubqueryInWhere", "SELECT 编码 FROM 进货 where 进货.序号 = (select Max(进货.序号) as D from 进货)", {"b02"}},
    {"Ampersand", "select 编码 & '-' & 名称 from 出货 where 单号 = 1 order by 序号", {"A01-大米", "b02-小米"}},
    {"QueryBuilderWorkedExample",
     "select * from 数量库存 where (编码 like '%0%') and ([库存] Between 10 and 50) order by [编码], [库存]", {"A01|15"}},
    {"AllRecordsOrderedBy", "select 单号, 数量 from 出货 order by 序号", {"1|2", "1|1"}},
    {"ReceiptRecallNoMatch", "SELECT * FROM 出货 where 单号 = 99 order by 序号", {}},
    {"TextValueWithQuoteInDoubleQuotes", "select 编码 from 进货 where 名称 = \"it's\"", {}},
    {"NotEqual", "SELECT 代码 FROM 操作员 where 序号 <> 2", {"admin"}},
    // Text compares without regard to case, as in Jet; strcomp(a, b, 0) stays exact.
    {"EqualsIgnoresCase", "SELECT 名称 FROM 进货 where 编码 = \"a01\" order by 序号", {"大米", "大米"}},
    {"EqualsIgnoresCaseThroughAView", "SELECT 库存 FROM 数量库存 where 编码 = 'B02'", {"7"}},
    {"NotEqualIgnoresCase", "SELECT distinct 编码 FROM 进货 where 编码 <> 'a01'", {"b02"}},
    {"LessIgnoresCase", "SELECT distinct 编码 FROM 进货 where 编码 < 'B'", {"A01"}},
    {"GreaterIgnoresCase", "SELECT distinct 编码 FROM 进货 where 编码 > 'a99'", {"b02"}},
    {"InIgnoresCase", "SELECT distinct 编码 FROM 进货 where 编码 in ('a01', 'B02') order by 编码", {"A01", "b02"}},
    {"OrderByIgnoresCase", "SELECT 代码 FROM 操作员 order by 代码, 序号", {"Admin", "admin"}},
    {"DistinctIgnoresCase", "SELECT distinct 代码 FROM 操作员", {"Admin"}},
    {"GroupByIgnoresCase", "SELECT count(*) FROM 操作员 group by 代码", {"2"}},
    {"StrcompZeroStaysExact", "SELECT 序号 FROM 操作员 where strcomp(代码, 'admin', 0) = 0", {"3"}},
};

INSTANTIATE_TEST_SUITE_P(Store, JetDialect, ::testing::ValuesIn(kDialect), till::testing::CaseName());

TEST_F(StoreFixture, ValuesComeBackAsTheKindOfTheirColumn) {
  // Fields beside an aggregate without GROUP BY: SQLite takes them, the server refuses them as Jet did.
  if (onServer()) GTEST_SKIP() << "an aggregate beside plain fields";
  auto rs = openKeyset("select 序号, 编码, 单价, 数量, 时间, 备注, 单号 * 2 AS 倍, Max(时间) AS 最后 from 出货 where 序号 = 1");
  EXPECT_EQ(rs->value("序号").type(), VarType::Long);
  EXPECT_EQ(rs->value("编码").type(), VarType::String);
  EXPECT_EQ(rs->value("单价").type(), VarType::Double);
  EXPECT_EQ(rs->value("数量").type(), VarType::Long);
  ASSERT_EQ(rs->value("时间").type(), VarType::Date);
  EXPECT_TRUE(rs->value("时间").sameAs(Variant(makeDate(2026, 12, 13, 10, 0, 0))));
  EXPECT_EQ(rs->value("备注").type(), VarType::Null);
  EXPECT_EQ(rs->value("倍").type(), VarType::Long);
  EXPECT_EQ(rs->value("最后").type(), VarType::Date);  // Max of a date field is a date
}

TEST_F(StoreFixture, ProviderErrorsNameTheProblem) {
  struct Case {
    const char* sql;
    int number;
    const char* part;
  } cases[] = {
      {"select * from 没有", err::kProviderNoSuchTable, "'没有'"},
      {"select 无此列 from 出货", err::kProviderErrorsInCommand, "无此列"},
      {"SELECT * FROM 出货 where 单号 = ", err::kProviderErrorsInCommand, "Syntax error"},
      {"select * from 出货; drop table 出货", err::kProviderErrorsInCommand, "Characters found after end"},
      {"INSERT INTO 操作员 (序号, 代码) VALUES (2, 'x')", err::kProviderIntegrity, "duplicate"},
  };
  for (const auto& c : cases) {
    try {
      conn_->execute(c.sql);
      ADD_FAILURE() << c.sql << " ran";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), c.number) << c.sql << ": " << e.description();
      EXPECT_NE(e.description().find(c.part), std::string::npos) << e.description();
    }
  }
  auto rs = openKeyset("select count(*) from 出货");
  EXPECT_EQ(rs->value(0).toLong(), 2);  // the refused second statement never ran
}

TEST_F(StoreFixture, UserTextNeverChangesTheStatement) {
  // A value typed with quotes stays one value: it is bound, not spliced.
  auto rs = openKeyset("SELECT * FROM 操作员 where strcomp( 代码 , \"x' or '1'='1\" , 0)=0");
  EXPECT_TRUE(rs->eof());
  // A double-quoted name reaching SQLite is a name, never text.
  EXPECT_THROW(conn_->handle().exec("SELECT * FROM 出货 WHERE 编码 = \"A01x\""), AutomationError);
}

// Statements that differ only in their texts share one translation; each
// still finds its own rows. Where a text is written into the statement
// itself (ORDER BY keeps its literals), each text keeps its own translation.
TEST_F(StoreFixture, StatementsOfOneShapeKeepTheirOwnTexts) {
  struct Case {
    const char* jet;
    const char* expected;  // the first field of the first row, "" for none
  } cases[] = {
      {"SELECT 名称 FROM 进货 where 编码= \"A01\" and 单位 = '袋'", "大米"},
      {"SELECT 名称 FROM 进货 where 编码= \"b02\" and 单位 = '斤'", "小米"},
      {"SELECT 名称 FROM 进货 where 编码= \"b02\" and 单位 = '袋'", ""},
      {"SELECT 名称 FROM 进货 where 编码= \"A01\" and 单位 = '袋'", "大米"},
      {"SELECT 名称 FROM 进货 where 编码= \"x'y\" and 单位 = '袋'", ""},
      {"select 编码 from 进货 order by 编码 = 'b02' desc, 序号", "b02"},
      {"select 编码 from 进货 order by 编码 = 'A01' desc, 序号", "A01"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.jet);
    auto rs = openKeyset(c.jet);
    EXPECT_EQ(rs->eof() ? std::string() : rs->value(0).toText(), c.expected);
  }
}

// Operators that SQLite would read as a comment opener when written side by
// side: each statement does what Jet does with it.
struct MeaningCase {
  const char* name;
  const char* statement;  // runs on t (id, x, y) holding (1, 30, 5), (2, 10, 50), (3, 30, 0)
  const char* query;      // then this gives the ids
  std::vector<std::string> ids;
};

class StatementMeaning : public StoreFixture, public ::testing::WithParamInterface<MeaningCase> {};

TEST_P(StatementMeaning, IsTheOneJetGives) {
  const auto& c = GetParam();
  // The server does not guess a number in a text literal under a minus sign.
  if (onServer() && std::string(c.name) == "DeleteMinusMinusLiteral") GTEST_SKIP() << "text negated";
  conn_->execute("CREATE TABLE t (id LONG, x LONG, y LONG)");
  conn_->execute("INSERT INTO t (id, x, y) VALUES (1, 30, 5)");
  conn_->execute("INSERT INTO t (id, x, y) VALUES (2, 10, 50)");
  conn_->execute("INSERT INTO t (id, x, y) VALUES (3, 30, 0)");
  if (*c.statement) conn_->execute(c.statement);
  auto rs = openKeyset(c.query);
  EXPECT_EQ(records(*rs), c.ids);
}

const MeaningCase kMeanings[] = {
    // x - (-y) < id holds for no row: Jet deletes nothing.
    {"DeleteMinusMinus", "DELETE FROM t WHERE x--y < id", "select id from t order by id", {"1", "2", "3"}},
    // x + 5 < id + 30 holds for id 2 only.
    {"DeleteMinusMinusLiteral", "DELETE FROM t WHERE x--'5' < id + 30", "select id from t order by id", {"1", "3"}},
    {"ViewKeepsItsSecondCondition", "CREATE VIEW v AS SELECT id FROM t WHERE x--1 > 25 AND id = 3", "select id from v",
     {"3"}},
    {"SelectMinusMinusMinus", "", "select id from t where x---y > 29 order by id", {"3"}},
};

INSTANTIATE_TEST_SUITE_P(Store, StatementMeaning, ::testing::ValuesIn(kMeanings),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StoreFixture, ACommentInTheInputIsRefusedAsJetRefusesIt) {
  conn_->execute("CREATE TABLE t (id LONG, x LONG)");
  EXPECT_THROW(conn_->execute("select id from t where x/*y*/ > 0"), AutomationError);
  EXPECT_THROW(conn_->execute("DELETE FROM t WHERE id = 1 /* and x = 2 */"), AutomationError);
}

// SQLite's LIKE stops at NUL, so "%\0%" would list every product: a text
// holding NUL is refused on every path it may come by, with one message.
TEST_F(StoreFixture, TextHoldingNulIsRefusedOnEveryPath) {
  using namespace std::string_literals;
  conn_->execute("select 名称 from 进货 where 名称 like '%米%'");  // the shape is known: texts are bound to it
  conn_->execute("select 名称 from 进货 where 编码 = \"A01\"");
  const std::string statements[] = {
      "select 名称 from 进货 where 名称 like '%\0%'"s,           // a search text, through the known shape
      "select 名称 from 进货 where 编码 = \"A\0\""s,             // a code as criteria
      "select 名称 from 进货 where 名称 like '%\0%' order by 1"s,  // a shape not seen before
      "select [名\0称] from 进货"s,                                 // a name
      "select 名称 from 进货 where\0 1 = 1"s,                      // between tokens
  };
  for (const auto& sql : statements) {
    SCOPED_TRACE(sql);
    try {
      openKeyset(sql);
      ADD_FAILURE() << "opened";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), err::kProviderErrorsInCommand);
      EXPECT_NE(e.description().find("NUL"), std::string::npos) << e.description();
    }
  }
  // A value assigned to a field, and a new row: refused at the assignment.
  auto rs = openKeyset("select * from 进货");
  for (const char* field : {"编码", "名称"}) {
    try {
      rs->setValue(field, Variant("A\0"s));
      ADD_FAILURE() << field << " taken";
    } catch (const AutomationError& e) {
      EXPECT_EQ(e.number(), err::kProviderTypeMismatch);
      EXPECT_NE(e.description().find("NUL"), std::string::npos) << e.description();
    }
  }
  rs->addNew();
  EXPECT_THROW(rs->setValue("编码", Variant("\0"s)), AutomationError);
  rs->cancelUpdate();
  EXPECT_EQ(openKeyset("select count(*) from 进货")->value(0).toLong(), 3);
}

TEST_F(StoreFixture, DataDefinitionAndCatalogue) {
  conn_->execute("CREATE TABLE 登录记录 (ID AUTOINCREMENT(1,1) CONSTRAINT pk PRIMARY KEY, 代码 TEXT(20), 登录 DATETIME, "
                 "退出 DATETIME, 在班 YESNO, 折 SINGLE, 行 SHORT)");
  conn_->execute("INSERT INTO 登录记录 (代码, 登录, 在班, 折, 行) VALUES ('a', #2026-12-13 8:00#, True, 0.5, 3)");
  auto rs = openKeyset("select * from 登录记录");
  EXPECT_TRUE(rs->value("ID").sameAs(Variant(std::int32_t{1})));
  EXPECT_TRUE(rs->value("在班").sameAs(Variant(true)));
  EXPECT_TRUE(rs->value("折").sameAs(Variant(0.5f)));
  EXPECT_TRUE(rs->value("行").sameAs(Variant(std::int16_t{3})));
  rs->close();

  conn_->execute("CREATE PROCEDURE 最近 AS SELECT * FROM 登录记录 WHERE 登录 > #2026-1-1#");
  auto cat = Catalog::create();
  cat->setActiveConnection(connectionStringFor(path_));
  std::map<std::string, std::string> types;
  for (const auto& t : cat->tables()) types[t.name] = t.type;
  EXPECT_EQ(types["出货"], "TABLE");
  EXPECT_EQ(types["数量库存"], "VIEW");
  EXPECT_EQ(types["最近"], "VIEW");
  EXPECT_EQ(types["till_store"], "SYSTEM TABLE");
  if (!onServer()) {
    EXPECT_EQ(types["sqlite_sequence"], "SYSTEM TABLE");
  }

  conn_->execute("DROP INDEX 编码 ON 进货");
  conn_->execute("DROP PROCEDURE 最近");
  conn_->execute("DROP TABLE 登录记录");
  conn_->execute("ALTER TABLE 会员资料 ADD COLUMN 电话 TEXT(20)");
  types.clear();
  for (const auto& t : cat->tables()) types[t.name] = t.type;
  EXPECT_EQ(types.count("最近"), 0u);
  EXPECT_EQ(types.count("登录记录"), 0u);
  EXPECT_EQ(openKeyset("select 电话 from 会员资料")->fieldName(0), "电话");
}

}  // namespace
}  // namespace till::ado::testing
