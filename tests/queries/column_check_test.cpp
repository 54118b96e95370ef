// sjyxx: cells of number columns that hold no number are cleared, the user is
// told how many, and the sheet's number formats are laid on again.
#include "tests/queries/query_fixture.h"

namespace till::tillkit::testing {
namespace {

// The message for two cleared cells; the other tests look only for the count, as in 有2个.
const std::string kCleared2 =
    "数值型的单元格数据必须是数值型。你填充的数据有2个不是数值型，已经被清除，请检查重新输入数值型数据。";

class ColumnCheck : public QueryFixture {
 protected:
  // Passes the first and last column numbers as 16-bit integers, the sheet's name and Pth;
  // check(6, 6, ...) looks at column F alone.
  void check(int first, int last, const char* sheet) {
    Variant lls = std::int16_t(first), rls = std::int16_t(last), wbm = sheet, pth = Pth;
    call("sjyxx", {&lls, &rls, &wbm, &pth});
  }
  Variant at(const char* sheet, const char* cell) { return ws(sheet).range(cell).value(); }
  std::string formatOf(const char* sheet, const char* cell) { return ws(sheet).range(cell).numberFormatLocal().toText(); }
};

TEST_F(ColumnCheck, TwoTextCellsAreClearedAndCounted) {
  put("进货", "F8", 1.5);
  put("进货", "F9", "abc");
  put("进货", "F10", 3.0);
  put("进货", "F11", "x");
  put("进货", "F12", Variant::date(decemberDay(3)));  // a date is a number
  ws("进货").range("F9").setNumberFormatLocal("@");
  // J lies outside the checked block, yet J20 gets its column's format back: the formats are laid
  // on over the whole sheet, not just the checked columns.
  ws("进货").range("J20").setNumberFormatLocal("0.000");
  check(6, 6, "进货");
  EXPECT_EQ(shownTexts(), std::vector<std::string>{kCleared2});
  EXPECT_EQ(messages.shown[0].buttons, 6);
  EXPECT_TRUE(at("进货", "F9").isEmpty());
  EXPECT_TRUE(at("进货", "F11").isEmpty());
  EXPECT_DOUBLE_EQ(at("进货", "F8").toDouble(), 1.5);
  EXPECT_DOUBLE_EQ(at("进货", "F10").toDouble(), 3.0);
  // The date keeps its type as well as its value.
  EXPECT_EQ(at("进货", "F12").type(), VarType::Date);
  // The formats are laid on again, the names "jkyw" and "jkty" among them.
  EXPECT_EQ(formatOf("进货", "F9"), "0.00;[红色]0.00");
  EXPECT_EQ(formatOf("进货", "J20"), "0.0;[红色]0.0");
  EXPECT_EQ(formatOf("进货", "G9"), "G/通用格式");
  EXPECT_EQ(formatOf("进货", "O9"), "yyyy-m-d h:mm;@");
  EXPECT_EQ(formatOf("进货", "S9"), "yyyy-m-d");
  EXPECT_EQ(formatOf("进货", "C9"), "@");
}

// TRUE and #N/A both count as no number, so two cells are cleared and G9 stays.
TEST_F(ColumnCheck, ALogicalValueAndAnErrorAreNoNumbers) {
  put("进货", "G8", true);
  put("进货", "G9", 2.0);
  put("进货", "G10", Variant::error(2042));  // #N/A
  check(7, 7, "进货");
  EXPECT_EQ(shownTexts().size(), 1u);
  EXPECT_NE(shownTexts()[0].find("有2个"), std::string::npos);
  EXPECT_TRUE(at("进货", "G8").isEmpty());
  EXPECT_TRUE(at("进货", "G10").isEmpty());
  EXPECT_DOUBLE_EQ(at("进货", "G9").toDouble(), 2.0);
}

TEST_F(ColumnCheck, NumbersOnlyChangeNothing) {
  put("进货", "F8", 1.0);
  put("进货", "Q8", Variant::date(decemberDay(1)));
  ws("进货").range("F8").setNumberFormatLocal("0.000");
  check(2, 23, "进货");
  EXPECT_TRUE(messages.shown.empty());
  // With nothing cleared no message is shown and F8 keeps its own 0.000, so the formats are laid
  // on when something was cleared.
  EXPECT_EQ(formatOf("进货", "F8"), "0.000");
}

TEST_F(ColumnCheck, OnlyColumnsOfTheBlockAndOfTheListAreChecked) {
  put("进货", "F8", "outside the block");
  put("进货", "D8", "名称 is text");  // D is no number column
  put("进货", "G8", "inside");
  check(7, 7, "进货");
  // F holds text but lies outside the block 7 to 7, so it is left as it is.
  EXPECT_EQ(at("进货", "F8").toText(), "outside the block");
  EXPECT_EQ(at("进货", "D8").toText(), "名称 is text");
  EXPECT_TRUE(at("进货", "G8").isEmpty());
}

// Bad cells far apart in a long column are each found by halving.
TEST_F(ColumnCheck, BadCellsAnywhereInALongColumn) {
  auto& in = ws("进货");
  in.range("L8:L20007").setValue(2.0);
  for (const char* bad : {"L8", "L10000", "L20007"}) in.range(bad).setValue("bad");
  check(12, 12, "进货");
  ASSERT_EQ(shownTexts().size(), 1u);
  EXPECT_NE(shownTexts()[0].find("有3个"), std::string::npos);
  for (const char* bad : {"L8", "L10000", "L20007"}) EXPECT_TRUE(at("进货", bad).isEmpty()) << bad;
  // The 20000 numbers less the three bad cells leave 19997.
  EXPECT_DOUBLE_EQ(Variant(app->count({in.range("L8:L20007")})).toDouble(), 19997);
}

TEST_F(ColumnCheck, MembersTakeTheFormatsOfAnyOtherSheet) {
  put("会员", "B8", 1001.0);
  put("会员", "B9", "no card");
  put("会员", "D8", "today");
  ws("会员").range("D30").setNumberFormatLocal("@");
  ws("会员").range("A30").setNumberFormatLocal("0.00");
  // Columns 1 to 6 of 会员: B9 and D8 are cleared, and D30 and A30 get the sheet's formats back
  // though no value there changed.
  check(1, 6, "会员");
  EXPECT_NE(shownTexts().at(0).find("有2个"), std::string::npos);
  EXPECT_TRUE(at("会员", "B9").isEmpty());
  EXPECT_TRUE(at("会员", "D8").isEmpty());
  EXPECT_EQ(formatOf("会员", "D30"), "yyyy-m-d");
  EXPECT_EQ(formatOf("会员", "A30"), "G/通用格式");
}

TEST_F(ColumnCheck, OperatorsCheckNumberAndDate) {
  put("操作", "A8", "one");
  put("操作", "I8", "tomorrow");
  put("操作", "C8", "pass");  // the password column is text
  check(1, 11, "操作");
  EXPECT_NE(shownTexts().at(0).find("有2个"), std::string::npos);
  EXPECT_TRUE(at("操作", "A8").isEmpty());
  EXPECT_TRUE(at("操作", "I8").isEmpty());
  // C lies in the block but is a text column in the list, so "pass" stays.
  EXPECT_EQ(at("操作", "C8").toText(), "pass");
  EXPECT_EQ(formatOf("操作", "I8"), "yyyy-m-d");
  EXPECT_EQ(formatOf("操作", "C8"), "@");
}

TEST_F(ColumnCheck, NothingBelowTheTitlesReturnsAtOnce) {
  put("会员", "A8", "left alone");  // column A lies outside B7:W65536
  check(1, 6, "会员");
  EXPECT_TRUE(messages.shown.empty());
  EXPECT_EQ(at("会员", "A8").toText(), "left alone");
}

}  // namespace
}  // namespace till::tillkit::testing
