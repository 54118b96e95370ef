// The database layer imports worksheet ranges ([Excel 8.0;Database=...]) of
// saved workbook documents through this reader, installed when the engine loads.
#include "platform/ado/worksheet_source.h"
#include "platform/settings/settings.h"
#include "platform/spreadsheet/saved_range.h"

namespace till::sheet {
namespace {

// The workbook password the launcher opens the till's workbook with, unless set otherwise.
constexpr const char* kDefaultWorkbookPassword = "k1357m9024Q";

class SavedRangeReader : public ado::WorksheetRangeReader {
 public:
  VariantArray read(const std::string& file, const std::string& sheet, const std::string& range) override {
    Variant values = readSavedRange(file, settings::get("workbook_password", kDefaultWorkbookPassword), sheet, range);
    return values.array();
  }
};

const bool installed = [] {
  if (!ado::worksheetRangeReader()) ado::setWorksheetRangeReader(std::make_shared<SavedRangeReader>());
  return true;
}();

}  // namespace
}  // namespace till::sheet
