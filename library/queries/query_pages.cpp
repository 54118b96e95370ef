// Qsql, JLsql and Qmb: records of the store pulled into the query pages and the code list.
#include <cstdint>
#include <vector>

#include "library/core/dy3.h"
#include "library/core/layout.h"
#include "library/core/sheets.h"
#include "library/queries/query_statement.h"
#include "library/queries/query_texts.h"
#include "library/queries/shared_query.h"
#include "platform/automation/message_box_values.h"
#include "platform/spreadsheet/application.h"

namespace till::tillkit {

namespace queries {

namespace {

namespace sn = sheetname;

// What JLsql hands to Qsql for one page: its criteria area, source, output
// cell and the column numbers (1 = A) of each kind. A column is in at most
// one list; 0 matches no column.
struct PageQuery {
  const char* sheet;
  const char* criteria;
  const char* source;
  const char* output;
  std::vector<std::int16_t> numeric, text, date;
};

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

// An unknown page: nothing to query, and the default output cell.
constexpr const char* kDefaultOutput = "a8";

// A list of column numbers as Qsql takes it: a Variant array of Integer from 0.
Variant integerList(const std::vector<std::int16_t>& columns) {
  VariantArray list = VariantArray::list(static_cast<std::int32_t>(columns.size()), 0);
  for (std::size_t i = 0; i < columns.size(); ++i) list.at(static_cast<std::int32_t>(i)) = Variant(columns[i]);
  return Variant(std::move(list));
}

}  // namespace

}  // namespace queries

Variant Dy3::Qsql(std::string& dz, Variant& arr, Variant& arr2, Variant& arr3, std::string& bm, std::string& fzdz,
                  std::string& Pth, std::string& Wbm) {
  using namespace queries;
  bindWorkbook(Pth);
  auto page = sheetNamed(Wbm.c_str());
  const ColumnKinds kinds{columnList(arr), columnList(arr2), columnList(arr3)};
  std::int32_t count = 0;
  try {
    const QueryStatement statement = buildQueryStatement(*page, dz, kinds, bm, Wbm);
    SharedQuery query(*this, Pth);
    if (!statement.fields.empty()) checkFields(statement.fields, query.columnsOf(bm), bm);
    query.run(statement.text);
    count = query.copyAtMost(page->range(fzdz), layout::query::kMaxRows, text::kTooManyRows);
    query.close();
  } catch (const CriteriaRefused& refused) {
    application().msgBox(refused.what(), vb::kOKOnly);
  }
  wb_ = nullptr;
  return Variant(count);
}

std::int32_t Dy3::JLsql(std::string& Pth, std::string& gzb) {
  using namespace queries;
  std::string dz, bm, fzdz = kDefaultOutput;
  Variant numeric = integerList({}), text = integerList({}), dates = integerList({});
  for (const PageQuery& q : pageQueries()) {
    if (gzb != q.sheet) continue;
    dz = q.criteria;
    bm = q.source;
    fzdz = q.output;
    numeric = integerList(q.numeric);
    text = integerList(q.text);
    dates = integerList(q.date);
    break;
  }
  std::string Wbm = gzb;
  return Qsql(dz, numeric, text, dates, bm, fzdz, Pth, Wbm).toLong();
}

void Dy3::Qmb(std::string& sql, std::string& Pth) {
  using namespace queries;
  bindWorkbook(Pth);
  auto codes = sheetNamed(sheetname::kCodes);
  SharedQuery query(*this, Pth);
  query.run(sql);
  query.copyAtMost(codes->range(layout::codes::kFirstListCell), layout::codes::kMaxListRows, text::kCodeListTooLong);
  query.close();
  wb_ = nullptr;
}

}  // namespace till::tillkit
