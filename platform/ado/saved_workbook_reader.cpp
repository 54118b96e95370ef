// The worksheet reader the library installs when it loads: ranges of saved
// workbook documents, read by the spreadsheet engine's file code.
#include "platform/ado/worksheet_source.h"
#include "platform/settings/settings.h"
#include "platform/spreadsheet/saved_range.h"

namespace till::ado {
namespace {

class SavedWorkbookReader : public WorksheetRangeReader {
 public:
  VariantArray read(const std::string& file, const std::string& sheet, const std::string& range) override {
    // Read afresh at each import: a changed setting applies without a restart.
    std::string password = settings::workbookPassword();
    Variant values = sheet::readSavedRange(file, password, sheet, range);
    if (values.isArray()) return values.array();
    VariantArray single = VariantArray::grid(1, 1);  // one cell may come as a plain value
    single.at(1, 1) = values;
    return single;
  }
};

// Loading the library makes worksheet imports work, as installing the provider did.
const bool kInstalled = (setWorksheetRangeReader(savedWorkbookReader()), true);

}  // namespace

std::shared_ptr<WorksheetRangeReader> savedWorkbookReader() {
  static const auto reader = std::make_shared<SavedWorkbookReader>();
  return reader;
}

}  // namespace till::ado
