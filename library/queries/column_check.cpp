// sjyxx: number columns of the entry sheets cleared of what is not a number,
// and their number formats laid on again.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "library/core/dy3.h"
#include "library/core/layout.h"
#include "library/core/sheets.h"
#include "library/queries/query_texts.h"
#include "platform/automation/message_box_values.h"
#include "platform/spreadsheet/application.h"

namespace till::tillkit {

namespace queries {

namespace {

namespace fmt = ::till::layout::format;
namespace page = ::till::layout;

constexpr int kXlValues = -4163;
constexpr int kXlWhole = 1;
constexpr int kXlPrevious = 2;
constexpr const char* kUsedArea = "b7:w65536";

// The number and date columns of each entry sheet (its query's numeric and date lists).
const std::vector<int> kPurchaseColumns = {2, 6, 7, 8, 9, 10, 12, 13, 14, 15, 17, 18, 19, 22};
const std::vector<int> kMemberColumns = {1, 2, 4};
const std::vector<int> kOperatorColumns = {1, 9};

struct Format {
  const char* range;
  const char* format;
};
// In the order they are laid on.
const std::vector<Format> kPurchaseFormats = {
    {"f:f", fmt::kMoney},   {page::purchase::kPriceColumnsName, fmt::kPrice},   {"o:o", fmt::kDateTime},
    {"q:q,s:s", fmt::kDate}, {page::purchase::kGeneralColumnsName, fmt::kGeneral}, {"C:C", fmt::kText}};
const std::vector<Format> kOperatorFormats = {
    {"i:i", fmt::kDate}, {"A:A,d1:h65536,j:j", fmt::kGeneral}, {"B:B,C:C", fmt::kText}};
const std::vector<Format> kOtherFormats = {{"D:D", fmt::kDate}, {"A1:C65536", fmt::kGeneral}};

const std::vector<int>& columnsOf(const std::string& Wbm) {
  if (Wbm == sheetname::kPurchase) return kPurchaseColumns;
  if (Wbm == sheetname::kMembers) return kMemberColumns;
  return kOperatorColumns;
}

// 会员 takes the formats of any other sheet.
const std::vector<Format>& formatsOf(const std::string& Wbm) {
  if (Wbm == sheetname::kPurchase) return kPurchaseFormats;
  if (Wbm == sheetname::kOperators) return kOperatorFormats;
  return kOtherFormats;
}

// The row of the last non-empty value in `area`, searched backwards as Find
// does; none when the area holds nothing at all.
std::optional<int> lastUsedRow(const sheet::Range& area) {
  sheet::FindArgs find;
  find.what = Variant("*");
  find.lookIn = kXlValues;
  find.lookAt = kXlWhole;
  find.searchDirection = kXlPrevious;
  const auto found = area.find(find);
  if (!found) return std::nullopt;
  return found->row();
}

// The first cell of column k from row 8 to `last` that is not empty and not
// a number, by halving: a block whose CountA equals its Count holds none.
std::optional<int> firstNonNumber(sheet::Application& app, sheet::Worksheet& ws, int k, int last) {
  int lo = page::kFirstDataRow, hi = last;
  while (true) {
    const int mid = (lo + hi) / 2;
    if (mid < lo) return std::nullopt;
    const std::vector<sheet::Range> block = {ws.range(ws.cells(lo, k), ws.cells(mid, k))};
    if (app.countA(block) == app.count(block)) {
      lo = mid + 1;
    } else if (lo == mid) {
      return lo;
    } else {
      hi = mid;
    }
  }
}

// Clears the cells of column k that are not numbers; how many.
long clearNonNumbers(sheet::Application& app, sheet::Worksheet& ws, int k) {
  long cleared = 0;
  while (true) {
    // A column with nothing in it, not even its title, has no data rows either.
    const auto last = lastUsedRow(ws.range(ws.cells(page::kTitleRow, k), ws.cells(sheet::kMaxRows, k)));
    if (!last || *last < page::kFirstDataRow) return cleared;
    const auto bad = firstNonNumber(app, ws, k, *last);
    if (!bad) return cleared;
    ws.cells(*bad, k).clear();
    ++cleared;
  }
}

}  // namespace

}  // namespace queries

void Dy3::sjyxx(std::int16_t& lls, std::int16_t& rls, std::string& Wbm, std::string& Pth) {
  using namespace queries;
  bindWorkbook(Pth);
  auto ws = sheetNamed(Wbm.c_str());
  sheet::Application& app = application();
  const auto last = lastUsedRow(ws->range(kUsedArea));
  if (!last || *last < page::kFirstDataRow) return;

  long cleared = 0;
  for (int k : columnsOf(Wbm))
    if (lls <= k && k <= rls) cleared += clearNonNumbers(app, *ws, k);
  if (cleared == 0) return;

  app.msgBox(text::cellsCleared(cleared), vb::kCancelTryAgainContinue);
  for (const Format& f : formatsOf(Wbm)) ws->range(f.range).setNumberFormatLocal(f.format);
}

}  // namespace till::tillkit
