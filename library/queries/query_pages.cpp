// Qsql, JLsql and Qmb: records of the store pulled into the query pages and the code list.
#include <cstdint>
#include <vector>

#include "library/core/dy3.h"
#include "library/core/layout.h"
#include "library/core/sheets.h"
#include "library/queries/query_statement.h"
#include "library/queries/page_queries.h"
#include "library/queries/query_texts.h"
#include "library/queries/shared_query.h"
#include "platform/automation/message_box_values.h"
#include "platform/spreadsheet/application.h"

namespace till::tillkit {

namespace queries {

namespace {

// A list of column numbers as Qsql takes it: a Variant array of Integer from 0.
Variant integerList(const std::vector<std::int16_t>& columns) {
  // Each column number becomes one Integer element; an empty vector gives a list with no elements,
  // which columnList reads back as no columns.
  VariantArray list = VariantArray::list(static_cast<std::int32_t>(columns.size()), 0);
  for (std::size_t i = 0; i < columns.size(); ++i) list.at(static_cast<std::int32_t>(i)) = Variant(columns[i]);
  return Variant(std::move(list));
}

}  // namespace

}  // namespace queries

// Runs one query page: the criteria dz on sheet Wbm become a statement over bm, whose records are
// copied to fzdz when they number at most kMaxRows; the count is returned, and it stays 0 when the
// criteria were refused.
Variant Dy3::Qsql(std::string& dz, Variant& arr, Variant& arr2, Variant& arr3, std::string& bm, std::string& fzdz,
                  std::string& Pth, std::string& Wbm) {
  using namespace queries;
  bindWorkbook(Pth);
  auto page = sheetNamed(Wbm.c_str());
  const ColumnKinds kinds{columnList(arr), columnList(arr2), columnList(arr3)};
  std::int32_t count = 0;
  try {
    // The statement is built before the connection opens, so a refused value never opens it; a
    // refusal from checkFields comes with the query open, and the SharedQuery destructor closes it
    // before the catch shows the message.
    const QueryStatement statement = buildQueryStatement(*page, dz, kinds, bm, Wbm);
    SharedQuery query(*this, Pth);
    if (!statement.fields.empty()) checkFields(statement.fields, query.columnsOf(bm), bm);
    count = query.run(statement.text, layout::query::kMaxRows, SharedQuery::Bound::InStatement);
    if (count <= layout::query::kMaxRows)
      query.copyTo(page->range(fzdz));
    else
      application().msgBox(text::kTooManyRows, vb::kOKOnly);
    query.close();
  } catch (const CriteriaRefused& refused) {
    application().msgBox(refused.what(), vb::kOKOnly);
  }
  wb_ = nullptr;
  return Variant(count);
}

// When gzb names no page query, the page runs with empty criteria, an empty source, empty column
// lists and the default output cell.
std::int32_t Dy3::JLsql(std::string& Pth, std::string& gzb) {
  using namespace queries;
  std::string dz, bm, fzdz = kDefaultOutput;
  Variant numeric = integerList({}), text = integerList({}), dates = integerList({});
  if (const PageQuery* q = pageQuery(gzb)) {
    dz = q->criteria;
    bm = q->source;
    fzdz = q->output;
    numeric = integerList(q->numeric);
    text = integerList(q->text);
    dates = integerList(q->date);
  }
  std::string Wbm = gzb;
  return Qsql(dz, numeric, text, dates, bm, fzdz, Pth, Wbm).toLong();
}

// Fills the code list from sql taken as given, counted by reading up to one past kMaxListRows; a
// longer result shows a notice and copies nothing.
void Dy3::Qmb(std::string& sql, std::string& Pth) {
  using namespace queries;
  bindWorkbook(Pth);
  auto codes = sheetNamed(sheetname::kCodes);
  SharedQuery query(*this, Pth);
  if (query.run(sql, layout::codes::kMaxListRows, SharedQuery::Bound::ByReading) <= layout::codes::kMaxListRows)
    query.copyTo(codes->range(layout::codes::kFirstListCell));
  else
    application().msgBox(text::kCodeListTooLong, vb::kOKOnly);
  query.close();
  wb_ = nullptr;
}

}  // namespace till::tillkit
