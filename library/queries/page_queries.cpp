/*
 * Looks up a query page's entry by exact sheet name in a table built once, on first use, as a
 * function-local static. pageQuery returns a pointer into that table, which stays valid for the
 * rest of the program, or null when no entry matches.
 */
#include "library/queries/page_queries.h"

#include "library/core/sheets.h"

namespace till::tillkit::queries {

namespace {

namespace sn = sheetname;

const std::vector<PageQuery>& pageQueries() {
  static const std::vector<PageQuery> map = {
      {sn::kPurchase, "a3:x4", "进货全表", "b8", {2, 6, 7, 8, 9, 10, 12, 13, 14, 18, 22}, {3, 4, 5, 11, 16, 20, 21, 23},
       {15, 17, 19}},
      {sn::kOutgoing, "a3:t4", "出货全表", "a8", {1, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 17, 19}, {2, 3, 4, 9, 18},
       {16}},
      {sn::kDayEnd, "k3:q4", "收操", "k8", {11, 15, 16}, {12}, {13, 14}},
      {sn::kMembers, "a3:f4", "会员资料", "a8", {1, 2}, {3, 5}, {4}},
      {sn::kPoints, "a3:f4", "会员消费", "a8", {1, 3, 4}, {2}, {0}},
      {sn::kOperators, "a3:k4", "操作员", "a8", {1}, {2, 3, 4, 5, 6, 7, 8, 10}, {9}},
      {sn::kQuery, "a3:m4", "商品销售情况", "a8", {5, 6, 7, 8, 9, 10, 11, 12, 13}, {1, 2, 3}, {4}},
  };
  return map;
}

}  // namespace

const PageQuery* pageQuery(std::string_view sheet) {
  for (const PageQuery& q : pageQueries())
    if (sheet == q.sheet) return &q;
  return nullptr;
}

}  // namespace till::tillkit::queries
