// The Jet rewrite, text to text: what each construct becomes in SQLite and
// which values are bound. Results on a real store are checked in
// jet_dialect_test.cpp; this table pins the shapes (so that one statement
// shape is prepared once whatever its values) and the refusals.
#include "platform/ado/internal/jet_translate.h"

#include <gtest/gtest.h>

#include "platform/ado/ado_errors.h"
#include "tests/support/test_support.h"
#include "platform/ado/internal/jet_tokenizer.h"
#include "platform/ado/internal/translation_cache.h"

namespace till::ado::jet {
namespace {

using Params = std::vector<SqlValue>;

struct RewriteCase {
  const char* name;
  const char* jet;
  const char* sqlite;
  Params params;
};

class RewriteTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewriteTest, TranslatesToSqlite) {
  const auto& c = GetParam();
  auto result = translateJet(c.jet);
  ASSERT_TRUE(std::holds_alternative<Translation>(result)) << std::get<TranslateError>(result).message;
  const auto& t = std::get<Translation>(result);
  EXPECT_EQ(t.sql, c.sqlite);
  EXPECT_EQ(t.params, c.params);
}

const RewriteCase kRewrites[] = {
    {"BracketedNameWithSlash", "SELECT 名称,单位,[出价/元] FROM 进货最后出价 where  编码= \"A01\"",
     "SELECT 名称,单位,\"出价/元\" FROM 进货最后出价 where  编码= ?", {std::string("A01")}},
    {"BangInsideMax", "SELECT Max([出货]![单号]) AS 单号 FROM 出货", "SELECT Max(\"出货\".\"单号\") AS 单号 FROM 出货", {}},
    {"BangBetweenWords", "select t!c from t", "select t.c from t", {}},
    {"NumberBecomesParameter", "SELECT * FROM 出货全表 where 单号 = 17 order by 序号",
     "SELECT * FROM 出货全表 where 单号 = ? order by 序号", {std::int64_t{17}}},
    {"DecimalNumber", "select * from t where x >= 2.5", "select * from t where x >= ?", {2.5}},
    {"SingleQuotedWithDoubledQuote", "select * from t where a = 'it''s'", "select * from t where a = ?",
     {std::string("it's")}},
    {"DoubleQuotedText", "select * from t where a = \"say \"\"hi\"\"\"", "select * from t where a = ?",
     {std::string("say \"hi\"")}},
    {"IsNullOnBracketedName", "select * from 会员 where ISNULL([卡号])", "select * from 会员 where ((\"卡号\") IS NULL)", {}},
    {"IsNullNested", "select * from t where a = 1 and (ISNULL([b]))", "select * from t where a = ? and (((\"b\") IS NULL))",
     {std::int64_t{1}}},
    {"StrcompStaysACall", "SELECT * FROM 操作员 where strcomp( 代码 , 'Ab' , 0)=0",
     "SELECT * FROM 操作员 where strcomp( 代码 , ? , ?)=?", {std::string("Ab"), std::int64_t{0}, std::int64_t{0}}},
    {"BetweenNumbers", "select * from 商品销售情况 where (名称 like '%米%') and ([数量] Between 10 and 50) order by [名称], [数量]",
     "select * from 商品销售情况 where (名称 like ?) and (\"数量\" Between ? and ?) order by \"名称\", \"数量\"",
     {std::string("%米%"), std::int64_t{10}, std::int64_t{50}}},
    {"DateLiterals", "select * from t where [时间] Between #2026-12-1# and #12/13/2026 8:05#",
     "select * from t where \"时间\" Between ? and ?",
     {std::string("2026-12-01 00:00:00"), std::string("2026-12-13 08:05:00")}},
    {"Ampersand", "select a & 'x' from t", "select a || ? from t", {std::string("x")}},
    {"TrueFalseMod", "select * from t where f = True and g = False and n Mod 2 = 1",
     "select * from t where f = (-1) and g = 0 and n % ? = ?", {std::int64_t{2}, std::int64_t{1}}},
    {"OrderByNumberStaysInline", "select a, b from t order by 2", "select a, b from t order by 2", {}},
    {"GroupByThenHavingBinds", "select a from t group by a having count(*) > 1",
     "select a from t group by a having count(*) > ?", {std::int64_t{1}}},
    {"TrailingSemicolonDropped", "select * from t;  ", "select * from t", {}},
    {"DeleteStar", "DELETE * FROM t WHERE a = 1", "DELETE FROM t WHERE a = ?", {std::int64_t{1}}},
    {"DeleteTableStar", "delete [t].* from [t]", "delete from \"t\"", {}},
    {"DerivedTableGetsItsSourceName",
     "SELECT 名称 FROM (SELECT 名称,进货.时间 FROM 进货 where 进货.编码 = 'A') where (进货.时间 = (select max(进货.时间) as MD "
     "from (SELECT 名称,进货.时间 FROM 进货 where 进货.编码 = 'A')))",
     "SELECT 名称 FROM (SELECT 名称,进货.时间 FROM 进货 where 进货.编码 = ?) AS \"进货\" where (进货.时间 = (select "
     "max(进货.时间) as MD from (SELECT 名称,进货.时间 FROM 进货 where 进货.编码 = ?) AS \"进货\"))",
     {std::string("A"), std::string("A")}},
    {"DerivedTableWithAliasKept", "select * from (select a from t) x", "select * from (select a from t) x", {}},
    {"DerivedTableOfAJoin", "select * from (select a from t, u)", "select * from (select a from t, u) AS \"derived1\"", {}},
    {"SubqueryInWhere", "SELECT * FROM 登录记录 where 登录记录.ID = (select Max(登录记录.ID) as D from 登录记录)",
     "SELECT * FROM 登录记录 where 登录记录.ID = (select Max(登录记录.ID) as D from 登录记录)", {}},
    {"ExcelSource", "INSERT INTO [操作员] SELECT * FROM [Excel 8.0;Database=C:\\shop\\ZOrevaziz.xls;HDR=YES].[操作$B7:J12];",
     "INSERT INTO \"操作员\" SELECT * FROM temp.\"till_import\"", {}},
    {"CreateTableJetTypes",
     "CREATE TABLE [出货] (序号 COUNTER PRIMARY KEY, 编码 TEXT(50) WITH COMPRESSION NOT NULL, 备注 MEMO, 数量 LONG, "
     "价 CURRENCY, 时间 DATETIME, 已付 YESNO DEFAULT 0, 折 SINGLE, 金额 DOUBLE, 行 SHORT, 名 TEXT)",
     "CREATE TABLE \"出货\" (\"序号\" INTEGER PRIMARY KEY AUTOINCREMENT, \"编码\" TEXT(50) NOT NULL, \"备注\" MEMO TEXT, "
     "\"数量\" LONG INTEGER, \"价\" CURRENCY REAL, \"时间\" DATETIME TEXT, \"已付\" YESNO INTEGER DEFAULT 0, "
     "\"折\" SINGLE REAL, \"金额\" DOUBLE REAL, \"行\" SHORT INTEGER, \"名\" TEXT(255))",
     {}},
    {"CreateTableCounterWithSeedAndNamedKey", "create table t (id AUTOINCREMENT(1,1) CONSTRAINT pk PRIMARY KEY, a text(10))",
     "CREATE TABLE \"t\" (\"id\" INTEGER PRIMARY KEY AUTOINCREMENT, \"a\" TEXT(10))", {}},
    {"CreateTableConstraint", "create table t (a long, b long, constraint pk primary key (a, b))",
     "CREATE TABLE \"t\" (\"a\" LONG INTEGER, \"b\" LONG INTEGER, constraint pk primary key (a, b))", {}},
    {"CreateIndexPerTableName", "CREATE UNIQUE INDEX 编码 ON 进货 (编码 ASC) WITH DISALLOW NULL",
     "CREATE UNIQUE INDEX \"进货$编码\" ON \"进货\" (编码 ASC)", {}},
    {"DropIndex", "DROP INDEX 编码 ON 进货", "DROP INDEX \"进货$编码\"", {}},
    {"CreateViewInlinesLiterals", "CREATE VIEW v AS SELECT * FROM t WHERE a = 'x' AND d > #2026-1-2#",
     "CREATE VIEW \"v\" AS SELECT * FROM t WHERE a = 'x' AND d > '2026-01-02 00:00:00'", {}},
    {"CreateProcedureIsAView", "CREATE PROCEDURE q AS SELECT a FROM t", "CREATE VIEW \"q\" AS SELECT a FROM t", {}},
    {"DropProcedure", "DROP PROCEDURE q", "DROP VIEW \"q\"", {}},
    {"AlterAdd", "ALTER TABLE t ADD COLUMN 备注2 TEXT(20)", "ALTER TABLE \"t\" ADD COLUMN \"备注2\" TEXT(20)", {}},
    {"AlterDrop", "ALTER TABLE t DROP [备注2]", "ALTER TABLE \"t\" DROP COLUMN \"备注2\"", {}},
    // Jet has no comments: operators written side by side stay operators.
    {"MinusMinusIsTwoMinuses", "DELETE FROM t WHERE x--y < id", "DELETE FROM t WHERE x- -y < id", {}},
    {"MinusThenNegativeLiteralInView", "CREATE VIEW v AS SELECT id FROM t WHERE x--1 > 25 AND id = 3",
     "CREATE VIEW \"v\" AS SELECT id FROM t WHERE x- -1 > 25 AND id = 3", {}},
    {"MinusMinusBeforeText", "select id from t where x--'5' > 0", "select id from t where x- -? > ?",
     {std::string("5"), std::int64_t{0}}},
    {"SlashStarIsTwoOperators", "select a/*b*/ from t", "select a/ *b*/ from t", {}},
    {"ThreeMinuses", "select a---b from t", "select a- - -b from t", {}},
    {"MinusBeforeTrue", "select a-True from t", "select a-(-1) from t", {}},
    {"MinusBeforeIsNull", "select a-ISNULL(b) from t", "select a-((b) IS NULL) from t", {}},
};

INSTANTIATE_TEST_SUITE_P(Jet, RewriteTest, ::testing::ValuesIn(kRewrites), till::testing::CaseName());

TEST(Rewrite, SameShapeForDifferentValues) {
  auto a = std::get<Translation>(translateJet("SELECT * FROM 进货 where 序号 = 5"));
  auto b = std::get<Translation>(translateJet("SELECT * FROM 进货 where 序号 = 123456"));
  EXPECT_EQ(a.sql, b.sql);
}

TEST(Rewrite, ExcelSourceIsDescribed) {
  auto t = std::get<Translation>(translateJet(
      "INSERT INTO [操作员] SELECT * FROM [Excel 8.0;Database=C:\\shop\\ZOrevaziz.xls;HDR=YES].[操作$B7:J12];"));
  ASSERT_TRUE(t.external);
  EXPECT_EQ(t.external->database, "C:/shop/ZOrevaziz.xls");
  EXPECT_TRUE(t.external->header);
  EXPECT_EQ(t.external->sheet, "操作");
  EXPECT_EQ(t.external->range, "B7:J12");
  EXPECT_TRUE(t.appendByName);
  EXPECT_EQ(t.target, "操作员");
  EXPECT_EQ(t.kind, StatementKind::Insert);

  auto sel = std::get<Translation>(translateJet("SELECT a FROM [Excel 8.0;Database=/x.xls;HDR=NO].[s$A1:B2] WHERE a > 1"));
  ASSERT_TRUE(sel.external);
  EXPECT_FALSE(sel.external->header);
  EXPECT_FALSE(sel.appendByName);
}

TEST(Rewrite, TargetsAndKinds) {
  auto del = std::get<Translation>(translateJet("delete from 出货"));
  EXPECT_EQ(del.kind, StatementKind::Delete);
  EXPECT_EQ(del.target, "出货");
  auto upd = std::get<Translation>(translateJet("UPDATE [操作员] SET 密码 = 'x' WHERE 序号 = 2"));
  EXPECT_EQ(upd.kind, StatementKind::Update);
  EXPECT_EQ(upd.target, "操作员");
}

struct RefusalCase {
  const char* name;
  const char* jet;
  const char* messagePart;
};

class RefusalTest : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(RefusalTest, FailsWithAProviderErrorNamingTheProblem) {
  const auto& c = GetParam();
  auto result = translateJet(c.jet);
  ASSERT_TRUE(std::holds_alternative<TranslateError>(result)) << std::get<Translation>(result).sql;
  const auto& e = std::get<TranslateError>(result);
  EXPECT_EQ(e.number, err::kProviderErrorsInCommand);
  EXPECT_NE(e.message.find(c.messagePart), std::string::npos) << e.message;
}

const RefusalCase kRefusals[] = {
    {"SecondStatement", "select * from t; delete from t", "Characters found after end of SQL statement."},
    {"UnknownVerb", "VACUUM", "Invalid SQL statement"},
    {"Empty", "  ;", "empty"},
    {"UnterminatedText", "select * from t where a = 'abc", "Unterminated text literal"},
    {"UnterminatedName", "select [abc from t", "Missing ]"},
    {"NotADate", "select * from t where d = #2026-13-01#", "Syntax error in date in query expression '#2026-13-01#'"},
    {"NotADayOfFebruary", "select * from t where d = #2025-2-29#", "#2025-2-29#"},
    {"UnknownType", "create table t (a WIDGET)", "unknown field type 'WIDGET'"},
    {"FieldWithoutType", "create table t (a)", "has no type"},
    {"Top", "select top 5 * from t", "TOP"},
    {"Parameter", "select * from t where a = ?", "Parameters"},
    {"ProcedureWithParameters", "create procedure p (x long) as select * from t", "parameters"},
    {"ViewOfAnUpdate", "create view v as update t set a = 1", "Only a SELECT"},
    {"UnbalancedParen", "select * from t where (a = 1", "Missing )"},
    {"ExtraParen", "select * from t where a = 1)", "Extra )"},
    {"IsNullTwoArguments", "select * from t where isnull(a, b)", "ISNULL"},
    {"StrayBang", "select ! from t", "'!'"},
    {"StrangeCharacter", "select a ` from t", "Invalid character"},
    {"ExcelWithoutSheet", "select * from [Excel 8.0;Database=x.xls;HDR=YES]", ".[sheet$range]"},
    {"AlterColumn", "alter table t alter column a text(5)", "ALTER TABLE"},
    {"NestedTooDeep", "select * from t where a = ((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((((("
                      "(((((((((((((((((((((((((((((((((((1" ")))))))))))))))))))))))))))))))))))))))))))))))))))))))))))"
                      ")))))))))))))))))))))))))))))))))))))))))))",
     "too complex"},
};

INSTANTIATE_TEST_SUITE_P(Jet, RefusalTest, ::testing::ValuesIn(kRefusals), till::testing::CaseName());

// Statements nested far beyond any the till writes are refused at once,
// in one pass, without recursing level by level.
TEST(Rewrite, DeepNestingIsRefusedNotRecursedInto) {
  constexpr int kDepth = 20000;
  const auto nested = [](const std::string& open, const std::string& inner, const std::string& close) {
    std::string text;
    for (int i = 0; i < kDepth; ++i) text += open;
    text += inner;
    for (int i = 0; i < kDepth; ++i) text += close;
    return text;
  };
  for (const std::string& jet :
       {"select * from t where " + nested("ISNULL(", "a", ")"), "select * from " + nested("(select * from ", "t", ")"),
        "select " + nested("(", "1", ")") + " from t"}) {
    auto result = translateJet(jet);
    ASSERT_TRUE(std::holds_alternative<TranslateError>(result));
    EXPECT_NE(std::get<TranslateError>(result).message.find("too complex"), std::string::npos);
  }
  // As deep as allowed still translates, with every level rewritten.
  const std::string allowed = "select * from t where " + std::string(99, '(') + "ISNULL(a)" + std::string(99, ')');
  auto result = translateJet(allowed);
  ASSERT_TRUE(std::holds_alternative<Translation>(result)) << std::get<TranslateError>(result).message;
  EXPECT_EQ(std::get<Translation>(result).sql,
            "select * from t where " + std::string(99, '(') + "((a) IS NULL)" + std::string(99, ')'));
}

TEST(CommentOpener, FoundOnlyOutsideLiteralsAndNames) {
  struct Case {
    const char* sql;
    std::optional<std::size_t> at;
  } cases[] = {
      {"select a - -b from t", std::nullopt}, {"select '--' , \"/*\" from t", std::nullopt},
      {"select [a--b], `c/*` from t", std::nullopt}, {"select 'it''s' --x", 15},
      {"select a/*b", 8}, {"select \"a\"\"--\" from t", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(commentOpenerAt(c.sql), c.at) << c.sql;
}

TEST(JetDate, FormsUsersType) {
  struct Case {
    const char* literal;
    const char* iso;
  } cases[] = {
      {"2026-12-13", "2026-12-13 00:00:00"},   {"2026/12/13", "2026-12-13 00:00:00"},
      {"2026-12-13 8:05", "2026-12-13 08:05:00"}, {"2026-1-5 8:05:07", "2026-01-05 08:05:07"},
      {"12/13/2026", "2026-12-13 00:00:00"},   {"12/13/26", "2026-12-13 00:00:00"},
      {"1/2/95", "1995-01-02 00:00:00"},       {"12/13/2026 8:05:00 PM", "2026-12-13 20:05:00"},
      {"12:30 AM", "1899-12-30 00:30:00"},     {"8:05", "1899-12-30 08:05:00"},
      {"2024-2-29", "2024-02-29 00:00:00"},    {" 2026-12-13 ", "2026-12-13 00:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(isoFromJetDate(c.literal).value_or("none"), c.iso) << c.literal;
  for (const char* bad : {"", "2026-12", "2026-12-32", "13/13/2026", "25:00", "2026-12-13 8:61", "abc", "13 PM"})
    EXPECT_FALSE(isoFromJetDate(bad)) << bad;
}

TEST(ColumnKinds, ReadBackFromDeclaredTypes) {
  struct Case {
    const char* declared;
    ColumnKind kind;
  } cases[] = {
      {"LONG INTEGER", ColumnKind::Long},     {"INTEGER", ColumnKind::Long},       {"SHORT INTEGER", ColumnKind::Integer},
      {"TEXT(50)", ColumnKind::Text},         {"MEMO TEXT", ColumnKind::Text},     {"DATETIME TEXT", ColumnKind::Date},
      {"CURRENCY REAL", ColumnKind::Double},  {"SINGLE REAL", ColumnKind::Single}, {"YESNO INTEGER", ColumnKind::Boolean},
      {"", ColumnKind::Untyped},              {"BIGINT", ColumnKind::Long},        {"NVARCHAR(10)", ColumnKind::Text},
      {"BLOB", ColumnKind::Untyped},
  };
  for (const auto& c : cases) EXPECT_EQ(columnKindOfDeclaredType(c.declared), c.kind) << c.declared;
}

TEST(Tokenizer, KeepsEveryByte) {
  const char* text = "SELECT [出价/元], 'a''b' , \"c\" FROM t WHERE d = #1/2/2026# AND x!y <> 1.5e3";
  auto tokens = std::get<std::vector<Token>>(tokenizeJet(text));
  std::string joined;
  for (const auto& t : tokens) joined += t.text;
  EXPECT_EQ(joined, text);
}

// The skeleton keeps everything but the contents of text literals, and finds
// exactly the literals the tokenizer finds: quotes inside names and dates are
// not literals.
TEST(Tokenizer, SkeletonEmptiesExactlyTheTextLiterals) {
  struct Case {
    const char* text;
    std::optional<std::string> skeleton;
    std::vector<std::string> texts;
  } cases[] = {
      {"SELECT 名称 FROM t where 编码= \"P1\"", "SELECT 名称 FROM t where 编码= \"\"", {"P1"}},
      {"select 'a''b', \"c\"\"d\" from t", "select '', \"\" from t", {"a'b", "c\"d"}},
      {"select [it's \"x\"] from t where d = #1/2/2026# and e = ''", "select [it's \"x\"] from t where d = #1/2/2026# and e = ''", {""}},
      {"select * from t", "select * from t", {}},
      {"select 'open", std::nullopt, {}},
      {"select [open", std::nullopt, {}},
      {"select #1/2", std::nullopt, {}},
  };
  LiteralSkeleton reused;  // one buffer for all cases, as the lookups use it
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto skeleton = skeletonOf(c.text);
    ASSERT_EQ(skeleton.has_value(), c.skeleton.has_value());
    ASSERT_EQ(skeletonInto(c.text, reused), c.skeleton.has_value());
    if (!skeleton) {
      EXPECT_TRUE(std::holds_alternative<TokenizeError>(tokenizeJet(c.text)));
      continue;
    }
    EXPECT_EQ(skeleton->skeleton, *c.skeleton);
    EXPECT_EQ(skeleton->texts, c.texts);
    EXPECT_EQ(reused.skeleton, *c.skeleton);
    EXPECT_EQ(reused.texts, c.texts);
    std::vector<std::string> tokenTexts;
    const auto tokenized = tokenizeJet(c.text);
    for (const auto& t : std::get<std::vector<Token>>(tokenized))
      if (t.kind == TokenKind::Text) tokenTexts.push_back(t.value);
    EXPECT_EQ(tokenTexts, c.texts);
  }
}

TEST(TranslationCache, EachStatementOfAShapeKeepsItsOwnTexts) {
  const auto lookup = [](const char* code) {
    return translated(std::string("SELECT 名称 FROM 进货 where 编码= \"") + code + "\"");
  };
  const auto codeOf = [](const std::shared_ptr<const Translation>& t) {
    EXPECT_EQ(t->params.size(), 1U);
    return std::get<std::string>(t->params.at(0));
  };
  auto first = lookup("A1");
  auto second = lookup("B2");
  auto third = lookup("C3");  // while the second is still held
  EXPECT_EQ(codeOf(first), "A1");
  EXPECT_EQ(codeOf(second), "B2");
  EXPECT_EQ(codeOf(third), "C3");
  second.reset();
  third.reset();
  auto fourth = lookup("D4");  // nobody holds the last one any more
  auto fifth = lookup("E5");
  EXPECT_EQ(codeOf(first), "A1");
  EXPECT_EQ(codeOf(fourth), "D4");
  EXPECT_EQ(codeOf(fifth), "E5");
  EXPECT_EQ(fourth->sql, first->sql);
  EXPECT_EQ(fifth->sql, first->sql);
}

}  // namespace
}  // namespace till::ado::jet
