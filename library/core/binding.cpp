// Binding to the running application and the open workbook.
#include "library/core/dy3.h"
#include "library/core/store_schema.h"
#include "platform/automation/objects.h"
#include "platform/spreadsheet/by_name.h"

namespace till::tillkit {

namespace {
constexpr const char* kApplicationClass = "Excel.Application";
}

// GetObject may find an application that lives in another process; applicationOf then gives null,
// and the error is raised.
void Dy3::bindApplication() {
  ObjectRef running = GetObject("", kApplicationClass);
  xlApp_ = sheet::applicationOf(running);
  if (!xlApp_) {
    throw AutomationError(err::kCannotCreateObject, kProgId,
                          "the running spreadsheet application is not in this process");
  }
}

// The path is joined with a backslash; for example, Pth "C:\shop" gives "C:\shop\" followed by
// kWorkbookFileName.
void Dy3::bindWorkbook(const std::string& Pth) {
  std::string fullName = Pth + "\\" + kWorkbookFileName;
  ObjectRef book = GetObject(fullName);
  wb_ = sheet::workbookOf(book);
  if (!wb_) {
    throw AutomationError(err::kFileOrClassNotFound, kProgId, "the workbook " + fullName + " is not open in this process");
  }
}

// Raises object-not-set until bindWorkbook has succeeded.
std::shared_ptr<sheet::Worksheet> Dy3::sheetNamed(const char* name) const {
  if (!wb_) raiseError(err::kObjectNotSet, kProgId);
  return wb_->worksheet(name);
}

// Also needs bindWorkbook, since the application is taken from the workbook, not from xlApp_.
sheet::Application& Dy3::application() const {
  if (!wb_) raiseError(err::kObjectNotSet, kProgId);
  return *wb_->application();
}

}  // namespace till::tillkit
