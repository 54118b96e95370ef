// cfs: negative quantities found through the working columns, cleared and reported.
#include "tests/purchasing/purchase_fixture.h"

namespace till::tillkit::testing {
namespace {

using NegativeQuantities = PurchaseFixture;

std::string negativesText(int n) {
  return "你输入的商品数量中，经Vendalo检查有" + std::to_string(n) +
         "个数据是负数，不合法的，将被清空。请检查重新输入。";
}

TEST_F(NegativeQuantities, NegativeValuesAreClearedAndCounted) {
  struct Case {
    const char* name;
    std::vector<Variant> quantities;  // G8 down
    std::vector<Variant> after;
    int reported;  // 0: no message, false
  } cases[] = {
      {"5, -1, 3, -4", {5.0, -1.0, 3.0, -4.0}, {5.0, Variant(), 3.0, Variant()}, 2},
      {"a single line", {-1.0}, {Variant()}, 1},
      {"all negative", {-1.0, -2.0, -3.0}, {Variant(), Variant(), Variant()}, 3},
      {"none negative", {1.0, 0.0, 2.0}, {1.0, 0.0, 2.0}, 0},
      {"empty and text cells stay", {Variant(), -2.0, "abc", 4.0, Variant(), -0.5},
       {Variant(), Variant(), "abc", 4.0, Variant(), Variant()}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    messages.shown.clear();
    put("G8:G20", Variant());
    for (std::size_t i = 0; i < c.quantities.size(); ++i) purchases().cells(8 + int(i), 7).setValue(c.quantities[i]);
    EXPECT_EQ(cfs(7 + std::int32_t(c.quantities.size())), c.reported > 0);
    for (std::size_t i = 0; i < c.after.size(); ++i)
      EXPECT_TRUE(purchases().cells(8 + int(i), 7).value().sameAs(c.after[i])) << "G" << 8 + i;
    if (c.reported > 0) {
      ASSERT_EQ(messages.shown.size(), 1u);
      EXPECT_EQ(messages.shown[0].text, negativesText(c.reported));
      EXPECT_EQ(messages.shown[0].buttons, 6);
      EXPECT_EQ(messages.shown[0].title, "");
    } else {
      EXPECT_TRUE(messages.shown.empty());
    }
    // The working columns are empty again, the sheet protected.
    EXPECT_EQ(app->countA({purchases().range("BA8:BB65536")}), 0);
    EXPECT_TRUE(purchases().protectContents());
  }
}

// The lines are never re-ordered: the other columns stay where they were.
TEST_F(NegativeQuantities, OnlyTheCheckedColumnChanges) {
  put("C8", "A");
  put("C9", "B");
  put("C10", "C");
  put("G8", 3.0);
  put("G9", -1.0);
  put("G10", 1.0);
  EXPECT_TRUE(cfs(10));
  EXPECT_EQ(cell("C8").toText(), "A");
  EXPECT_EQ(cell("C10").toText(), "C");
  EXPECT_EQ(cell("G8").toDouble(), 3);
  EXPECT_EQ(cell("G10").toDouble(), 1);
}

// No line to check: false, and nothing written (the title row least of all).
TEST_F(NegativeQuantities, NoLineToCheckWritesNothing) {
  put("G8", -1.0);
  const Variant titles = cell("B7:BB7");
  for (std::int32_t e : {7, 0, -5}) {
    SCOPED_TRACE(e);
    EXPECT_FALSE(cfs(e));
  }
  EXPECT_TRUE(cell("B7:BB7").sameAs(titles));
  EXPECT_EQ(cell("G8").toDouble(), -1);
  EXPECT_TRUE(messages.shown.empty());
}

}  // namespace
}  // namespace till::tillkit::testing
