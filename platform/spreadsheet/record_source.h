// RecordSource: rows that Range::CopyFromRecordset copies into a sheet.
//
// Contract
//   The database layer implements this over its recordsets. The source has
//   a current row; fieldCount() is fixed for the source's life; value(i)
//   reads field i (0-based) of the current row and may only be called while
//   !atEnd(); moveNext() advances one row (after the last row atEnd() is
//   true). A source that fails to read or move throws AutomationError, which
//   CopyFromRecordset passes to its caller with the rows written so far kept.
#pragma once

#include "platform/automation/variant.h"

namespace till::sheet {

class RecordSource {
 public:
  virtual ~RecordSource() = default;
  virtual int fieldCount() const = 0;
  virtual bool atEnd() const = 0;
  virtual Variant value(int field) const = 0;
  virtual void moveNext() = 0;
};

}  // namespace till::sheet
