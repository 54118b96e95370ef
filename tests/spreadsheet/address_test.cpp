/*
 * Tests the parser and formatter for A1-style references. An Area is {first row, first column,
 * last row, last column}, so C12 is {12, 3, 12, 3}, and a whole column or row runs out to kMaxRows
 * or kMaxColumns. parseReference yields an optional list of areas that is empty on malformed text,
 * and formatArea writes absolute references unless told otherwise.
 */
#include "platform/spreadsheet/address.h"

#include <gtest/gtest.h>

namespace till::sheet {
namespace {

TEST(Address, ParsesTheReferenceForms) {
  struct Case {
    const char* text;
    std::vector<Area> areas;
  };
  // The cases show that case and dollar signs are ignored, reversed corners are put in order,
  // surrounding spaces are trimmed, lists keep their order, and IV65536 is the last column (256)
  // on the last row.
  const Case cases[] = {
      {"C12", {{12, 3, 12, 3}}},
      {"$c$12", {{12, 3, 12, 3}}},
      {"c12:k508", {{12, 3, 508, 11}}},
      {"k508:c12", {{12, 3, 508, 11}}},
      {"c12:k508,f9", {{12, 3, 508, 11}, {9, 6, 9, 6}}},
      {"f:f", {{1, 6, kMaxRows, 6}}},
      {"q:q,s:s", {{1, 17, kMaxRows, 17}, {1, 19, kMaxRows, 19}}},
      {"A:A,d1:h65536,j:j", {{1, 1, kMaxRows, 1}, {1, 4, kMaxRows, 8}, {1, 10, kMaxRows, 10}}},
      {"8:10", {{8, 1, 10, kMaxColumns}}},
      {"IV65536", {{kMaxRows, 256, kMaxRows, 256}}},
      {" b7 : w65536 ", {{7, 2, 65536, 23}}},
  };
  for (const Case& c : cases) {
    auto parsed = parseReference(c.text);
    ASSERT_TRUE(parsed) << c.text;
    EXPECT_EQ(*parsed, c.areas) << c.text;
  }
}

TEST(Address, AreaListsKeepTheirAreasWhenCopiedAndGrown) {
  // Copies are taken between pushes, so each one has to hold its own areas and not share storage
  // with the list that keeps growing.
  const Area c12 = Area::cell(12, 3), f9 = Area::cell(9, 6), block{12, 3, 508, 11};
  AreaList list(c12);
  const AreaList one = list;  // held in place: the copy must not look into `list`
  list.push_back(f9);
  const AreaList two = list;
  list.push_back(block);
  EXPECT_EQ(one, AreaList{c12});
  EXPECT_EQ(two, (AreaList{c12, f9}));
  EXPECT_EQ(list, (std::vector<Area>{c12, f9, block}));
  EXPECT_EQ(list.front(), c12);
  EXPECT_EQ(list[2], block);
  EXPECT_EQ(std::span<const Area>(list).size(), 3U);
  EXPECT_TRUE(AreaList().empty());
}

TEST(Address, RejectsWhatIsNoReference) {
  // Rejected: a lone column or row, columns past IV, row 0 or rows past 65536, a missing second
  // corner, an empty list item, non-Latin names, a bare "$", and a cell paired with a column.
  for (const char* text : {"", "C", "12", "IW1", "A0", "A65537", "C12:", "C12,,F9", "名称", "$", "A1:B"})
    EXPECT_FALSE(parseReference(text)) << text;
}

TEST(Address, FormatsAbsoluteAndRelative) {
  // Both parts are absolute by default; passing false for both gives relative F8. Whole columns
  // and rows shorten to $F:$F and $8:$10.
  EXPECT_EQ(formatArea({12, 3, 12, 3}), "$C$12");
  EXPECT_EQ(formatArea({12, 3, 15, 3}), "$C$12:$C$15");
  EXPECT_EQ(formatArea({8, 6, 8, 6}, false, false), "F8");
  EXPECT_EQ(formatArea({1, 6, kMaxRows, 6}), "$F:$F");
  EXPECT_EQ(formatArea({8, 1, 10, kMaxColumns}), "$8:$10");
  EXPECT_EQ(formatAreas(AreaList{{12, 3, 508, 11}, {9, 6, 9, 6}}), "$C$12:$K$508,$F$9");
  // Letters count in base 26 with no zero: 27 = 1×26 + 1 gives AA and 53 = 2×26 + 1 gives BA; "iv"
  // reads case-insensitively as 9×26 + 22 = 256.
  EXPECT_EQ(columnLetters(27), "AA");
  EXPECT_EQ(columnLetters(53), "BA");
  EXPECT_EQ(*columnNumber("iv"), 256);
}

}  // namespace
}  // namespace till::sheet
