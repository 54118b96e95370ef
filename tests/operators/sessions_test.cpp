// czydl, tcdj and ghczy: logins checked against the stored hashes, login
// periods opened and closed, the clock warning, the hand-over.
#include "tests/members/entry_fixture.h"
#include "tests/support/test_support.h"

namespace till::tillkit::testing {
namespace {

// One hour as a fraction of a day, since clock.days and stored times count in days.
constexpr double kHour = 1.0 / 24;

class Sessions : public EntryFixture {
 protected:
  void SetUp() override {
    EntryFixture::SetUp();
    addOperator("ann", "Pa55word");
  }
  Variant g8() { return at(ws("销售"), "G8"); }
};

// Only the exact code and password in the right order log in (result 1). Case, a trailing space or
// swapped arguments give 0. Each success adds exactly one record, failures add none, and no
// message is shown.
TEST_F(Sessions, OnlyTheExactCodeAndPasswordLogIn) {
  struct Case {
    const char* code;
    const char* password;
    std::int16_t result;
  };
  const Case cases[] = {
      {"ann", "Pa55word", 1}, {"ann", "pa55word", 0}, {"ann", "PA55WORD", 0}, {"Ann", "Pa55word", 0},
      {"ann", "", 0},         {"bob", "Pa55word", 0}, {"Pa55word", "ann", 0}, {"ann", "Pa55word ", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " / " + c.password);
    const auto before = rows("登录记录", "ID").size();
    EXPECT_EQ(login(c.code, c.password), c.result);
    EXPECT_EQ(rows("登录记录", "ID").size(), before + (c.result == 1 ? 1 : 0));
  }
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_TRUE(g8().isEmpty());  // showing the operator is the macro's
  expectOnlyHashes("Pa55word");
}

// Quote characters are compared like any others. A stored password that looks like SQL matches
// only itself; checkPassword takes the password first, then the code.
TEST_F(Sessions, QuotesInACodeOrPasswordAreOrdinaryCharacters) {
  addOperator("o'neil", "it's' or '1'='1");
  EXPECT_EQ(login("o'neil", "it's' or '1'='1"), 1);
  EXPECT_EQ(login("o'neil", "' or '1'='1"), 0);
  EXPECT_EQ(login("' or '1'='1", "' or '1'='1"), 0);
  EXPECT_TRUE(checkPassword("it's' or '1'='1", "o'neil"));
}

// With no earlier period there is nothing to compare the clock against, so the first record starts
// now and has a null end.
TEST_F(Sessions, TheFirstLoginOnAnEmptyRecordNeedsNoClockCheck) {
  ASSERT_TRUE(rows("登录记录", "ID").empty());
  EXPECT_EQ(login("ann", "Pa55word"), 1);
  const auto records = rows("登录记录", "ID");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][1].toText(), "ann");
  EXPECT_DOUBLE_EQ(records[0][2].toDate().days, clock.days);
  EXPECT_TRUE(records[0][3].isNull());
  EXPECT_TRUE(messages.shown.empty());
}

// A period left open 3 hours ago gets now as its end when the next operator logs in.
TEST_F(Sessions, AnOpenPeriodEndsWithTheNextLogin) {
  addLogin("boss", clock.days - 3 * kHour, Variant::null());
  EXPECT_EQ(login("ann", "Pa55word"), 1);
  const auto records = rows("登录记录", "ID");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_DOUBLE_EQ(records[0][3].toDate().days, clock.days);
  EXPECT_EQ(records[1][1].toText(), "ann");
  EXPECT_TRUE(messages.shown.empty());
}

// When the last period ends an hour after now, login asks first. 260 is the message box's Yes/No
// buttons (4) with the second as default (256). No returns 2 and records nothing; Yes returns 1
// and leaves the future end untouched.
TEST_F(Sessions, APeriodEndingInTheFutureAsksBeforeGoingOn) {
  addLogin("boss", clock.days - 3 * kHour, Variant::date(clock.days + kHour));
  messages.answer = 7;  // No
  EXPECT_EQ(login("ann", "Pa55word"), 2);
  ASSERT_EQ(messages.shown.size(), 1u);
  EXPECT_EQ(messages.shown[0].text,
            "现在电脑的时间晚于你上次登录的时间2026-12-13 13:00:00，这不正常，若继续登录，时间会错乱。你要继续登录吗？");
  EXPECT_EQ(messages.shown[0].buttons, 260);
  EXPECT_EQ(messages.shown[0].title, "");
  EXPECT_EQ(rows("登录记录", "ID").size(), 1u);

  messages.answer = 6;  // Yes
  EXPECT_EQ(login("ann", "Pa55word"), 1);
  const auto records = rows("登录记录", "ID");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_DOUBLE_EQ(records[0][3].toDate().days, clock.days + kHour);  // left as it was
  EXPECT_EQ(records[1][1].toText(), "ann");
}

// Each logout writes the current time into the end of the latest record, overwriting an earlier
// end.
TEST_F(Sessions, LogoutEndsTheLatestPeriodAndMovesItsEndOnASecondCall) {
  EXPECT_EQ(login("ann", "Pa55word"), 1);
  logout();
  EXPECT_DOUBLE_EQ(rows("登录记录", "ID")[0][3].toDate().days, clock.days);
  clock.days += kHour;
  logout();
  EXPECT_DOUBLE_EQ(rows("登录记录", "ID")[0][3].toDate().days, clock.days);
}

TEST_F(Sessions, LogoutWithNoLoginRecordedChangesNothing) {
  logout();
  EXPECT_TRUE(rows("登录记录", "ID").empty());
  // The shared connection was closed: the next member opens it again.
  EXPECT_EQ(login("ann", "Pa55word"), 1);
}

// handOver takes the password, then the code. It closes ann's period at the current time and opens
// bob's starting at that time; G8 and V1 of 销售 show bob.
TEST_F(Sessions, AHandOverClosesThePeriodAndShowsTheNewOperator) {
  addOperator("bob", "b0b");
  EXPECT_EQ(login("ann", "Pa55word"), 1);
  clock.days += kHour;
  EXPECT_TRUE(handOver("b0b", "bob"));
  EXPECT_EQ(g8().toText(), "bob");
  EXPECT_EQ(at(ws("销售"), "V1").toText(), "bob");
  const auto records = rows("登录记录", "ID");
  ASSERT_EQ(records.size(), 2u);
  EXPECT_DOUBLE_EQ(records[0][3].toDate().days, clock.days);
  EXPECT_EQ(records[1][1].toText(), "bob");
  EXPECT_DOUBLE_EQ(records[1][2].toDate().days, clock.days);
  EXPECT_TRUE(records[1][3].isNull());
}

// Given code first, ("bob", "b0b") matches no one: false, G8 unchanged and no record. An operator
// whose code equals its password is found in either order.
TEST_F(Sessions, AHandOverWithTheArgumentsInLoginOrderFindsNoOne) {
  addOperator("bob", "b0b");
  addOperator("same", "same");
  ws("销售").range("G8").setValue("ann");
  EXPECT_FALSE(handOver("bob", "b0b"));
  EXPECT_EQ(g8().toText(), "ann");
  EXPECT_TRUE(rows("登录记录", "ID").empty());
  EXPECT_TRUE(handOver("same", "same"));  // code and password alike
  EXPECT_EQ(g8().toText(), "same");
}

// With no earlier period, a hand-over simply starts the first one.
TEST_F(Sessions, AHandOverOnAnEmptyRecordStartsTheFirstPeriod) {
  addOperator("bob", "b0b");
  EXPECT_TRUE(handOver("b0b", "bob"));
  const auto records = rows("登录记录", "ID");
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0][1].toText(), "bob");
  EXPECT_EQ(g8().toText(), "bob");
}

}  // namespace
}  // namespace till::tillkit::testing
