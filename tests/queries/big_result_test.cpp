// The largest results the query pages and the code list take, and one more.
#include <sqlite3.h>

#include "tests/support/store_engine.h"
#include "tests/queries/query_fixture.h"

namespace till::tillkit::testing {
namespace {

// The largest row counts each target takes; one more is refused with a message that quotes the
// number.
constexpr long kPageLimit = 65516;
constexpr long kCodeListLimit = 65490;

class ManyMembers : public QueryFixture {
 protected:
  // Adds `count` members (卡号 from 1) in one transaction of prepared
  // inserts, straight into the store's file: the database layer would take
  // a good while for so many.
  void SetUp() override {
    // addMembers opens the store's file with SQLite, which a Postgres store does not use.
    if (::till::testing::testEngine() == ::till::testing::StoreEngine::kPostgres)
      GTEST_SKIP() << "writes the store's file directly";
    QueryFixture::SetUp();
  }
  void addMembers(long count) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((folder / "shopdb.mdb").string().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_stmt* insert = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "INSERT INTO \"会员资料\" (\"卡号\", \"姓名\", \"日期\") "
                                 "VALUES (?1, 'm', '2026-12-01 00:00:00')",
                                 -1, &insert, nullptr),
              SQLITE_OK);
    for (long i = 0; i < count; ++i) {
      // cards_ carries on across calls, so a second addMembers(1) after 65516 members adds card
      // 65517 and no duplicate of card 1.
      sqlite3_bind_int64(insert, 1, ++cards_);
      ASSERT_EQ(sqlite3_step(insert), SQLITE_DONE);
      // The reset lets the prepared insert run again with the next card.
      sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    ASSERT_EQ(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  void askForAll() {
    put("会员", "A3", "全部");
    put("会员", "A4", "*");
    mark("会员", {"A3"});
  }
  long cards_ = 0;
};

TEST_F(ManyMembers, ExactlyTheLimitIsCopiedAndOneMoreIsRefused) {
  addMembers(kPageLimit);
  askForAll();
  auto& members = page("会员");
  EXPECT_EQ(JLsql("会员"), kPageLimit);
  EXPECT_DOUBLE_EQ(members.range("B8").value().toDouble(), 1);
  // Rows start at 8, so the last member, card 65516, stands in row 8 + 65516 − 1 = 65523, and row
  // 65524 stays empty.
  EXPECT_DOUBLE_EQ(members.cells(8 + kPageLimit - 1, 2).value().toDouble(), double(kPageLimit));
  EXPECT_TRUE(members.cells(8 + kPageLimit, 2).value().isEmpty());
  EXPECT_TRUE(messages.shown.empty());

  // Cleared so that the refused query is seen to write nothing to B8.
  members.range("A8:F65536").clearContents();
  addMembers(1);
  // JLsql still returns the count, 65517, when it refuses to copy.
  EXPECT_EQ(JLsql("会员"), kPageLimit + 1);
  ASSERT_EQ(shownTexts(), std::vector<std::string>{"要查询的数据多于65516行，请减少查询参数的范围再查。"});
  EXPECT_EQ(messages.shown[0].buttons, 0);  // OK only
  EXPECT_TRUE(members.range("B8").value().isEmpty());
  EXPECT_TRUE(sharedConnectionClosed());
}

TEST_F(ManyMembers, TheCodeListTakesItsLimitAndRefusesOneMore) {
  addMembers(kCodeListLimit + 1);
  auto& codes = page("编码");
  Variant pth = Pth;
  Variant fits = "select 卡号, 姓名 from 会员资料 where 卡号 <= " + std::to_string(kCodeListLimit) + " order by 卡号";
  call("Qmb", {&fits, &pth});
  // The code list starts in row 5: card 65490 lands in row 5 + 65490 − 1 = 65494, though 65491
  // members are stored.
  EXPECT_DOUBLE_EQ(codes.cells(5 + kCodeListLimit - 1, 2).value().toDouble(), double(kCodeListLimit));
  EXPECT_TRUE(codes.cells(5 + kCodeListLimit, 2).value().isEmpty());
  EXPECT_TRUE(messages.shown.empty());

  codes.range("B5:E65536").clearContents();
  Variant tooMany = "select 卡号, 姓名 from 会员资料 order by 卡号";
  call("Qmb", {&tooMany, &pth});
  ASSERT_EQ(shownTexts(), std::vector<std::string>{"要查询的数据多 65490行。"});
  EXPECT_EQ(messages.shown[0].buttons, 0);
  EXPECT_TRUE(codes.range("B5").value().isEmpty());
  EXPECT_TRUE(sharedConnectionClosed());
}

}  // namespace
}  // namespace till::tillkit::testing
