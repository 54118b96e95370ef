/*
 * Implements the workbook: it owns its worksheets in order, keeps defined names as "=sheet!areas"
 * texts and macros as texts, and hands file work to a WorkbookFile it creates on first use. Each
 * worksheet points back through workbook_, which the destructor clears because ranges can keep
 * sheets alive after their workbook is gone. Changes to sheets, names or macros set dirty_, and
 * save and saveAs clear it. Change events pass through raiseChange, which checks the handler and
 * EnableEvents on every call.
 */
#include "platform/spreadsheet/workbook.h"

#include <algorithm>

#include "platform/automation/automation_error.h"
#include "platform/spreadsheet/internal/paths.h"
#include "platform/spreadsheet/application.h"
#include "platform/spreadsheet/internal/workbook_file.h"

namespace till::sheet {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw AutomationError(err::kSpreadsheetOperationFailed, "Workbook", what);
}

// "进货" or "'进 货'" -> 进货 / 进 货.
std::string unquoteSheet(std::string name) {
  // A name quoted at only one end, or a lone "'", is returned unchanged.
  if (name.size() >= 2 && name.front() == '\'' && name.back() == '\'') name = name.substr(1, name.size() - 2);
  return name;
}

}  // namespace

Workbook::Workbook(Application* application, std::string name)
    : application_(application), name_(std::move(name)) {}

Workbook::~Workbook() {
  for (auto& sheet : sheets_) sheet->workbook_ = nullptr;
}

std::string Workbook::fullName() const { return path_.empty() ? name_ : path_ + "/" + name_; }

void Workbook::setLocation(const std::string& fullPath) {
  std::string normal = normalisedPath(fullPath);
  size_t slash = normal.rfind('/');
  // For "/data/till.xls" the path becomes "/data" and the name "till.xls"; with no slash the path
  // is "".
  path_ = slash == std::string::npos ? "" : normal.substr(0, slash);
  name_ = slash == std::string::npos ? normal : normal.substr(slash + 1);
}

std::shared_ptr<Worksheet> Workbook::findWorksheet(std::string_view name) const {
  for (const auto& sheet : sheets_)
    if (namesEqual(sheet->name(), name)) return sheet;
  return nullptr;
}

std::shared_ptr<Worksheet> Workbook::worksheet(std::string_view name) const {
  auto sheet = findWorksheet(name);
  if (!sheet) throw AutomationError(err::kSubscriptOutOfRange, "Worksheets", "Subscript out of range");
  return sheet;
}

std::shared_ptr<Worksheet> Workbook::worksheet(int index) const {
  if (index < 1 || index > int(sheets_.size()))
    throw AutomationError(err::kSubscriptOutOfRange, "Worksheets", "Subscript out of range");
  return sheets_[index - 1];
}

std::shared_ptr<Worksheet> Workbook::addWorksheet(const std::string& name) {
  std::string chosen = name;
  // A name that was given and is already taken fails on the first pass. An empty name tries
  // "Sheet<count+1>" and counts up, so with 3 sheets, one of them "Sheet4", it tries Sheet4 and
  // then settles on Sheet5.
  for (int n = int(sheets_.size()) + 1; chosen.empty() || findWorksheet(chosen); ++n) {
    if (!name.empty()) fail("That name is already taken. Try a different one.");
    chosen = "Sheet" + std::to_string(n);
  }
  auto sheet = std::make_shared<Worksheet>(this, "x");
  sheet->setName(chosen);
  adoptSheet(sheet);
  return sheet;
}

void Workbook::adoptSheet(std::shared_ptr<Worksheet> sheet) {
  sheet->workbook_ = this;
  // An id of 0 marks an unassigned sheet. Raising the counter past any adopted id (a loaded sheet
  // with id 7 moves it to 8) stops later sheets from reusing ids.
  if (sheet->id() == 0) sheet->setId(nextSheetId());
  nextSheetId_ = std::max(nextSheetId_, sheet->id() + 1);
  sheets_.push_back(std::move(sheet));
  dirty_ = true;
}

void Workbook::renameNotice(const std::string& oldName, const std::string& newName) {
  for (auto& [name, refersTo] : names_) {
    // Only texts beginning exactly "=<oldName>!" are rewritten: "=进货!$J$8" becomes
    // "=<newName>!$J$8".
    std::string prefix = "=" + oldName + "!";
    if (refersTo.rfind(prefix, 0) == 0) refersTo = "=" + newName + "!" + refersTo.substr(prefix.size());
  }
}

void Workbook::defineName(const std::string& name, const std::string& refersTo) {
  std::string text = refersTo;
  if (!text.empty() && text.front() == '=') text.erase(0, 1);
  // The split uses the last "!", so the reference part never holds one. The sheet must exist under
  // its unquoted name.
  size_t bang = text.rfind('!');
  if (bang == std::string::npos || !findWorksheet(unquoteSheet(text.substr(0, bang))) ||
      !parseReference(text.substr(bang + 1)))
    fail("The name refers to no range of this workbook: " + refersTo);
  names_[name] = "=" + text;
  dirty_ = true;
}

std::optional<Range> Workbook::nameRange(std::string_view name) const {
  for (const auto& [key, refersTo] : names_) {
    if (!namesEqual(key, name)) continue;
    // "=sheet!areas" as defineName keeps it; a document may hold anything.
    if (refersTo.empty()) return std::nullopt;
    // The first character is dropped whatever it is; defineName always stores "=" there.
    std::string text = refersTo.substr(1);
    size_t bang = text.rfind('!');
    auto sheet = findWorksheet(unquoteSheet(text.substr(0, bang)));
    auto areas = parseReference(text.substr(bang + 1));
    if (!sheet || !areas) return std::nullopt;
    return Range(sheet, *areas);
  }
  return std::nullopt;
}

void Workbook::setMacro(const std::string& name, const std::string& text) {
  macros_[name] = text;
  dirty_ = true;
}

std::optional<std::string> Workbook::macro(const std::string& name) const {
  auto it = macros_.find(name);
  if (it == macros_.end()) return std::nullopt;
  return it->second;
}

// application_ may be null, and then no change is raised.
bool Workbook::raisesChanges() const { return changeHandler_ && application_ && application_->enableEvents(); }

void Workbook::raiseChange(Worksheet& sheet, const Range& target) {
  if (raisesChanges()) changeHandler_(sheet, target);
}

WorkbookFile& Workbook::file() {
  if (!file_) file_ = std::make_unique<WorkbookFile>();
  return *file_;
}

void Workbook::save() {
  if (readOnly_) fail("The workbook is read-only; save it under another name.");
  if (!file().everSaved()) fail("The workbook has never been saved; use SaveAs.");
  file().save(*this);
  dirty_ = false;
}

void Workbook::saveAs(const std::string& fileName, const std::string& password) {
  file().saveAs(*this, fileName, password);
  // The location changes only after the write returns, so a throwing saveAs leaves the name, path
  // and flags as they were.
  setLocation(fileName);
  readOnly_ = false;
  dirty_ = false;
}

void Workbook::close() {
  // The file is released before the application drops the workbook.
  if (file_) file_->release();
  if (application_) application_->closeWorkbook(*this);
}

}  // namespace till::sheet
