/*
 * Helpers shared by the member and operator entry sheets: a duplicate search over a key column,
 * the refusal of a typed key, the dates and amendment stamps written into rows, the record numbers
 * checked before amendments, and the opening of a private store connection and its recordsets.
 * Callers check record numbers with recordNumbers before they open a connection with openStore,
 * then open each recordset on that connection with openRecords.
 */
#include "library/members/entry_sheet.h"

#include <cmath>
#include <cstdint>

#include "library/core/dy3.h"
#include "library/core/layout.h"
#include "library/core/store_schema.h"

namespace till::tillkit::entry {

namespace {
// ADO's values for a keyset cursor, optimistic locking and a command given as text; -1 leaves the
// option unspecified.
constexpr int kKeysetCursor = 1;
constexpr int kOptimisticLock = 3;
constexpr int kCommandText = 1;
constexpr int kUnspecified = -1;
constexpr int kFirstRow = layout::kFirstDataRow;
constexpr int kRecordNumberColumn = 1;  // A
constexpr const char* kRowPrefix = "第";
constexpr const char* kNotARecordNumber = "行的序号不是数字，修改没有保存。";
}  // namespace

bool heldByAnotherCell(sheet::Worksheet& ws, const char* searchArea, const sheet::Range& edited) {
  const sheet::Range area = ws.range(searchArea);
  sheet::FindArgs find;
  find.what = edited.value();
  find.lookIn = kXlValues;
  find.lookAt = kXlWhole;
  // An empty result means no cell of the area holds the value, so there can be no duplicate.
  std::optional<sheet::Range> hit = area.find(find);
  if (!hit) return false;
  const std::string first = hit->address();
  const std::string own = edited.address();
  // Every hit but the edited cell itself is a duplicate; FindNext walks on
  // from hit to hit and comes back round to the first.
  do {
    if (hit->address() != own) return true;
    // FindNext starts after the current hit. The loop stops once it wraps back to the first hit's
    // address, so when the edited cell is the only hit the result is false.
    hit = area.findNext(hit->firstArea().topLeft());
  } while (hit && hit->address() != first);
  return false;
}

void refuse(sheet::Application& app, sheet::Range& cell, const char* message) {
  cell.select();
  app.msgBox(message, vb::kOKOnly);
  // Emptied only after the message, so the selected cell still shows the refused key while the
  // message is open.
  cell.setValue(Variant(""));
}

sheet::Range rowPart(sheet::Worksheet& ws, int row, int first, int last) {
  return ws.range(ws.cells(row, first), ws.cells(row, last));
}

// Flooring the serial date-time drops the time of day: 45000.75 becomes 45000, midnight of the
// same day.
Variant today(const sheet::Application& app) { return Variant::date(std::floor(app.now())); }

Variant amendmentStamp(const Variant& previous, const sheet::Application& app) {
  return concat(concat(previous, Variant::date(app.now())), Variant(kAmendedMark));
}

bool isWholeNumber(const Variant& v) {
  // Logical values are refused even where isNumber accepts them. For example, 12.0 passes, 12.5
  // fails on the floor test, and 3e9 fails the 32-bit range.
  if (!v.isNumber() || v.type() == VarType::Boolean) return false;
  const double d = v.toDouble();
  return std::isfinite(d) && d == std::floor(d) && d >= INT32_MIN && d <= INT32_MAX;
}

std::vector<std::int32_t> recordNumbers(sheet::Worksheet& ws, std::int32_t count) {
  std::vector<std::int32_t> numbers;
  // Rows run from kFirstRow to kFirstRow + count − 1; a count of 0 yields an empty vector. Every
  // row is checked before any value is returned, so one bad row stops the whole amendment.
  for (int row = kFirstRow; row < kFirstRow + count; ++row) {
    const Variant number = ws.cells(row, kRecordNumberColumn).value();
    if (!isWholeNumber(number))
      throw AutomationError(err::kTypeMismatch, kProgId,
                            ws.name() + kRowPrefix + std::to_string(row) + kNotARecordNumber);
    numbers.push_back(number.toLong());
  }
  return numbers;
}

std::shared_ptr<ado::Connection> openStore(const std::string& Pth) {
  auto connection = ado::Connection::create();
  // User and password are passed empty; whatever the store needs comes from the connection string.
  connection->open(connectionString(Pth), "", "", kUnspecified);
  return connection;
}

std::shared_ptr<ado::Recordset> openRecords(const std::string& sql, const std::shared_ptr<ado::Connection>& connection) {
  auto records = ado::Recordset::create();
  records->open(sql, connection, kKeysetCursor, kOptimisticLock, kCommandText);
  return records;
}

}  // namespace till::tillkit::entry
