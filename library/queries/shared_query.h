// A query run on dy3's shared connection pair, counted and copied into a sheet.
//
// Contract
//   SharedQuery(till, Pth) opens the shared connection `cnn` of `till` on the
//   store of Pth. run(statement, limit, bound) runs the statement into the
//   shared recordset `rs` and returns its exact record count, reading at most
//   limit + 1 of its records; copyTo(target) then copies them into the sheet
//   from `target` (values only, one row per record, one column per field,
//   nothing cleared first). The count and the copy come from that one run:
//   - Bound::InStatement, for a select this library composed: the store is
//     asked for at most limit + 1 records and hands them over at once, in
//     one pass (a sorted result is sorted once);
//   - Bound::ByReading, for a statement taken as it is: the records are read
//     up to one past the limit.
//   Only a result larger than the limit is counted once more, by the store.
//   close() is A_Close. A SharedQuery left without close() (a failure on the
//   way) closes the shared pair itself, so that the member's failure reaches
//   its caller and the next member still finds the connection closed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "library/core/dy3.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/spreadsheet/range.h"

namespace till::tillkit::queries {

class SharedQuery {
 public:
  SharedQuery(Dy3& till, const std::string& Pth);
  ~SharedQuery();
  SharedQuery(const SharedQuery&) = delete;
  SharedQuery& operator=(const SharedQuery&) = delete;

  // The field names of a table or stored query, in order (no record is read).
  std::vector<std::string> columnsOf(const std::string& source);
  enum class Bound { InStatement, ByReading };
  std::int32_t run(const std::string& statement, long limit, Bound bound);
  void copyTo(sheet::Range target);
  void close();

 private:
  Dy3& till_;
  std::shared_ptr<ado::Connection> connection_;
  std::shared_ptr<ado::Recordset> records_;
  bool closed_ = false;
};

}  // namespace till::tillkit::queries
