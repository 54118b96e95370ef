// RecordSource: rows that Range::CopyFromRecordset copies into a sheet.
//
// Contract
//   The database layer implements this over its recordsets. The source has
//   a current row; fieldCount() is fixed for the source's life; value(i)
//   reads field i (0-based) of the current row and may only be called while
//   !atEnd(); moveNext() advances one row (after the last row atEnd() is
//   true). A source that fails to read or move throws AutomationError, which
//   CopyFromRecordset passes to its caller with the rows written so far kept.
//
//   takeRow(out, count) is value(0..count-1) into out (which then holds
//   exactly count values) followed by moveNext(), in one call: a source that
//   holds the row's values may hand them over instead of copying each, which
//   is what a copy of many thousand rows spends its time on. count must not
//   exceed fieldCount().
//
//   rowCount() is the number of rows the source holds in all, -1 when it
//   does not know (then a long copy reports no progress).
#pragma once

#include <vector>

#include "platform/automation/variant.h"

namespace till::sheet {

class RecordSource {
 public:
  virtual ~RecordSource() = default;
  virtual int fieldCount() const = 0;
  virtual bool atEnd() const = 0;
  virtual Variant value(int field) const = 0;
  virtual void moveNext() = 0;
  virtual long rowCount() { return -1; }
  virtual void takeRow(std::vector<Variant>& out, int count) {
    out.resize(static_cast<std::size_t>(count));
    for (int f = 0; f < count; ++f) out[static_cast<std::size_t>(f)] = value(f);
    moveNext();
  }
};

}  // namespace till::sheet
