// The query map of the seven query pages: what JLsql hands to Qsql for each.
//
// Contract
//   pageQuery(sheet) is the map's entry for a sheet name compared exactly,
//   in the map's order (进货, 出货, 日结, 会员, 积分, 操作, 汇总), or null.
//   Each entry gives the criteria area, the source (table or stored query),
//   the cell the records are written from, and the column numbers (1 = A)
//   of each kind of criterion; a column is in at most one list, and 0
//   matches no column (积分 has no date criterion).
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace till::tillkit::queries {

struct PageQuery {
  const char* sheet;
  const char* criteria;
  const char* source;
  const char* output;
  std::vector<std::int16_t> numeric, text, date;
};

const PageQuery* pageQuery(std::string_view sheet);

// An unknown page: nothing to query, and this output cell.
inline constexpr const char* kDefaultOutput = "a8";

}  // namespace till::tillkit::queries
