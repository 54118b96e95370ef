/*
 * Tests Variant's conversions, comparisons, arithmetic and arrays. Most tests are tables of cases.
 * errorOf gives the error number each case raised, with 0 meaning none. The cases pin down
 * rounding half to even, range checks that raise error 6, and the text form of numbers and dates.
 * They also cover the date forms that parse, how Null and Empty take part in comparisons and
 * arithmetic, the result types of arithmetic, and that a copied Variant gets its own array.
 */
#include "tests/support/test_support.h"
#include "platform/automation/variant.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "platform/automation/automation_error.h"

namespace till {
namespace {

using till::testing::errorOf;

struct IntegerCase {
  Variant in;
  // expected is checked only when error is 0.
  int expected;  // value, when error == 0
  int error;
};

TEST(VariantConversion, ToIntegerRoundsHalfToEvenAndOverflows) {
  const IntegerCase cases[] = {
      {2.5, 2, 0},          {3.5, 4, 0},          {-2.5, -2, 0},         {-3.5, -4, 0},
      {0.5, 0, 0},          {1.5, 2, 0},          {2.4999, 2, 0},        {2.6, 3, 0},
      {32767.4, 32767, 0},  {32767.5, 0, 6},      {-32768.5, -32768, 0}, {-32769.0, 0, 6},
      {"12", 12, 0},        {" 7.5 ", 8, 0},      {"abc", 0, 13},        {"", 0, 13},
      {Variant(), 0, 0},    {true, -1, 0},        {false, 0, 0},         {Variant::null(), 0, 94},
      {std::int32_t{40000}, 0, 6}, {Variant::date(45000.5), 0, 6}, {Variant::error(2007), 0, 13},
  };
  for (const auto& c : cases) {
    // Text cases are labelled with their contents, and other cases with their type name.
    SCOPED_TRACE(c.in.isString() ? "text '" + c.in.string() + "'" : std::string(typeName(c.in.type())));
    int got = 0;
    int error = errorOf([&] { got = c.in.toInteger(); });
    EXPECT_EQ(error, c.error);
    if (c.error == 0) {
      EXPECT_EQ(got, c.expected);
    }
  }
}

TEST(VariantConversion, ToLongRoundsHalfToEvenAndOverflows) {
  // 2147483646.5 is a tie and rounds to the even 2147483646. 100000.5 rounds down to 100000 and
  // 100001.5 rounds up to 100002.
  EXPECT_EQ(Variant(2147483646.5).toLong(), 2147483646);
  EXPECT_EQ(Variant(100000.5).toLong(), 100000);
  EXPECT_EQ(Variant(100001.5).toLong(), 100002);
  // 2147483647.5 rounds to 2147483648, one past the Long range.
  EXPECT_EQ(errorOf([] { Variant(2147483647.5).toLong(); }), 6);
  // "1e12" parses as a number, but it is too large for a Long.
  EXPECT_EQ(errorOf([] { Variant("1e12").toLong(); }), 6);
  EXPECT_EQ(Variant("-42").toLong(), -42);
}

// Doubles print with at most 15 significant digits. That is why 0.1 + 0.2 prints as "0.3" and 1/3
// as fifteen 3s. Singles print with 7 digits. At 1e15 the form changes to exponent notation, while
// a 15-digit value still prints in full. Dates print without a time when the time is zero, and a
// pure time prints without a date.
TEST(VariantConversion, ToText) {
  const std::pair<Variant, std::string> cases[] = {
      {std::int16_t{5}, "5"},
      {12.5, "12.5"},
      {12.0, "12"},
      {0.1 + 0.2, "0.3"},
      {1.0 / 3.0, "0.333333333333333"},
      {1e15, "1E+15"},
      {123456789012345.0, "123456789012345"},
      {0.00001, "1E-05"},
      {-0.25, "-0.25"},
      {1.1f, "1.1"},
      {1.0f / 3.0f, "0.3333333"},
      {true, "True"},
      {false, "False"},
      {Variant(), ""},
      {makeDate(2026, 12, 13), "2026-12-13"},
      {makeDate(2026, 12, 13, 8, 5, 0), "2026-12-13 8:05:00"},
      {Variant::date(0.5), "12:00:00"},
      {makeDate(1899, 12, 30), "1899-12-30"},
  };
  for (const auto& [in, expected] : cases) EXPECT_EQ(in.toText(), expected);
  EXPECT_EQ(errorOf([] { Variant::null().toText(); }), 94);
}

TEST(VariantConversion, DatesParseInTheFormsUsersType) {
  // Month and day appear without leading zeros in the output. The hour has no leading zero, but
  // minutes and seconds keep two digits.
  const std::pair<std::string, std::string> cases[] = {
      {"2026-12-13", "2026-12-13"},
      {"2026/12/13", "2026-12-13"},
      {"2026-12-13 8:05", "2026-12-13 8:05:00"},
      {"2026-12-13 08:05:09", "2026-12-13 8:05:09"},
      {"12/13/2026", "2026-12-13"},
      {"12/13/2026 8:05:00 PM", "2026-12-13 20:05:00"},
      {"2024-2-29", "2024-2-29"},
      {"8:05", "8:05:00"},
  };
  for (const auto& [in, expected] : cases) {
    auto d = parseDate(in);
    ASSERT_TRUE(d.has_value()) << in;
    EXPECT_EQ(Variant(*d).toText(), expected) << in;
  }
  // Rejected: an invalid leap day, month 13, trailing text, hour 25, and empty text.
  for (const char* bad : {"2023-2-29", "2026-13-01", "13/13/2026", "hello", "", "2026-12-13x", "25:00"})
    EXPECT_FALSE(parseDate(bad).has_value()) << bad;
  EXPECT_DOUBLE_EQ(makeDate(2026, 12, 13).days, 46369);
  EXPECT_EQ(errorOf([] { Variant("not a date").toDate(); }), 13);
}

// NaN and infinities never become whole numbers, and dates stay between the
// years 100 and 9999: each raises overflow instead of giving garbage.
TEST(VariantConversion, NumbersAtTheEdgesOverflow) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::function<void()> convert;
    int error;
  } cases[] = {
      {"CInt(NaN)", [&] { Variant(nan).toInteger(); }, 6},
      {"CLng(NaN)", [&] { Variant(nan).toLong(); }, 6},
      {"CInt(+Inf)", [&] { Variant(inf).toInteger(); }, 6},
      {"CLng(-Inf)", [&] { Variant(-inf).toLong(); }, 6},
      {"CLng(Single NaN)", [&] { Variant(std::numeric_limits<float>::quiet_NaN()).toLong(); }, 6},
      {"CInt(Date NaN)", [&] { Variant::date(nan).toInteger(); }, 6},
      {"CDate(1e300)", [] { Variant(1e300).toDate(); }, 6},
      {"CDate(0/0)", [&] { Variant(nan).toDate(); }, 6},
      {"CDate(Inf)", [&] { Variant(inf).toDate(); }, 6},
      {"CDate(3000000)", [] { Variant(std::int32_t{3000000}).toDate(); }, 6},
      {"CDate(-700000)", [] { Variant(-700000.0).toDate(); }, 6},
      {"CDate(\"3000000\")", [] { Variant("3000000").toDate(); }, 6},
      {"CDate of a Date out of range", [] { Variant::date(1e300).toDate(); }, 6},
      {"text of a Date out of range", [] { Variant::date(3000000).toText(); }, 6},
      {"text of a NaN Date", [&] { Variant::date(nan).toText(); }, 6},
      {"civilTime(1e300)", [] { civilTime(DateValue{1e300}); }, 6},
      {"9999-12-31 + 1", [] { add(Variant(makeDate(9999, 12, 31)), Variant(1)); }, 6},
      {"100-1-1 - 1", [] { subtract(Variant(makeDate(100, 1, 1)), Variant(1)); }, 6},
      {"-Date", [] { negate(Variant::date(2000000)); }, 6},
      {"CDate(2958465.5)", [] { Variant(2958465.5).toDate(); }, 0},
      {"CDate(-657434)", [] { Variant(-657434.0).toDate(); }, 0},
  };
  // c.what names the conversion in a failure message.
  for (const Case& c : cases) EXPECT_EQ(errorOf(c.convert), c.error) << c.what;
  // The edges themselves print as dates.
  EXPECT_EQ(Variant(Variant(2958465.5).toDate()).toText(), "9999-12-31 12:00:00");
  EXPECT_EQ(Variant(Variant(-657434.0).toDate()).toText(), "100-1-1");
}

TEST(VariantConversion, BooleanAndNumericText) {
  // Text is compared to "True" and "False" without regard to case. "maybe" fails.
  EXPECT_TRUE(Variant("True").toBool());
  EXPECT_FALSE(Variant("false").toBool());
  EXPECT_TRUE(Variant(-1).toBool());
  EXPECT_FALSE(Variant().toBool());
  EXPECT_EQ(errorOf([] { Variant("maybe").toBool(); }), 13);
  EXPECT_TRUE(Variant(" 12.5 ").isNumeric());
  // Hex notation and the word "inf" do not count as numeric text.
  EXPECT_FALSE(Variant("0x10").isNumeric());
  EXPECT_FALSE(Variant("inf").isNumeric());
  EXPECT_EQ(Variant(true).toDouble(), -1);
}

struct CompareCase {
  Variant a, b;
  // std::nullopt stands for a comparison whose result is Null.
  std::optional<int> expected;
};

TEST(VariantCompare, EmptyNumbersTextAndNull) {
  // Empty compares as 0 against numbers and as "" against text. A numeric string compared with a
  // number is compared as a number. A number placed before non-numeric text compares lower, and
  // non-numeric text placed before a number compares higher.
  const CompareCase cases[] = {
      {Variant(), 0, 0},
      {Variant(), "", 0},
      {Variant(), Variant(), 0},
      {Variant(), 1, -1},
      {Variant(), "a", -1},
      {2, 2.0, 0},
      {std::int16_t{3}, 2.5, 1},
      {"12", 12, 0},
      {12, "abc", -1},
      {"abc", 12, 1},
      {"abc", "abd", -1},
      {"B", "a", -1},
      {Variant::null(), 1, std::nullopt},
      {1, Variant::null(), std::nullopt},
      {true, -1, 0},
      {makeDate(2026, 1, 1), makeDate(2025, 12, 31), 1},
      {Variant::error(2007), Variant::error(2042), -1},
      // Codes far apart: their difference does not fit a 32-bit number.
      {Variant::missing(), Variant::error(std::numeric_limits<std::int32_t>::max()), -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(typeName(c.a.type())) + " vs " + std::string(typeName(c.b.type())));
    EXPECT_EQ(compare(c.a, c.b), c.expected);
  }
  // By default, "B" sorts before "a". With the third argument true, the comparison ignores case
  // and "B" comes after "a".
  EXPECT_EQ(compare("B", "a", true), 1);
  EXPECT_TRUE(equals("ABC", "abc", true));
  // Null never equals anything, not even Null.
  EXPECT_FALSE(equals(Variant::null(), Variant::null()));
}

TEST(VariantArithmetic, TypesNullAndErrors) {
  // Null in arithmetic gives Null. Empty acts as 0. Two strings are concatenated, while a numeric
  // string added to a number is added as a number.
  EXPECT_TRUE(add(Variant::null(), 1).isNull());
  EXPECT_TRUE(multiply(2, Variant::null()).isNull());
  EXPECT_EQ(add(Variant(), 5).toLong(), 5);
  EXPECT_EQ(add("ab", "cd").toText(), "abcd");
  EXPECT_EQ(add("2", 3).toDouble(), 5);
  EXPECT_EQ(errorOf([] { add("x", 3); }), 13);
  // An Integer sum that overflows becomes a Long: 32767 + 1 = 32768. A Long product that overflows
  // becomes a Double.
  Variant small = add(std::int16_t{32767}, std::int16_t{1});
  EXPECT_EQ(small.type(), VarType::Long);
  EXPECT_EQ(small.toLong(), 32768);
  EXPECT_EQ(add(std::int16_t{1}, std::int16_t{2}).type(), VarType::Integer);
  EXPECT_EQ(multiply(std::int32_t{2000000000}, 2).type(), VarType::Double);
  EXPECT_EQ(divide(1, 4).toDouble(), 0.25);
  // Division by 0 and integer division by Empty raise the same error.
  EXPECT_EQ(errorOf([] { divide(1, 0); }), 11);
  EXPECT_EQ(errorOf([] { intDivide(1, Variant()); }), 11);
  EXPECT_EQ(intDivide(7, 2).toLong(), 3);
  EXPECT_EQ(modulo(7, 3).toLong(), 1);
  // Subtracting a number from a Date gives a Date. Subtracting two Dates gives a Double.
  EXPECT_EQ(subtract(makeDate(2026, 12, 13), 1).toText(), "2026-12-12");
  EXPECT_EQ(subtract(makeDate(2026, 12, 13), makeDate(2026, 12, 1)).type(), VarType::Double);
  // concat treats a single Null as empty text and returns Null only when both sides are Null.
  EXPECT_EQ(concat("a", Variant::null()).toText(), "a");
  EXPECT_TRUE(concat(Variant::null(), Variant::null()).isNull());
  EXPECT_EQ(concat("n=", 2.5).toText(), "n=2.5");
  // Negating -32768 gives 32768, which does not fit an Integer, so the result is a Long.
  EXPECT_EQ(negate(std::int16_t{-32768}).type(), VarType::Long);
}

TEST(VariantArray, BoundsAndValueSemantics) {
  Variant grid(VariantArray::grid(2, 3));
  grid.mutableArray().at(2, 3) = "x";
  // Copying the Variant copies its array, so changing copy leaves grid as it was.
  Variant copy = grid;
  copy.mutableArray().at(2, 3) = "y";
  EXPECT_EQ(grid.array().at(2, 3).toText(), "x");
  EXPECT_EQ(copy.array().at(2, 3).toText(), "y");
  // A grid's dimensions start at 1. Their upper bounds are the sizes given, 2 and 3, so index 0
  // and index 3 are out of range.
  EXPECT_EQ(grid.array().upperBound(1), 2);
  EXPECT_EQ(grid.array().upperBound(2), 3);
  EXPECT_EQ(errorOf([&] { grid.array().at(0, 1); }), 9);
  EXPECT_EQ(errorOf([&] { grid.array().at(3); }), 9);
  Variant list(VariantArray::list(2));
  // A list starts at index 0.
  list.mutableArray().at(0) = 1;
  EXPECT_EQ(list.array().at(0).toLong(), 1);
  EXPECT_FALSE(grid.sameAs(copy));
}

}  // namespace
}  // namespace till
