// Where the database layer reads worksheet ranges from.
//
// Contract
//   A statement that names [Excel 8.0;Database=file;HDR=YES].[sheet$B7:J12]
//   reads that range of a saved workbook through the installed
//   WorksheetRangeReader: read(file, sheet, range) returns the range's values
//   as a 1-based 2-D array (rows, then columns) or throws AutomationError
//   (missing file, wrong password, no such sheet). With HDR=YES the first row
//   names the columns; with HDR=NO they are F1, F2, ....
//
//   Loading the library installs the saved-workbook reader: it reads the
//   saved document with till::sheet::readSavedRange, opened with the setting
//   "workbook_password" (settings::workbookPassword()); a document
//   saved without a password opens with any. Its errors (1004 missing file or
//   wrong password, 9 no such sheet) pass to the statement's caller. Tests
//   may install a fake; with none installed (nullptr) such a statement fails
//   with err::kProviderFailed, "No worksheet reader is installed".
#pragma once

#include <memory>
#include <string>

#include "platform/automation/variant.h"

namespace till::ado {

inline constexpr const char* kWorkbookPasswordSetting = "workbook_password";

class WorksheetRangeReader {
 public:
  virtual ~WorksheetRangeReader() = default;
  virtual VariantArray read(const std::string& file, const std::string& sheet, const std::string& range) = 0;
};

// Installs `reader` for the whole process (nullptr removes it); returns the previous one.
std::shared_ptr<WorksheetRangeReader> setWorksheetRangeReader(std::shared_ptr<WorksheetRangeReader> reader);
std::shared_ptr<WorksheetRangeReader> worksheetRangeReader();
// The reader installed at load: saved workbook documents, read with the workbook password setting.
std::shared_ptr<WorksheetRangeReader> savedWorkbookReader();

}  // namespace till::ado
