/*
 * Implements the application object. It owns the open workbooks as shared pointers in opening
 * order, numbers new blank books Book1, Book2, and so on, and finds open books by name or
 * normalised path. The worksheet functions sum over each range's own sheet data. Message, input
 * and clock calls go to services set on the application, with fixed answers or the system clock
 * when none is set.
 */
#include "platform/spreadsheet/application.h"

#include <ctime>

#include "platform/automation/automation_error.h"
#include "platform/spreadsheet/internal/paths.h"
#include "platform/spreadsheet/internal/number_format.h"
#include "platform/spreadsheet/internal/sheet_data.h"
#include "platform/spreadsheet/internal/workbook_file.h"

namespace till::sheet {

double SystemClock::now() const {
  // The local wall-clock time is turned through serialFromCivil into the spreadsheet's serial date
  // number.
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  return serialFromCivil(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                         local.tm_sec);
}

// The constructor is private, so create() uses new instead of make_shared. Every application is
// therefore held by a shared pointer, as enable_shared_from_this needs.
std::shared_ptr<Application> Application::create() { return std::shared_ptr<Application>(new Application()); }

Application::~Application() = default;

std::shared_ptr<Workbook> Application::addWorkbook() {
  // The counter only grows, so closing Book1 and adding another book gives Book2; no name is
  // reused.
  auto book = std::make_shared<Workbook>(this, "Book" + std::to_string(nextBookNumber_++));
  book->addWorksheet();
  book->markDirty();
  workbooks_.push_back(book);
  return book;
}

std::shared_ptr<Workbook> Application::openWorkbook(const std::string& file, const std::string& password,
                                                    bool readOnly) {
  // An already open workbook is returned as it is, and the password and readOnly passed this time
  // are not applied to it.
  if (auto open = workbook(file)) return open;
  auto book = WorkbookFile::open(this, file, password);
  book->setReadOnly(readOnly);
  workbooks_.push_back(book);
  return book;
}

std::shared_ptr<Workbook> Application::workbook(std::string_view nameOrPath) const {
  std::string wanted(nameOrPath);
  // A text containing "/" or "\" is treated as a path and compared, normalised, with fullName. Any
  // other text is compared as a name through namesEqual.
  bool isPath = wanted.find('/') != std::string::npos || wanted.find('\\') != std::string::npos;
  std::string normal = isPath ? normalisedPath(wanted) : wanted;
  for (const auto& book : workbooks_) {
    if (isPath ? book->fullName() == normal : namesEqual(book->name(), wanted)) return book;
  }
  return nullptr;
}

std::shared_ptr<Workbook> Application::workbook(int index) const {
  // The index is 1-based: with two books open, 1 and 2 are valid, while 0 or 3 raise subscript out
  // of range.
  if (index < 1 || index > int(workbooks_.size()))
    throw AutomationError(err::kSubscriptOutOfRange, "Workbooks", "Subscript out of range");
  return workbooks_[index - 1];
}

void Application::closeWorkbook(Workbook& book) {
  // Only this list's pointer is dropped, and a workbook not in the list is ignored.
  for (auto it = workbooks_.begin(); it != workbooks_.end(); ++it)
    if (it->get() == &book) {
      workbooks_.erase(it);
      return;
    }
}

double Application::count(const std::vector<Range>& ranges) const {
  double n = 0;
  for (const Range& r : ranges) n += double(r.worksheet().data().countNumbers(r.areas()));
  return n;
}

double Application::countA(const std::vector<Range>& ranges) const {
  double n = 0;
  for (const Range& r : ranges) n += double(r.worksheet().data().countNonEmpty(r.areas()));
  return n;
}

double Application::max(const std::vector<Range>& ranges) const {
  bool any = false;
  double best = 0;
  for (const Range& r : ranges) {
    // Ranges holding no numbers are skipped, so Max over blanks or text stays 0.
    if (r.worksheet().data().countNumbers(r.areas()) == 0) continue;
    double m = r.worksheet().data().maxNumber(r.areas());
    if (!any || m > best) best = m;
    any = true;
  }
  return best;
}

int Application::msgBox(const std::string& text, int buttons, const std::string& title) {
  // Without a message service, every box is answered OK whatever button set it asks for.
  if (!messages_) return vb::kOK;
  return messages_->show(text, buttons, title);
}

std::optional<std::string> Application::inputBox(const std::string& prompt, const std::string& title, bool masked) {
  if (!input_) return std::nullopt;
  return input_->ask(prompt, title, masked);
}

double Application::now() const { return clock_ ? clock_->now() : systemClock_.now(); }

}  // namespace till::sheet
