// What the two entry sheets, 会员 (members) and 操作 (operators), share:
// the duplicate search of their key column, the dates and stamps they
// write, the switch of change events around their writes and the one
// transaction their amendments run in.
//
// Contract
//   heldByAnotherCell(ws, searchArea, edited): true when a cell of
//   `searchArea` other than `edited` holds `edited`'s value, compared as the
//   application's Find compares (values, whole cell, text without case).
//   It walks the hits with Find and FindNext, one engine search per hit, so
//   its cost does not grow with a call per cell of the column.
//
//   refuse(app, cell, message): the key typed into `cell` is refused: the
//   cell selected, `message` shown with an OK button only, the cell emptied.
//
//   rowPart(ws, row, first, last): the cells of `row` from column `first` to
//   column `last` (1-based), as one range.
//
//   today(app): the application's current date without the time, as a Date.
//   amendmentStamp(previous, app): previous & Now & "修改." (Null gives the
//   stamp alone), the note of a record rewritten from a sheet.
//
//   isWholeNumber(v): v is a number (not a logical value) without fraction
//   that fits a 32-bit integer: a card number or a record number that may go
//   into a statement.
//
//   recordNumbers(ws, count): the record numbers in column A of the `count`
//   rows loaded for amendment from row 8 down, each checked to be a whole
//   number before anything is written; error 13 naming the first row that
//   holds none.
//
//   openStore(Pth): a new private connection on the shop's store, open.
//   openRecords(sql, connection): a recordset on `sql` opened as every
//   recordset of the library is (keyset, optimistic, command text).
//
//   EventsOff: switches the application's change events off for its life
//   and on again when it ends, also when the work in between fails.
//
//   inOneTransaction(connection, writes): runs writes() inside a transaction
//   of `connection`, committed when it returns and rolled back when it
//   throws (the exception goes on).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/automation/variant.h"
#include "platform/spreadsheet/application.h"
#include "platform/spreadsheet/worksheet.h"

namespace till::tillkit::entry {

// Find's arguments of the duplicate search.
inline constexpr int kXlValues = -4163;
inline constexpr int kXlWhole = 1;

inline constexpr const char* kAmendedMark = "修改.";

bool heldByAnotherCell(sheet::Worksheet& ws, const char* searchArea, const sheet::Range& edited);

void refuse(sheet::Application& app, sheet::Range& cell, const char* message);

sheet::Range rowPart(sheet::Worksheet& ws, int row, int first, int last);

Variant today(const sheet::Application& app);
Variant amendmentStamp(const Variant& previous, const sheet::Application& app);

bool isWholeNumber(const Variant& v);

std::vector<std::int32_t> recordNumbers(sheet::Worksheet& ws, std::int32_t count);

std::shared_ptr<ado::Connection> openStore(const std::string& Pth);
std::shared_ptr<ado::Recordset> openRecords(const std::string& sql, const std::shared_ptr<ado::Connection>& connection);

class EventsOff {
 public:
  explicit EventsOff(sheet::Application& app) : app_(app) { app_.setEnableEvents(false); }
  ~EventsOff() { app_.setEnableEvents(true); }
  EventsOff(const EventsOff&) = delete;
  EventsOff& operator=(const EventsOff&) = delete;

 private:
  sheet::Application& app_;
};

template <typename Writes>
void inOneTransaction(ado::Connection& connection, Writes&& writes) {
  connection.beginTrans();
  try {
    writes();
    connection.commitTrans();
  } catch (...) {
    if (connection.inTransaction()) connection.rollbackTrans();
    throw;
  }
}

}  // namespace till::tillkit::entry
