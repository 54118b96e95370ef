// Connection and Recordset behaviour the till relies on: open and close
// states, keyset moves, pending edits, AddNew / Update / Delete, transactions,
// the store password and the worksheet import.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "platform/ado/ado_constants.h"
#include "platform/ado/ado_errors.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/internal/store.h"
#include "platform/ado/worksheet_source.h"
#include "store_fixture.h"

namespace till::ado::testing {
namespace {


using ConnectionTest = StoreFixture;
using RecordsetTest = StoreFixture;

// Walks one connection through every state. Close and Execute on a never-opened connection fail
// with kObjectClosed instead of doing nothing. A second Open is refused, and the connection stays
// open and usable, which the count of 2 rows in 出货 then shows.
TEST_F(ConnectionTest, OpenAndCloseFollowTheObjectState) {
  auto c = Connection::create();
  EXPECT_EQ(c->state(), adStateClosed);
  EXPECT_EQ(errorNumberOf([&] { c->close(); }), err::kObjectClosed);
  EXPECT_EQ(errorNumberOf([&] { c->execute("select * from 出货"); }), err::kObjectClosed);
  c->open(connectionStringFor(path_));
  EXPECT_EQ(c->state(), adStateOpen);
  EXPECT_EQ(errorNumberOf([&] { c->open(connectionStringFor(path_)); }), err::kObjectAlreadyOpen);
  EXPECT_EQ(c->state(), adStateOpen);  // still open and usable
  EXPECT_EQ(c->execute("select count(*) from 出货")->value(0).toLong(), 2);
  c->close();
  EXPECT_EQ(c->state(), adStateClosed);
}

// One connection object opened and closed again and again, as the till's
// lookups do: each open goes where its string says, whatever came before.
TEST_F(ConnectionTest, ReopeningFollowsTheConnectionStringOfEachOpen) {
  // The second store gets an empty 出货, so a count of 0 tells it apart from the fixture's store,
  // which has 2 rows. Each count therefore shows which file an open reached.
  const std::string otherPath = (dir_ / "other.mdb").string();
  Catalog::create()->createStore(connectionStringFor(otherPath))->execute(
      "CREATE TABLE 出货 (序号 COUNTER PRIMARY KEY, 编码 TEXT(20))");
  auto c = Connection::create();
  // Opens, counts 出货 and closes again, so every call starts from a closed connection. When the
  // string is empty, Open falls back to the ConnectionString property.
  auto salesIn = [&](const std::string& cs) {
    c->open(cs);
    const long n = c->execute("select count(*) from 出货")->value(0).toLong();
    c->close();
    return n;
  };
  EXPECT_EQ(salesIn(connectionStringFor(path_)), 2);
  EXPECT_EQ(salesIn(connectionStringFor(path_)), 2);
  EXPECT_EQ(salesIn(connectionStringFor(otherPath)), 0);
  // A wrong password leaves the connection closed, as the next line checks, so the following open
  // starts clean.
  EXPECT_EQ(errorNumberOf([&] { c->open(connectionStringFor(path_, "wrong")); }), err::kProviderAuthFailed);
  EXPECT_FALSE(c->isOpen());
  // The ConnectionString property, then Open without a string.
  c->setConnectionString(connectionStringFor(path_));
  // With an empty argument, Open uses the property set just before. Switching the property to
  // otherPath changes the count from 2 to 0.
  EXPECT_EQ(salesIn(""), 2);
  c->setConnectionString(connectionStringFor(otherPath));
  EXPECT_EQ(salesIn(""), 0);
  c->setConnectionString(connectionStringFor(otherPath, "wrong"));
  // A password carried in the property is checked just like one passed to Open.
  EXPECT_EQ(errorNumberOf([&] { c->open(""); }), err::kProviderAuthFailed);
}

// Each case pairs a connection string with the error number its Open must raise. After every
// failure the new connection must still be closed.
TEST_F(ConnectionTest, OpensOnlyWithTheRightPasswordAndAnExistingStore) {
  struct Case {
    std::string connectionString;
    int number;
  } cases[] = {
      {connectionStringFor(path_, "wrong"), err::kProviderAuthFailed},
      {connectionStringFor(path_, ""), err::kProviderAuthFailed},
      {connectionStringFor((dir_ / "missing.mdb").string()), err::kProviderFailed},
      {"Provider=SQLOLEDB;Data Source=" + path_, err::kProviderNotFound},
      {"Provider=Microsoft.Jet.OLEDB.4.0", err::kProviderFailed},
  };
  for (const auto& c : cases) {
    auto conn = Connection::create();
    // The connection string is streamed into the failure message, so a failing case names itself.
    EXPECT_EQ(errorNumberOf([&] { conn->open(c.connectionString); }), c.number) << c.connectionString;
    EXPECT_FALSE(conn->isOpen());
  }
  // A file that is not a store.
  std::string other = (dir_ / "other.mdb").string();
  { auto f = std::fopen(other.c_str(), "w"); std::fputs("not a store", f); std::fclose(f); }
  // A file that exists but holds plain text fails with kProviderFailed, the same number as a
  // missing store.
  EXPECT_EQ(errorNumberOf([&] { Connection::create()->open(connectionStringFor(other)); }), err::kProviderFailed);
}

TEST_F(ConnectionTest, AStoreMadeAnewUnderItsNameIsNotServedByTheOldFile) {
  if (onServer()) GTEST_SKIP() << "about store files";
  // The card 77 row exists only in the old file. The count of 0 at the end shows that the new file
  // was the one opened.
  conn_->execute("INSERT INTO 会员资料 (卡号) VALUES (77)");
  conn_->close();  // its handle waits in the pool, still open on the old file
  // Removes the store file together with its -wal and -shm companions, so no file of the old
  // database remains under the name.
  for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path_ + suffix);
  conn_ = Catalog::create()->createStore(connectionStringFor(path_));
  conn_->execute("CREATE TABLE 会员资料 (卡号 LONG)");
  conn_->close();
  // If a handle still open on the deleted file were used here, the count would read 1.
  auto again = connect();
  EXPECT_EQ(again->execute("select count(*) from 会员资料")->value(0).toLong(), 0);
}

// Keys match in any letter case and backslashes in the path become forward slashes. A
// double-quoted value may hold ';', and a doubled quote inside it stands for one quote. The empty
// segment ";;" is skipped.
TEST(ConnectionString, ParsedAsTheJetProviderDid) {
  auto s = parseConnectionString(
      "provider=microsoft.jet.oledb.4.0; Data Source=C:\\till\\Dava\\shopdb.mdb;Persist security info=false;"
      "Jet OLEDB:Database password=\"a;b\"\"c\";;User ID=Admin");
  EXPECT_EQ(s.dataSource, "C:/till/Dava/shopdb.mdb");
  EXPECT_EQ(s.password, "a;b\"c");
  EXPECT_EQ(s.userId, "Admin");
  EXPECT_FALSE(s.persistSecurityInfo);
  // When a key repeats, the last value wins, so the result is "y".
  EXPECT_EQ(parseConnectionString("Data Source=x;Data Source=y").dataSource, "y");
  // A segment with no '=' is refused with kArgumentsWrongType rather than ignored.
  EXPECT_EQ(errorNumberOf([] { parseConnectionString("Data Source=x;garbage"); }), err::kArgumentsWrongType);
}

// TILL_SETTINGS points at a path that does not exist. That leaves only the default and
// TILL_DATABASE_PASSWORD as sources for the password, and the default is expected to equal
// kTestPassword. Both variables are unset at the end.
TEST(ConnectionString, DatabasePasswordIsASettingWithTheDocumentedDefault) {
  ::unsetenv("TILL_DATABASE_PASSWORD");
  ::setenv("TILL_SETTINGS", "/nonexistent/till-settings", 1);
  EXPECT_EQ(storePassword(), kTestPassword);
  ::setenv("TILL_DATABASE_PASSWORD", "other", 1);
  EXPECT_EQ(storePassword(), "other");
  ::unsetenv("TILL_DATABASE_PASSWORD");
  ::unsetenv("TILL_SETTINGS");
}

// The keyset opens on its first row, 'A01'; the last row is 'b02'. Moving back past the first row
// sets BOF. At BOF, reading a value or moving back again raises kNoCurrentRecord.
TEST_F(RecordsetTest, KeysetMovesAndCounts) {
  auto rs = openKeyset("select * from 出货");
  EXPECT_EQ(rs->recordCount(), 2);
  EXPECT_FALSE(rs->bof());
  EXPECT_EQ(rs->value("编码").toText(), "A01");
  rs->moveLast();
  EXPECT_EQ(rs->value(1).toText(), "b02");
  rs->movePrevious();
  EXPECT_EQ(rs->value(1).toText(), "A01");
  rs->movePrevious();
  EXPECT_TRUE(rs->bof());
  EXPECT_EQ(errorNumberOf([&] { rs->value(0); }), err::kNoCurrentRecord);
  EXPECT_EQ(errorNumberOf([&] { rs->movePrevious(); }), err::kNoCurrentRecord);
  // From BOF, move(2) lands on the second row, 'b02', so BOF counts as one place before row 1.
  rs->move(2);
  EXPECT_EQ(rs->value(1).toText(), "b02");
  rs->moveNext();
  EXPECT_TRUE(rs->eof());
  EXPECT_EQ(errorNumberOf([&] { rs->moveNext(); }), err::kNoCurrentRecord);
  // At EOF, an unknown name or an out-of-range index still gives kItemNotFound, not
  // kNoCurrentRecord, so the field lookup fails before any current-record check.
  EXPECT_EQ(errorNumberOf([&] { rs->value("没有"); }), err::kItemNotFound);
  EXPECT_EQ(errorNumberOf([&] { rs->value(99); }), err::kItemNotFound);
}

// 单号 = 7 matches no row. With nothing to stand on, the cursor is at BOF and EOF at once and the
// count is 0.
TEST_F(RecordsetTest, EmptyResultIsBothBofAndEof) {
  auto rs = openKeyset("SELECT * FROM 出货 where 单号 = 7");
  EXPECT_TRUE(rs->eof());
  EXPECT_TRUE(rs->bof());
  EXPECT_EQ(rs->recordCount(), 0);
  EXPECT_EQ(errorNumberOf([&] { rs->value("单号"); }), err::kNoCurrentRecord);
}

// A row inserted through another connection after Open is not seen: the count stays 2 and the last
// row is still 'b02'.
TEST_F(RecordsetTest, CountIsExactAsOfOpenWhateverOthersDoAfter) {
  auto rs = openKeyset("select * from 出货");
  auto other = connect();
  other->execute("INSERT INTO 出货 (编码, 单号) VALUES ('C', 2)");
  EXPECT_EQ(rs->recordCount(), 2);
  rs->moveLast();
  EXPECT_EQ(rs->value("编码").toText(), "b02");
}

// A result too long to be read at once is read lazily from a snapshot taken
// at Open; a short one is read whole at Open. Both must keep the rows of Open.
// The long one spans several of the pages a PostgreSQL cursor reads at a time.
class LongResultTest : public StoreFixture {
 protected:
  // 600 rows make the first two cases long enough to be read lazily.
  static constexpr int kMembers = 600;
  void SetUp() override {
    StoreFixture::SetUp();
    // All 600 inserts run in one transaction and are committed together.
    conn_->beginTrans();
    for (int i = 1; i <= kMembers; ++i)
      conn_->execute("INSERT INTO 会员资料 (卡号, 姓名) VALUES (" + std::to_string(i) + ", 'm')");
    conn_->commitTrans();
  }
  // 卡号 of every row from the current one to EOF.
  static std::vector<long> cardsToEnd(Recordset& rs) {
    std::vector<long> cards;
    for (; !rs.eof(); rs.moveNext()) cards.push_back(rs.value("卡号").toLong());
    return cards;
  }
  // The range is inclusive: cardsFromTo(1, 10) gives the ten values 1 to 10.
  static std::vector<long> cardsFromTo(long first, long last) {
    std::vector<long> cards;
    for (long c = first; c <= last; ++c) cards.push_back(c);
    return cards;
  }
};

// The cases are a long keyset, a long read-only result from execute, and a short keyset read whole
// at Open.
TEST_F(LongResultTest, RowsAndCountAreThoseOfOpenWhateverOthersCommit) {
  struct Case {
    const char* name;
    const char* sql;
    bool keyset;
  } cases[] = {
      {"long keyset", "select * from 会员资料 order by 卡号", true},
      {"long read-only", "select * from 会员资料 order by 卡号", false},
      {"short keyset", "select * from 会员资料 where 卡号 <= 10 order by 卡号", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto rs = c.keyset ? openKeyset(c.sql) : conn_->execute(c.sql);
    // expected is 10 for the short query and 600 for the others. It is also the card of the
    // result's last row, which the other connection renames.
    long expected = std::string(c.sql).find("<= 10") != std::string::npos ? 10 : kMembers;
    auto other = connect();
    // Card 0 would sort first under 'order by 卡号'. The list must still start at 1, so the new row
    // is not seen.
    other->execute("INSERT INTO 会员资料 (卡号, 姓名) VALUES (0, 'new')");
    other->execute("UPDATE 会员资料 SET 姓名 = 'late' WHERE 卡号 = " + std::to_string(expected));
    other->close();
    EXPECT_EQ(rs->recordCount(), expected);
    EXPECT_EQ(cardsToEnd(*rs), cardsFromTo(1, expected));
    rs->moveLast();
    // moveLast then movePrevious lands on expected − 1, that is 599 or 9.
    rs->movePrevious();
    EXPECT_EQ(rs->value("卡号").toLong(), expected - 1);
    // Removes card 0 so the next case starts from the same 600 rows.
    conn_->execute("DELETE FROM 会员资料 WHERE 卡号 = 0");
  }
}

// Card 601 is added through the recordset, then row 1 is edited and saved by a move. Walking on
// from row 2 must give 2 to 601 once each: the added row appears only at the end, never a second
// time from the snapshot.
TEST_F(LongResultTest, RowsAddedThroughTheRecordsetAppearOnceAtTheEnd) {
  auto rs = openKeyset("select * from 会员资料 order by 卡号");
  rs->addNew();
  rs->setValue("卡号", Variant(std::int32_t{kMembers + 1}));
  rs->update();
  rs->moveFirst();
  rs->setValue("姓名", Variant("first"));  // saved by the move
  rs->moveNext();
  EXPECT_EQ(cardsToEnd(*rs), cardsFromTo(2, kMembers + 1));
  EXPECT_EQ(rs->recordCount(), kMembers + 1);
  rs->moveFirst();
  EXPECT_EQ(rs->value("姓名").toText(), "first");
}

// The first open is closed at once, so this connection's handle has seen the schema as it stood
// before the new table. The table made on another connection must still be writable straight away.
TEST_F(RecordsetTest, ATableMadeThroughAnotherConnectionCanBeWrittenAtOnce) {
  openKeyset("select * from 出货")->close();  // this connection's handle knows the schema of then
  auto other = connect();
  other->execute("CREATE TABLE 新表 (序号 COUNTER PRIMARY KEY, 名称 TEXT(20))");
  auto rs = openKeyset("select * from 新表");
  rs->addNew();
  rs->setValue("名称", Variant("一"));
  rs->update();
  // Reading back through the other connection shows the row reached the store.
  EXPECT_EQ(other->execute("select 名称 from 新表")->value(0).toText(), "一");
}

// AddNew on the 2-row 出货 table. Update fills the counter, giving 序号 3, and the count rises to 3.
TEST_F(RecordsetTest, AddNewAndUpdateAppendsARowWithItsCounter) {
  auto rs = openKeyset("select * from 出货");
  rs->addNew();
  EXPECT_EQ(rs->editMode(), adEditAdd);
  rs->setValue(1, Variant("C03"));
  rs->setValue("数量", Variant(2.5));  // a Long field takes it rounded half to even
  // The date text is converted at assignment and reads back as the Date 2026-12-14 09:30:00.
  rs->setValue("时间", Variant("2026-12-14 9:30"));
  rs->setValue("单号", Variant(std::int16_t{2}));
  EXPECT_EQ(rs->value(1).toText(), "C03");  // the pending value shows
  rs->update();
  EXPECT_EQ(rs->value("序号").toLong(), 3);
  EXPECT_EQ(rs->value("数量").toLong(), 2);
  EXPECT_TRUE(rs->value("时间").sameAs(Variant(makeDate(2026, 12, 14, 9, 30, 0))));
  EXPECT_EQ(rs->recordCount(), 3);
  // moveFirst then moveLast shows the new row kept at the end of the keyset. A separate query then
  // finds it in the store by 单号 2.
  rs->moveFirst();
  rs->moveLast();
  EXPECT_EQ(rs->value(1).toText(), "C03");
  auto check = openKeyset("select 编码 from 出货 where 单号 = 2");
  EXPECT_EQ(check->value(0).toText(), "C03");
}

// Setting a value on the current row starts an edit without an explicit call. Moving off the row
// saves it, and AddNew saves it too. cancelUpdate then drops only the empty new row.
TEST_F(RecordsetTest, PendingEditIsSavedByMoveAndByAddNew) {
  auto rs = openKeyset("select * from 出货 order by 序号");
  rs->setValue("备注", Variant("改"));
  EXPECT_EQ(rs->editMode(), adEditInProgress);
  rs->moveNext();  // saves the change
  // The edit appends to row 2's current 备注, read while the edit is pending, giving '老客修改.'.
  rs->setValue("备注", Variant(rs->value("备注").toText() + "修改."));
  rs->addNew();  // saves that one too
  rs->cancelUpdate();
  auto check = openKeyset("select 备注 from 出货 order by 序号");
  EXPECT_EQ(check->value(0).toText(), "改");
  check->moveNext();
  EXPECT_EQ(check->value(0).toText(), "老客修改.");
  // A row seen again shows its current values.
  rs->moveFirst();
  EXPECT_EQ(rs->value("备注").toText(), "改");
}

// Each value is converted when it is assigned, so a wrong kind fails with kProviderTypeMismatch
// before Update. Empty text counts as no number.
TEST_F(RecordsetTest, WrongKindOfValueFailsAtAssignment) {
  auto rs = openKeyset("select * from 出货");
  EXPECT_EQ(errorNumberOf([&] { rs->setValue("数量", Variant("abc")); }), err::kProviderTypeMismatch);
  EXPECT_EQ(errorNumberOf([&] { rs->setValue("时间", Variant("not a date")); }), err::kProviderTypeMismatch);
  EXPECT_EQ(errorNumberOf([&] { rs->setValue("数量", Variant("")); }), err::kProviderTypeMismatch);
  // NaN and the infinities are no amount and no date (SQLite would keep NaN as Null).
  for (double odd : {std::nan(""), HUGE_VAL, -HUGE_VAL})
    for (const char* field : {"数量", "单价", "时间"})
      EXPECT_EQ(errorNumberOf([&] { rs->setValue(field, Variant(odd)); }), err::kProviderTypeMismatch) << field;
  EXPECT_EQ(rs->editMode(), adEditNone);  // a refused value leaves nothing pending
  rs->setValue("数量", Variant("12"));     // text that reads as a number is taken
  rs->update();
  // After update, the Long field reads back as the 32-bit integer 12, not as the text '12'.
  EXPECT_TRUE(rs->value("数量").sameAs(Variant(std::int32_t{12})));
}

// Date text in the store is read strictly: a day the month does not have is
// no date (SQLite's text would otherwise roll on into the next month).
TEST_F(RecordsetTest, StoredDateTextIsReadStrictly) {
  if (onServer()) GTEST_SKIP() << "a date field on the server holds dates only, never other text";
  // Each stored text is paired with whether it must read as a date. 2024 is a leap year, so 02-29
  // is valid there but not in 2023. Hour 24, month 13, day 31 of April and year 0000 are refused.
  struct Case {
    const char* stored;
    bool isDate;
  } cases[] = {
      {"2026-02-28 10:00:00", true}, {"2024-02-29", true},       {"2026-02-31 00:00:00", false},
      {"2023-02-29", false},         {"2026-04-31", false},      {"0000-01-01", false},
      {"2026-12-13 24:00:00", false}, {"2026-13-01", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // The text is written through the store handle, not through a Recordset, so the field holds
    // exactly these characters.
    conn_->handle().exec("UPDATE 出货 SET 时间 = '" + std::string(c.stored) + "' WHERE 序号 = 1");
    // Max(时间) checks that an aggregate over the column follows the same strict reading.
    auto rs = openKeyset("select 时间, Max(时间) AS 最后 from 出货 where 序号 = 1");
    EXPECT_EQ(rs->value("时间").type() == VarType::Date, c.isDate);
    EXPECT_EQ(rs->value("最后").type() == VarType::Date, c.isDate);
    if (!c.isDate) {
      EXPECT_EQ(rs->value("时间").toText(), c.stored);  // shown as it stands, never as another day
    }
  }
}

// The query leaves out the row with 序号 2, and the inserted 'c' makes two rows to delete. After
// each delete the current row has no values. Update with nothing pending raises no error, and
// moveNext steps on.
TEST_F(RecordsetTest, DeleteEachRecordAsTheOperatorClearDoes) {
  conn_->execute("INSERT INTO 操作员 (代码) VALUES ('c')");
  auto rs = openKeyset("SELECT * FROM 操作员 where 序号 <> 2");
  std::int32_t n = rs->recordCount();
  EXPECT_EQ(n, 2);
  for (std::int32_t i = 0; i < n; ++i) {
    rs->deleteRecord(adAffectCurrent);
    EXPECT_EQ(errorNumberOf([&] { rs->value(0); }), err::kNoCurrentRecord);
    rs->update();  // nothing pending: no error
    rs->moveNext();
  }
  // After two deletes and two moves the cursor is at EOF and the count has dropped to 0.
  EXPECT_TRUE(rs->eof());
  EXPECT_EQ(rs->recordCount(), 0);
  // Only the row with 序号 2, which was outside the query, remains.
  auto left = openKeyset("select 序号 from 操作员");
  EXPECT_EQ(left->recordCount(), 1);
  EXPECT_EQ(left->value(0).toLong(), 2);
}

// Whether a name is a table is remembered between opens; a name that turns
// from a view into a table (in a transaction or out of one) is written
// through as soon as it is one.
TEST_F(RecordsetTest, ANameThatBecomesATableIsWrittenThrough) {
  // The whole sequence runs once outside a transaction and once inside one.
  for (bool inTransaction : {false, true}) {
    SCOPED_TRACE(inTransaction);
    conn_->execute("CREATE VIEW 名单 AS SELECT 卡号, 姓名 FROM 会员资料");
    // The view is opened twice so the name is remembered as not a table. AddNew is refused with
    // kNotSupported both times.
    for (int i = 0; i < 2; ++i) {
      auto view = openKeyset("select * from 名单");
      EXPECT_EQ(errorNumberOf([&] { view->addNew(); }), err::kNotSupported);
      view->close();
    }
    if (inTransaction) conn_->beginTrans();
    conn_->execute("DROP VIEW 名单");
    // The same name now names a table, and the next open must treat it as writable despite what
    // was remembered.
    conn_->execute("CREATE TABLE 名单 (卡号 LONG, 姓名 TEXT(20))");
    auto table = openKeyset("select * from 名单");
    table->addNew();
    table->setValue(0, Variant(7));
    table->update();
    table->close();
    if (inTransaction) conn_->commitTrans();
    EXPECT_EQ(conn_->execute("select count(*) from 名单")->value(0).toLong(), 1);
    // Dropped so the second pass can create the view again.
    conn_->execute("DROP TABLE 名单");
  }
}

TEST_F(RecordsetTest, FieldsFollowAChangeOfTheTableOnEitherConnection) {
  // The second open reuses the prepared statement of the first.
  for (bool changedElsewhere : {false, true}) {
    SCOPED_TRACE(changedElsewhere);
    // Each pass adds its own column and card, so the second pass does not clash with what the
    // first added.
    const std::string column = changedElsewhere ? "积分" : "等级";
    const std::string card = changedElsewhere ? "9" : "8";
    // Newest first puts the row just inserted on the current row when the recordset opens.
    const std::string newestFirst = "select * from 会员资料 order by 序号 desc";
    auto before = openKeyset(newestFirst);
    // The field count before the ALTER. The added column is expected at index fields, just past
    // the old ones.
    const int fields = before->fieldCount();
    before->close();
    auto other = connect();
    (changedElsewhere ? other : conn_)->execute("ALTER TABLE 会员资料 ADD COLUMN " + column + " LONG");
    (changedElsewhere ? other : conn_)->execute("INSERT INTO 会员资料 (卡号, " + column + ") VALUES (" + card + ", 40)");
    other->close();
    auto after = openKeyset(newestFirst);
    ASSERT_EQ(after->fieldCount(), fields + 1);
    EXPECT_EQ(after->fieldName(fields), column);
    EXPECT_EQ(after->value(fields).toLong(), 40);
    after->setValue(fields, Variant(41));  // the new column is the table's own, so it can be written
    after->update();
    after->close();
    // A plain query reads 41 back from the store, so the write through the new column landed.
    EXPECT_EQ(conn_->execute("select " + column + " from 会员资料 where 卡号 = " + card)->value(0).toLong(), 41);
  }
}

// A view, a computed column and a recordset returned by execute each refuse writes with
// kNotSupported.
TEST_F(RecordsetTest, ReadOnlySourcesRefuseWrites) {
  auto view = openKeyset("SELECT * FROM 数量库存");
  EXPECT_EQ(errorNumberOf([&] { view->addNew(); }), err::kNotSupported);
  EXPECT_EQ(errorNumberOf([&] { view->setValue(0, Variant("x")); }), err::kNotSupported);
  auto computed = openKeyset("SELECT 编码, 数量 * 2 AS 双 FROM 出货");
  EXPECT_EQ(errorNumberOf([&] { computed->setValue("双", Variant(1)); }), err::kNotSupported);
  auto executed = conn_->execute("select * from 出货");
  EXPECT_EQ(errorNumberOf([&] { executed->addNew(); }), err::kNotSupported);
}

// A statement with no rows leaves the Recordset closed, so Update and Close fail with
// kObjectClosed. The delete still ran, and 出货 is empty afterwards.
TEST_F(RecordsetTest, StatementsWithoutRowsLeaveTheRecordsetClosed) {
  auto rs = Recordset::create();
  rs->open("delete from 出货", conn_, adOpenKeyset, adLockOptimistic, adCmdText);
  EXPECT_EQ(rs->state(), adStateClosed);
  EXPECT_EQ(errorNumberOf([&] { rs->update(); }), err::kObjectClosed);
  EXPECT_EQ(errorNumberOf([&] { rs->close(); }), err::kObjectClosed);
  EXPECT_EQ(openKeyset("select * from 出货")->recordCount(), 0);
  // −1 is a marker that execute must overwrite. Two 进货 rows have 编码 'A01', so 2 are affected.
  long affected = -1;
  conn_->execute("UPDATE 进货 SET 批号 = 9 WHERE 编码 = 'A01'", &affected);
  EXPECT_EQ(affected, 2);
}

TEST_F(RecordsetTest, OpenStatesAndFailedOpens) {
  auto rs = openKeyset("select * from 出货");
  EXPECT_EQ(errorNumberOf([&] { rs->open("select * from 出货", conn_); }), err::kObjectAlreadyOpen);
  EXPECT_EQ(rs->value(1).toText(), "A01");  // the first query's recordset stays usable
  auto bad = Recordset::create();
  // A missing table gives kProviderNoSuchTable. The recordset stays closed and the connection
  // stays open.
  EXPECT_EQ(errorNumberOf([&] { bad->open("select * from 无表", conn_); }), err::kProviderNoSuchTable);
  EXPECT_EQ(bad->state(), adStateClosed);
  EXPECT_TRUE(conn_->isOpen());
  auto closed = Connection::create();
  // A connection that was never opened is refused with kInvalidConnection rather than
  // kObjectClosed.
  EXPECT_EQ(errorNumberOf([&] { bad->open("select * from 出货", closed); }), err::kInvalidConnection);
  // Closing the connection closes its recordsets.
  conn_->close();
  // Closing the connection also closed the recordset opened on it earlier.
  EXPECT_EQ(rs->state(), adStateClosed);
}

// Given a connection string instead of a Connection, the recordset opens its own. Closing the
// recordset closes that connection too.
TEST_F(RecordsetTest, RecordsetOnAConnectionStringOwnsItsConnection) {
  auto rs = Recordset::create();
  rs->open("select * from 出货", Variant(connectionStringFor(path_)), adOpenKeyset, adLockOptimistic);
  EXPECT_EQ(rs->recordCount(), 2);
  auto own = rs->activeConnection();
  rs->close();
  EXPECT_FALSE(own->isOpen());
}

// beginTrans returns level 1, and a second begin is refused rather than nested. The insert is
// visible inside the transaction and gone after rollback. commitTrans with no transaction is
// refused.
TEST_F(RecordsetTest, TransactionsAreSeenInsideAndUndoneByRollback) {
  EXPECT_EQ(conn_->beginTrans(), 1);
  EXPECT_EQ(errorNumberOf([&] { conn_->beginTrans(); }), err::kOperationNotAllowed);
  conn_->execute("INSERT INTO 出货 (编码, 单号) VALUES ('T', 5)");
  EXPECT_EQ(openKeyset("select * from 出货 where 单号 = 5")->recordCount(), 1);
  conn_->rollbackTrans();
  EXPECT_EQ(openKeyset("select * from 出货 where 单号 = 5")->recordCount(), 0);
  EXPECT_EQ(errorNumberOf([&] { conn_->commitTrans(); }), err::kOperationNotAllowed);
  conn_->beginTrans();
  conn_->execute("INSERT INTO 出货 (编码, 单号) VALUES ('T', 5)");
  conn_->commitTrans();
  // A fresh connection sees the committed row.
  EXPECT_EQ(connect()->execute("select * from 出货 where 单号 = 5")->recordCount(), 1);
}

// The 30-character code is too long for TEXT(20), and the select names a missing table. Neither
// failure ends the transaction, so both good inserts commit and the count is 2.
TEST_F(RecordsetTest, AFailedStatementInsideATransactionUndoesOnlyItself) {
  conn_->beginTrans();
  conn_->execute("INSERT INTO 出货 (编码, 单号) VALUES ('T', 6)");
  EXPECT_EQ(errorNumberOf([&] { conn_->execute("INSERT INTO 出货 (编码, 单号) VALUES ('" + std::string(30, 'x') + "', 6)"); }),
            err::kProviderFieldTooSmall);
  EXPECT_EQ(errorNumberOf([&] { conn_->execute("select * from 没有"); }), err::kProviderNoSuchTable);
  conn_->execute("INSERT INTO 出货 (编码, 单号) VALUES ('U', 6)");
  conn_->commitTrans();
  EXPECT_EQ(connect()->execute("select * from 出货 where 单号 = 6")->recordCount(), 2);
}

// A workbook reader that serves one range and records what it was asked.
class FakeWorksheets : public WorksheetRangeReader {
 public:
  // Records the request as "file|sheet|range" and returns the prepared grid whatever was asked.
  VariantArray read(const std::string& file, const std::string& sheet, const std::string& range) override {
    asked = file + "|" + sheet + "|" + range;
    return grid;
  }
  std::string asked;
  VariantArray grid;
};

// Each test gets the fake reader. TearDown puts back the reader that was there before, so later
// tests see it unchanged.
class WorksheetImport : public StoreFixture {
 protected:
  void SetUp() override {
    StoreFixture::SetUp();
    fake_ = std::make_shared<FakeWorksheets>();
    previous_ = setWorksheetRangeReader(fake_);
  }
  void TearDown() override {
    setWorksheetRangeReader(previous_);
    StoreFixture::TearDown();
  }
  void sheet(std::vector<std::vector<Variant>> rows) {
    // The grid is 1-based and sized from the row count and the first row's width, so rows[0][0]
    // lands at (1, 1).
    fake_->grid = VariantArray::grid(static_cast<std::int32_t>(rows.size()), static_cast<std::int32_t>(rows[0].size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
      for (std::size_t c = 0; c < rows[r].size(); ++c)
        fake_->grid.at(static_cast<std::int32_t>(r + 1), static_cast<std::int32_t>(c + 1)) = rows[r][c];
  }
  std::shared_ptr<FakeWorksheets> fake_;
  std::shared_ptr<WorksheetRangeReader> previous_;
};

TEST_F(WorksheetImport, AppendsRowsMatchingTheHeaderByName) {
  // Header in another order than the table's fields, and in other letter case.
  sheet({{Variant("密码"), Variant("代码"), Variant("日期")},
         {Variant("p1"), Variant("c1"), Variant(makeDate(2026, 12, 13))},
         {Variant("p2"), Variant("c2"), Variant()}});
  long affected = 0;
  // The reader receives the path with slashes, the sheet without its '$' and the range as written.
  // With HDR=YES the first grid row is the header, so three grid rows append two records.
  conn_->execute("INSERT INTO [操作员] SELECT * FROM [Excel 8.0;Database=C:\\shop\\ZOrevaziz.xls;HDR=YES].[操作$B7:D9];",
                 &affected);
  EXPECT_EQ(fake_->asked, "C:/shop/ZOrevaziz.xls|操作|B7:D9");
  EXPECT_EQ(affected, 2);
  auto rs = openKeyset("select 代码, 密码, 日期 from 操作员 where 序号 > 3 order by 序号");
  EXPECT_EQ(rs->value(0).toText(), "c1");
  EXPECT_EQ(rs->value(1).toText(), "p1");
  EXPECT_TRUE(rs->value(2).sameAs(Variant(makeDate(2026, 12, 13))));
  rs->moveNext();
  EXPECT_EQ(rs->value(0).toText(), "c2");
  // An empty Variant in the grid arrives in the store as Null.
  EXPECT_TRUE(rs->value(2).isNull());
}

// The header '工号' matches no field of 操作员. The statement fails with kProviderErrorsInCommand and
// quotes that name, and the table keeps its 2 rows.
TEST_F(WorksheetImport, UnknownHeaderNameFailsAndAppendsNothing) {
  sheet({{Variant("代码"), Variant("工号")}, {Variant("c1"), Variant(7)}});
  try {
    conn_->execute("INSERT INTO [操作员] SELECT * FROM [Excel 8.0;Database=/x/ZOrevaziz.xls;HDR=YES].[操作$B7:C8];");
    ADD_FAILURE() << "appended";
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), err::kProviderErrorsInCommand);
    EXPECT_NE(e.description().find("'工号'"), std::string::npos) << e.description();
  }
  EXPECT_EQ(openKeyset("select * from 操作员")->recordCount(), 2);
}

// With no reader set, the range cannot be read and the statement fails with kProviderFailed.
// TearDown then restores the previous reader.
TEST_F(WorksheetImport, WithoutAReaderTheStatementFailsClearly) {
  setWorksheetRangeReader(nullptr);
  EXPECT_EQ(errorNumberOf([&] {
              conn_->execute("INSERT INTO [操作员] SELECT * FROM [Excel 8.0;Database=/x.xls;HDR=YES].[操作$B7:C8]");
            }),
            err::kProviderFailed);
}

// The second data row's code is 21 characters, too long for its field. The first row, which fits,
// is not kept either: the count stays 2.
TEST_F(WorksheetImport, TextLongerThanItsFieldIsRefusedAndNothingAppended) {
  sheet({{Variant("代码"), Variant("密码")}, {Variant("c1"), Variant("p1")}, {Variant(std::string(21, 'x')), Variant("p2")}});
  EXPECT_EQ(errorNumberOf([&] {
              conn_->execute("INSERT INTO [操作员] SELECT * FROM [Excel 8.0;Database=/x/ZOrevaziz.xls;HDR=YES].[操作$B7:C9];");
            }),
            err::kProviderFieldTooSmall);
  EXPECT_EQ(openKeyset("select * from 操作员")->recordCount(), 2);
}

// A TEXT(n) field holds at most n characters, as Jet's did, on every write
// path; the refusal is Jet's "field is too small" and names the field.
// 出货.编码 is TEXT(20).
TEST_F(RecordsetTest, TextLongerThanItsFieldIsRefusedOnEveryWritePath) {
  // The lengths sit at the limit: 20 fits and 21 is refused. 100000 checks that a very large value
  // is refused the same way.
  const std::string longest(20, 'x'), tooLong(21, 'x'), huge(100000, 'x');
  std::string chinese;
  for (int i = 0; i < 20; ++i) chinese += "码";  // 20 characters, 60 bytes: fits
  struct Case {
    const char* name;
    std::function<void()> write;
    // UpdateByExpression is refused because row 1's 'A01' joined to 20 x's makes 23 characters.
    // The earlier refused update left that row unchanged.
    bool refused;
  } cases[] = {
      {"InsertLongest", [&] { conn_->execute("INSERT INTO 出货 (编码, 单号) VALUES ('" + longest + "', 9)"); }, false},
      {"InsertCharactersNotBytes", [&] { conn_->execute("INSERT INTO 出货 (编码, 单号) VALUES ('" + chinese + "', 9)"); },
       false},
      {"InsertTooLong", [&] { conn_->execute("INSERT INTO 出货 (编码, 单号) VALUES ('" + tooLong + "', 9)"); }, true},
      {"UpdateHuge", [&] { conn_->execute("UPDATE 出货 SET 编码 = '" + huge + "' WHERE 序号 = 1"); }, true},
      {"UpdateByExpression", [&] { conn_->execute("UPDATE 出货 SET 编码 = 编码 & '" + longest + "' WHERE 序号 = 1"); },
       true},
      {"AddNewUpdate",
       [&] {
         auto rs = openKeyset("select * from 出货");
         rs->addNew();
         rs->setValue("编码", Variant(huge));
         rs->update();
       },
       true},
      {"EditUpdate",
       [&] {
         // Without AddNew, setValue starts an edit on row 1 and update sends it.
         auto rs = openKeyset("select * from 出货 where 序号 = 1");
         rs->setValue("编码", Variant(tooLong));
         rs->update();
       },
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The longest code before the write. A refused write must leave it unchanged, so no part of
    // the statement is kept.
    const auto before = openKeyset("select count(*), max(length(编码)) from 出货")->value(1).toLong();
    try {
      c.write();
      EXPECT_FALSE(c.refused) << "stored";
    } catch (const AutomationError& e) {
      EXPECT_TRUE(c.refused) << e.description();
      EXPECT_EQ(e.number(), err::kProviderFieldTooSmall);
      EXPECT_NE(e.description().find("field is too small"), std::string::npos) << e.description();
      EXPECT_NE(e.description().find("'编码'"), std::string::npos) << e.description();
    }
    const auto after = openKeyset("select max(length(编码)) from 出货")->value(0).toLong();
    // No write path may leave more than 20 characters in 编码.
    EXPECT_LE(after, 20);
    if (c.refused) {
      EXPECT_EQ(after, before);
    }
  }
}

// Drives the objects by member name through call, get and put, as scripts reach them. Arguments go
// in as Variants in Open's order.
TEST_F(RecordsetTest, ByNameFaceAsScriptsCallIt) {
  ObjectRef cn = Connection::create();
  cn->call("Open", {Variant(connectionStringFor(path_)), Variant(""), Variant(""), Variant(-1)});
  ObjectRef rs = Recordset::create();
  rs->call("Open", {Variant("select * from 出货 order by 序号"), Variant(cn), Variant(adOpenKeyset),
                    Variant(adLockOptimistic), Variant(adCmdText)});
  EXPECT_EQ(rs->get("RecordCount").toLong(), 2);
  EXPECT_FALSE(rs->get("EOF").toBool());
  // Fields(1) is the second field, 编码, matching value(1) on the direct interface.
  ObjectRef field = rs->call("Fields", {Variant(1)}).object();
  EXPECT_EQ(field->get("Value").toText(), "A01");
  EXPECT_EQ(field->get("Name").toText(), "编码");
  ObjectRef fields = rs->get("Fields").object();
  // 出货 has 8 fields.
  EXPECT_EQ(fields->get("Count").toLong(), 8);
  rs->call("AddNew");
  // Item by name returns a Field object. Putting its Value inside AddNew sets the new row's code.
  fields->call("Item", {Variant("编码")}).object()->put("Value", Variant("N1"));
  rs->call("Update");
  EXPECT_EQ(rs->get("RecordCount").toLong(), 3);
  rs->call("Close");
  EXPECT_EQ(rs->get("State").toLong(), adStateClosed);
  // Execute on a statement without rows still returns an object, and its State is closed.
  ObjectRef none = cn->call("Execute", {Variant("delete from 出货")}).object();
  EXPECT_EQ(none->get("State").toLong(), adStateClosed);
  cn->call("Close");
  // A second Close raises kObjectClosed through the by-name face, as the direct call does.
  try {
    cn->call("Close");
    ADD_FAILURE();
  } catch (const AutomationError& e) {
    EXPECT_EQ(e.number(), err::kObjectClosed);
  }
}

}  // namespace
}  // namespace till::ado::testing

#include "platform/ado/registration.h"
#include "platform/automation/objects.h"

namespace till::ado::testing {
namespace {

TEST_F(RecordsetTest, CreatedByProgIdAsScriptsDo) {
  ObjectRef cat = CreateObject(kCatalogProgId);
  // Setting ActiveConnection to a string opens the catalog on that store. Its Tables collection
  // then lists 出货 with Type "TABLE".
  cat->put("ActiveConnection", Variant(connectionStringFor(path_)));
  ObjectRef tables = cat->get("Tables").object();
  bool sawSales = false;
  // Count is read again on every pass, and items are numbered from 0.
  for (std::int32_t i = 0; i < tables->get("Count").toLong(); ++i) {
    ObjectRef t = tables->call("Item", {Variant(i)}).object();
    // sawSales takes the Type check of the entry named 出货, so it is true only if that entry is a
    // table.
    if (t->get("Name").toText() == "出货") sawSales = t->get("Type").toText() == "TABLE";
  }
  EXPECT_TRUE(sawSales);
  ObjectRef cn = CreateObject(kConnectionProgId);
  cn->call("Open", {Variant(connectionStringFor(path_))});
  ObjectRef rs = CreateObject(kRecordsetProgId);
  rs->call("Open", {Variant("select 编码 from 出货 order by 序号"), Variant(cn), Variant(adOpenKeyset),
                    Variant(adLockOptimistic), Variant(adCmdText)});
  EXPECT_EQ(rs->call("Fields", {Variant("编码")}).object()->get("Value").toText(), "A01");
  cn->call("Close");
}

}  // namespace
}  // namespace till::ado::testing
