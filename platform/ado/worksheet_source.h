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
//   The spreadsheet engine installs, when its library loads, the reader of
//   saved workbook documents (platform/spreadsheet/saved_range_reader.cpp:
//   readSavedRange with the "workbook_password" setting); this layer does not
//   depend on the engine. Tests may install a fake; with none installed such
//   a statement fails with err::kProviderFailed, "No worksheet reader is
//   installed".
#pragma once

#include <memory>
#include <string>

#include "platform/automation/variant.h"

namespace till::ado {

class WorksheetRangeReader {
 public:
  virtual ~WorksheetRangeReader() = default;
  virtual VariantArray read(const std::string& file, const std::string& sheet, const std::string& range) = 0;
};

// Installs `reader` for the whole process (nullptr removes it); returns the previous one.
std::shared_ptr<WorksheetRangeReader> setWorksheetRangeReader(std::shared_ptr<WorksheetRangeReader> reader);
std::shared_ptr<WorksheetRangeReader> worksheetRangeReader();

}  // namespace till::ado
