// Member records: hy_ACCESS (the save statement of new members) and HYxgsj
// (loaded members written back).
#include <cstdint>
#include <vector>

#include "library/core/dy3.h"
#include "library/core/layout.h"
#include "library/core/sheets.h"
#include "library/core/store_schema.h"
#include "library/members/entry_sheet.h"
#include "library/members/member_sheet.h"
#include "library/sales/sales_numbers.h"
#include "platform/ado/recordset.h"

namespace till::tillkit {

namespace {

using namespace members;

// The save statement runs only when endline lies below the header, that is, when at least one data
// row exists.
constexpr std::int32_t kLastHeaderRow = layout::kTitleRow;
constexpr int kUnspecified = -1;

// Sheet columns B to D go into fields 1 to 3 (column = position + 1), then the note gets an
// amendment stamp before update.
void rewriteMember(sheet::Worksheet& ws, const sheet::Application& app, ado::Recordset& member, int row) {
  for (int position = field::kCard; position <= field::kLastFromSheet; ++position)
    member.setValue(position, ws.cells(row, col::kCard + position - field::kCard).value());
  member.setValue(field::kNote, entry::amendmentStamp(member.value(field::kNote), app));
  member.update();
}

}  // namespace

void Dy3::hy_ACCESS(std::string& sql, std::string& Pth, std::int32_t& endline) {
  bindWorkbook(Pth);
  auto connection = entry::openStore(Pth);
  if (endline > kLastHeaderRow) connection->execute(sql, nullptr, kUnspecified);
  connection->close();
}

void Dy3::HYxgsj(std::string& Pth, std::int32_t& Hicount) {
  bindWorkbook(Pth);
  sheet::Application& app = application();
  // Events are restored when quiet goes out of scope, even if a step below throws.
  const entry::EventsOff quiet(app);
  auto ws = sheetNamed(sheetname::kMembers);
  // Record numbers are read and checked before the store is opened, so a bad row raises error 13
  // with nothing written.
  const std::vector<std::int32_t> serials = entry::recordNumbers(*ws, Hicount);

  auto connection = entry::openStore(Pth);
  // All deletions and rewrites share one transaction; if one fails, every change is rolled back.
  entry::inOneTransaction(*connection, [&] {
    for (std::size_t i = 0; i < serials.size(); ++i) {
      const int row = layout::kFirstDataRow + int(i);
      auto member = entry::openRecords(sql::kBySerial + Variant(serials[i]).toText(), connection);
      // A record number no longer in the table is passed over.
      if (member->eof()) continue;
      // A blank card marks the member for deletion; 1 deletes only the current record.
      if (sales::isBlank(ws->cells(row, col::kCard).value()))
        member->deleteRecord(1);
      else
        rewriteMember(*ws, app, *member, row);
      member->close();
    }
  });
  connection->close();
}

}  // namespace till::tillkit
