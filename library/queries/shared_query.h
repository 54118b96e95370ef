// A query run on dy3's shared connection pair, counted and copied into a sheet.
//
// Contract
//   SharedQuery(till, Pth) opens the shared connection `cnn` of `till` on the
//   store of Pth. run(statement) runs the statement once, into the shared
//   recordset `rs`; copyAtMost(target, limit, refusal) then either copies its
//   records into the sheet from `target` (values only, one row per record,
//   one column per field, nothing cleared first) when there are at most
//   `limit` of them, or shows `refusal` with an OK button and copies nothing;
//   it returns the exact record count either way. The count and the copy
//   come from that one run: at most limit + 1 records are read to count
//   them, and the store counts the rest only when there are more.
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
  void run(const std::string& statement);
  std::int32_t copyAtMost(sheet::Range target, long limit, const char* refusal);
  void close();

 private:
  Dy3& till_;
  std::shared_ptr<ado::Connection> connection_;
  std::shared_ptr<ado::Recordset> records_;
  bool closed_ = false;
};

}  // namespace till::tillkit::queries
