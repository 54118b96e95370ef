// gmm1, gmm2, gdm1, gdm2, ckgb and qkczy.
#include "tests/members/entry_fixture.h"
#include "tests/support/test_support.h"

namespace till::tillkit::testing {
namespace {

using till::testing::errorOf;

class PasswordsCodes : public EntryFixture {
 protected:
  void SetUp() override {
    EntryFixture::SetUp();
    // These flags fill fields 3 to 7, so ann's first exact "y" is in field 5.
    annSerial = addOperator("ann", "Pa55word", {"n", "Y", "y", "y", ""});
  }
  void changePassword(const std::string& password, const std::string& code) {
    Variant va1 = password, va2 = code, pth = Pth;
    call("gmm2", {&va1, &va2, &pth});
  }
  std::int32_t serialOf(const std::string& code) {
    Variant va2 = code, pth = Pth;
    return call("gdm1", {&va2, &pth}).toLong();
  }
  void changeCode(std::int32_t serial, const std::string& code) {
    Variant vd = serial, va2 = code, pth = Pth;
    call("gdm2", {&vd, &va2, &pth});
  }
  // ckgb returns the field position of the first flag equal to "y", or 0.
  std::int16_t firstFlag(const std::string& code) {
    Variant f = code, pth = Pth;
    return call("ckgb", {&f, &pth}).toInteger();
  }
  void purge() {
    Variant pth = Pth;
    call("qkczy", {&pth});
  }
  std::vector<Variant> record(std::int32_t serial) {
    for (auto& r : rows("操作员"))
      if (r[0].toLong() == serial) return r;
    return {};
  }
  std::int32_t annSerial = 0;
};

TEST_F(PasswordsCodes, APasswordMatchesOnlyExactlyAndInItsOwnPlace) {
  EXPECT_TRUE(checkPassword("Pa55word", "ann"));
  EXPECT_FALSE(checkPassword("pa55word", "ann"));
  // The password comes first and the code second. Swapping them matches nothing.
  EXPECT_FALSE(checkPassword("ann", "Pa55word"));  // code first
  EXPECT_FALSE(checkPassword("Pa55word", "ANN"));
  EXPECT_FALSE(checkPassword("Pa55word", "nobody"));
}

TEST_F(PasswordsCodes, ANewPasswordIsStoredHashedWithADatedNote) {
  changePassword("N3w-pass", "ann");
  EXPECT_TRUE(checkPassword("N3w-pass", "ann"));
  EXPECT_FALSE(checkPassword("Pa55word", "ann"));
  expectOnlyHashes("N3w-pass");
  EXPECT_EQ(record(annSerial)[9].toText(), "2026-12-13修改密码");
  // The same day again: the note is replaced, not added to.
  changePassword("again", "ann");
  EXPECT_EQ(record(annSerial)[9].toText(), "2026-12-13修改密码");
  expectOnlyHashes("again");
  // A password that looks like a stored hash is hashed all the same.
  const std::string looksHashed = record(annSerial)[2].toText();
  changePassword(looksHashed, "ann");
  EXPECT_TRUE(checkPassword(looksHashed, "ann"));
  EXPECT_NE(record(annSerial)[2].toText(), looksHashed);
}

TEST_F(PasswordsCodes, ANewPasswordForAnUnknownCodeFailsAndChangesNothing) {
  const std::string hash = record(annSerial)[2].toText();
  // For an unknown code, gmm2 raises error 3021. A_Close is called next, before the store is read
  // back.
  EXPECT_EQ(errorOf([&] { changePassword("x", "nobody"); }), 3021);
  call("A_Close", {});
  EXPECT_EQ(rows("操作员").size(), 2u);
  EXPECT_EQ(record(annSerial)[2].toText(), hash);
  EXPECT_TRUE(record(annSerial)[9].isNull());
}

TEST_F(PasswordsCodes, ASerialIsFoundByTheExactCode) {
  EXPECT_EQ(serialOf("ann"), annSerial);
  EXPECT_EQ(serialOf("boss"), 2);
  EXPECT_EQ(serialOf("Ann"), 0);
  EXPECT_EQ(serialOf("nobody"), 0);
  // The quoted text is matched as a literal code and finds no operator.
  EXPECT_EQ(serialOf("x' or '1'='1"), 0);
}

TEST_F(PasswordsCodes, ACodeChangeKeepsTheSerialAndThePassword) {
  const std::string hash = record(annSerial)[2].toText();
  changeCode(annSerial, "anna");
  const auto changed = record(annSerial);
  EXPECT_EQ(changed[1].toText(), "anna");
  EXPECT_EQ(changed[2].toText(), hash);
  EXPECT_EQ(changed[9].toText(), "2026-12-13 12:00:00修改代码");
  EXPECT_TRUE(checkPassword("Pa55word", "anna"));
  EXPECT_EQ(serialOf("ann"), 0);
}

TEST_F(PasswordsCodes, TheFirstFlagSetIsItsPosition) {
  // Fields 3 to 7 hold "n", "Y", "y", "y" and "". "Y" does not count, so field 5 is returned.
  EXPECT_EQ(firstFlag("ann"), 5);  // "n", "Y", "y": the first exact "y"
  addOperator("none", "x", {"n", "Y", "", "yes", "N"});
  EXPECT_EQ(firstFlag("none"), 0);
  // The administrator set up by the start-up has its first "y" in field 3.
  EXPECT_EQ(firstFlag("boss"), 3);
  EXPECT_EQ(firstFlag("nobody"), 0);
}

TEST_F(PasswordsCodes, PurgingKeepsOnlyTheAdministrator) {
  purge();
  auto left = rows("操作员");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0][0].toLong(), 2);
  // With only the administrator left there is nothing to delete.
  purge();
  EXPECT_EQ(rows("操作员").size(), 1u);
  EXPECT_TRUE(checkPassword("s3cret", "boss"));
}

TEST_F(PasswordsCodes, PurgingDeletesOperatorsWhateverTheirSerial) {
  // Serial 40000 lies beyond 16 bits and serial 1 lies below the administrator's 2. Both are
  // deleted all the same.
  auto rs = store()->execute("INSERT INTO 操作员 (序号, 代码, 密码) VALUES (40000, 'far', NULL)");
  auto second = store()->execute("INSERT INTO 操作员 (序号, 代码, 密码) VALUES (1, 'first', NULL)");
  purge();
  auto left = rows("操作员");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_EQ(left[0][1].toText(), "boss");
}

}  // namespace
}  // namespace till::tillkit::testing
