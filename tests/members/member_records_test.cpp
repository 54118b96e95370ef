// hy_ACCESS and HYxgsj: new members saved by the macros' statement, loaded
// members written back with the amendment stamp, emptied ones deleted.
#include "tests/members/entry_fixture.h"
#include "tests/support/test_support.h"

namespace till::tillkit::testing {
namespace {

using till::testing::errorOf;

class MemberRecords : public EntryFixture {
 protected:
  // The store starts with two members. Serial 1 has card 41 and a note; serial 2 has card 42 and a
  // null note.
  void SetUp() override {
    EntryFixture::SetUp();
    addMember(1, 41, "甲", "老客");
    addMember(2, 42, "乙");
  }
  void put(const std::string& address, const Variant& value) { members().range(address).setValue(value); }
  // Rows as the query loads them: 序号, 卡号, 姓名, 日期, 备注.
  void load(int row, std::int32_t serial, std::int32_t card, const std::string& name) {
    const std::string r = std::to_string(row);
    put("A" + r, serial);
    put("B" + r, card);
    put("C" + r, name);
    put("D" + r, Variant::date(46000));
    // Neither this date nor this note reaches the store. After saving, the date stays 46000 and
    // the note is the store's own note plus stamps.
    put("E" + r, "typed on the sheet");
  }
  void saveAmendments(std::int32_t count) {
    Variant pth = Pth, n = count;
    call("HYxgsj", {&pth, &n});
  }
  void runSave(const std::string& sql, std::int32_t endline) {
    Variant statement = sql, pth = Pth, last = endline;
    call("hy_ACCESS", {&statement, &pth, &last});
  }
};

TEST_F(MemberRecords, NothingLoadedChangesNothing) {
  saveAmendments(0);
  const auto all = rows("会员资料");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0][4].toText(), "老客");
}

// Each HYxgsj appends a time stamp to the store's note, even for row 9, whose data is unchanged.
// Moving the clock between the two calls makes the two stamps differ.
TEST_F(MemberRecords, AmendedMembersAreRewrittenAndStampedEveryTime) {
  load(8, 1, 51, "甲改");
  load(9, 2, 42, "乙");
  saveAmendments(2);
  // One hour as a fraction of a day.
  clock.days += 1.0 / 24;
  saveAmendments(2);
  const auto all = rows("会员资料");
  EXPECT_EQ(all[0][1].toLong(), 51);
  EXPECT_EQ(all[0][2].toText(), "甲改");
  EXPECT_DOUBLE_EQ(all[0][3].toDate().days, 46000);
  EXPECT_EQ(all[0][4].toText(), "老客2026-12-13 12:00:00修改.2026-12-13 13:00:00修改.");
  EXPECT_EQ(all[1][4].toText(), "2026-12-13 12:00:00修改.2026-12-13 13:00:00修改.");  // a null note: the stamps alone
  EXPECT_TRUE(app->enableEvents());
}

// The emptied card in row 8 deletes serial 1. Row 9's serial 77 is not in the store and is
// skipped, so only serial 2 remains.
TEST_F(MemberRecords, AnEmptiedCardDeletesAndAMissingSerialIsPassedOver) {
  load(8, 1, 41, "甲");
  put("B8", "");
  load(9, 77, 99, "无");
  saveAmendments(2);
  const auto all = rows("会员资料");
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0][0].toLong(), 2);
}

// Row 8 comes first and would change card 41 to 51. Because the empty A9 raises error 13, the
// store must keep 41 and the old note.
TEST_F(MemberRecords, ABadRecordNumberLeavesTheStoreAsItWas) {
  load(8, 1, 51, "甲改");
  load(9, 2, 52, "乙改");
  put("A9", "");
  // Events are switched on beforehand, so the final check shows they are left on after the error.
  app->setEnableEvents(true);
  EXPECT_EQ(errorOf([&] { saveAmendments(2); }), 13);
  const auto all = rows("会员资料");
  EXPECT_EQ(all[0][1].toLong(), 41);
  EXPECT_EQ(all[0][4].toText(), "老客");
  EXPECT_TRUE(app->enableEvents());
}

// An endline of 7 lies above the first data row 8, so the statement is not run. An endline of 8
// runs it once.
TEST_F(MemberRecords, TheSaveStatementRunsOnlyWithRowsToSave) {
  const std::string insert = "INSERT INTO 会员资料 (卡号, 姓名) VALUES (60, '丙')";
  runSave(insert, 7);
  EXPECT_EQ(rows("会员资料").size(), 2u);
  runSave(insert, 8);
  EXPECT_EQ(rows("会员资料").size(), 3u);
}

}  // namespace
}  // namespace till::tillkit::testing
