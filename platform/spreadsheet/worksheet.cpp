#include "platform/spreadsheet/worksheet.h"

#include <algorithm>
#include <cctype>

#include "platform/automation/automation_error.h"
#include "platform/security/password.h"
#include "platform/spreadsheet/application.h"
#include "platform/spreadsheet/internal/number_format.h"
#include "platform/spreadsheet/internal/sheet_data.h"
#include "platform/spreadsheet/internal/value_bridge.h"
#include "platform/spreadsheet/workbook.h"

namespace till::sheet {
namespace {

[[noreturn]] void fail(const std::string& what) {
  throw AutomationError(err::kSpreadsheetOperationFailed, "Worksheet", what);
}

const char kProtectedMessage[] =
    "The cell or chart that you are trying to change is protected and therefore read-only.";

template <typename Map>
auto findByName(Map& map, const std::string& name) {
  for (auto it = map.begin(); it != map.end(); ++it)
    if (namesEqual(it->first, name)) return it;
  return map.end();
}

constexpr int kRowsPerPage = 50;

// A sheet read from a document keeps its password as a verifier only.
bool passwordMatches(const std::string& stored, const std::string& given) {
  if (security::looksHashed(stored)) return security::VerifiedCache::verify("sheet-protection", stored, given);
  return stored == given;
}

}  // namespace

Worksheet::Worksheet(Workbook* workbook, std::string name)
    : workbook_(workbook),
      name_(std::move(name)),
      data_(std::make_unique<SheetData>()),
      hiddenRows_(kMaxRows, false),
      hiddenColumns_(kMaxColumns, false) {
  data_->setClock([this] {
    Application* app = workbook_ ? workbook_->application() : nullptr;
    return app ? app->now() : SystemClock().now();
  });
}

Worksheet::~Worksheet() = default;

void Worksheet::setName(const std::string& name) {
  if (name.empty() || name.size() > 31 * 3 || name.find_first_of(":\\/?*[]") != std::string::npos)
    fail("You typed an invalid name for a sheet or chart.");
  if (workbook_) {
    auto other = workbook_->findWorksheet(name);
    if (other && other.get() != this) fail("That name is already taken. Try a different one.");
    workbook_->renameNotice(name_, name);
  }
  name_ = name;
  markDirty();
}

int Worksheet::index() const {
  if (!workbook_) return 0;
  const auto& sheets = workbook_->worksheets();
  for (size_t i = 0; i < sheets.size(); ++i)
    if (sheets[i].get() == this) return int(i) + 1;
  return 0;
}

Range Worksheet::range(std::string_view a1) {
  if (auto areas = parseReference(a1)) return Range(shared_from_this(), *areas);
  if (workbook_) {
    if (auto named = workbook_->nameRange(a1)) {
      if (&named->worksheet() != this) fail("Method 'Range' of object '_Worksheet' failed");
      return *named;
    }
  }
  fail("Method 'Range' of object '_Worksheet' failed");
}

Range Worksheet::range(const Range& first, const Range& last) {
  if (&first.worksheet() != this || &last.worksheet() != this) fail("Method 'Range' of object '_Worksheet' failed");
  Area a = first.firstArea(), b = last.firstArea();
  return Range(shared_from_this(), {Area{std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.bottom, b.bottom),
                                         std::max(a.right, b.right)}});
}

Range Worksheet::cells(int row, int column) {
  if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns)
    fail("Application-defined or object-defined error");
  return Range(shared_from_this(), {Area::cell(row, column)});
}

Range Worksheet::usedRange() {
  int rows = std::max(1, data_->lastRow()), columns = std::max(1, data_->lastColumn());
  return Range(shared_from_this(), {Area{1, 1, rows, columns}});
}

// ------------------------------------------------------------------ protection

void Worksheet::protect(const ProtectOptions& options) {
  if (protection_.on && !passwordMatches(protection_.password, options.password))
    fail("The password you supplied is not correct. Verify that the CAPS LOCK key is off and be sure to use the correct capitalization.");
  bool samePassword = protection_.on;  // keep the stored verifier when re-protecting
  protection_.on = true;
  if (!samePassword) protection_.password = options.password;
  protection_.drawingObjects = options.drawingObjects;
  protection_.contents = options.contents;
  protection_.scenarios = options.scenarios;
  protection_.userInterfaceOnly = options.userInterfaceOnly;
  markDirty();
}

void Worksheet::unprotect(const std::string& password) {
  if (!protection_.on) return;
  if (!passwordMatches(protection_.password, password))
    fail("The password you supplied is not correct. Verify that the CAPS LOCK key is off and be sure to use the correct capitalization.");
  protection_ = Protection{};
  markDirty();
}

void Worksheet::checkContentWrite(std::span<const Area> areas) const {
  for (const Area& a : areas) checkContentWrite(a);
}

void Worksheet::checkContentWrite(const Area& a) const {
  if (!protectContents() || protection_.userInterfaceOnly) return;
  for (int c = a.left; c <= a.right; ++c)
    for (int r = a.top; r <= a.bottom; ++r)
      if (data_->styleAt(r, c).locked) fail(kProtectedMessage);
}

void Worksheet::checkFormatChange() const {
  if (protection_.on && protection_.contents && !protection_.userInterfaceOnly) fail(kProtectedMessage);
}

void Worksheet::userEdit(int row, int column, const std::string& typed) {
  if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns) fail("Application-defined or object-defined error");
  if (protectContents() && data_->styleAt(row, column).locked) fail(kProtectedMessage);
  bool asText = data_->styleAt(row, column).numberFormat == "@";
  if (!asText && typed.size() > 1 && typed.front() == '=') {
    std::string error;
    auto formula = parseFormula(typed, {row, column}, &error);
    if (!formula) fail("The formula you typed contains an error: " + error + ".");
    data_->setFormula(row, column, formula);
  } else {
    CellValue value;
    double number;
    if (typed.empty()) value = {};
    else if (asText) value = CellValue::text(typed);
    else if (parsePlainNumber(typed, number)) value = CellValue::number(number);
    else if (auto date = parseDate(typed)) value = CellValue::date(date->days);
    else if (typed == "TRUE" || typed == "FALSE") value = CellValue::boolean(typed == "TRUE");
    else value = CellValue::text(typed);
    data_->setValue(row, column, value);
  }
  changed(AreaList(Area::cell(row, column)));
}

void Worksheet::markDirty() {
  if (workbook_) workbook_->markDirty();
}

void Worksheet::changed(std::span<const Area> areas) {
  markDirty();
  // The target range is made only for a handler that will see it.
  if (workbook_ && workbook_->raisesChanges()) workbook_->raiseChange(*this, Range(shared_from_this(), areas));
}

// ------------------------------------------------------------------ controls and shapes

Control& Worksheet::addControl(const std::string& name, ControlKind kind, const std::string& caption) {
  Control& control = controls_[name];
  control.kind = kind;
  control.caption = caption.empty() ? name : caption;
  control.value = kind == ControlKind::CommandButton ? Variant() : Variant(false);
  markDirty();
  return control;
}

Control& Worksheet::control(const std::string& name) {
  auto it = findByName(controls_, name);
  if (it == controls_.end()) fail("Unable to get the OLEObjects property: no control named " + name);
  return it->second;
}

bool Worksheet::hasControl(const std::string& name) const {
  return findByName(controls_, name) != controls_.end();
}

Shape& Worksheet::addShape(const std::string& name) {
  markDirty();
  return shapes_[name];
}

Shape& Worksheet::shape(const std::string& name) {
  auto it = findByName(shapes_, name);
  if (it == shapes_.end()) fail("The item with the specified name wasn't found: " + name);
  return it->second;
}

// ------------------------------------------------------------------ printing

std::vector<PrintedPage> Worksheet::layOutPages() const {
  std::vector<PrintedPage> pages;
  int lastRow = data_->lastRow(), lastColumn = data_->lastColumn();
  int rowsOnPage = 0;
  for (int r = 1; r <= lastRow; ++r) {
    if (hiddenRows_[r - 1]) continue;
    if (rowsOnPage == 0) pages.emplace_back();
    for (int c = 1; c <= lastColumn; ++c) {
      if (hiddenColumns_[c - 1]) continue;
      const CellValue& v = data_->valueAt(r, c);
      if (v.isEmpty()) continue;
      Displayed shown = displayValue(v, data_->styleAt(r, c).numberFormat);
      if (shown.text.empty()) continue;
      pages.back().cells.push_back({r, c, shown.text, shown.colour});
    }
    if (++rowsOnPage == kRowsPerPage) rowsOnPage = 0;
  }
  if (pages.empty()) pages.emplace_back();
  return pages;
}

void Worksheet::printOut(const PrintOptions& options) {
  Application* app = workbook_ ? workbook_->application() : nullptr;
  if (!app || !app->printService()) fail("No printer is available.");
  if (options.copies < 1) fail("Method 'PrintOut' of object '_Worksheet' failed");
  PrintJob job;
  job.workbookName = workbook_->name();
  job.sheetName = name_;
  job.copies = options.copies;
  job.collate = options.collate;
  job.blackAndWhite = pageSetup_.blackAndWhite;
  job.preview = options.preview;
  job.printer = options.activePrinter;
  job.printToFile = options.printToFile;
  std::vector<PrintedPage> pages = layOutPages();
  int from = std::max(1, options.from.value_or(1));
  int to = std::min(int(pages.size()), options.to.value_or(int(pages.size())));
  for (int p = from; p <= to; ++p) job.pages.push_back(pages[p - 1]);
  app->printService()->print(job);
}

std::string PrintedPage::text() const {
  std::string out;
  int row = 0;
  for (const PrintedCell& cell : cells) {
    if (cell.row != row) {
      if (row != 0) out += '\n';
      row = cell.row;
    } else {
      out += '\t';
    }
    out += cell.text;
  }
  return out;
}

}  // namespace till::sheet
