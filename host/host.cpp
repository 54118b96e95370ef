/*
 * Connects the spreadsheet application to one MacroRunner per open workbook, keyed by the
 * workbook's address in runners_. adopt creates the runner and installs the change handler, and it
 * can also run the open macros. Workbook faces for other processes are cached weakly in
 * bookFaces_, so a face is reused while someone still holds it. After each action, completeAction
 * adopts workbooks opened by other routes and saves changed ones. afterAction then shuts down when
 * asked to quit or when the process is unused. shutDown closes every workbook and stops the queue
 * last.
 */
#include "host/host.h"

#include <iostream>
#include <thread>

#include "host/host_objects.h"
#include "platform/automation/objects.h"
#include "platform/script/engine.h"
#include "platform/spreadsheet/by_name.h"
#include "workbook/macros.h"

namespace till::host {

namespace {

constexpr const char* kSource = "Application";

// The text a user sees when a macro fails, as the macro language's run-time error box shows it.
std::string runtimeErrorText(const std::exception& e) {
  // Automation errors show their number and description; any other exception shows only its what()
  // text.
  if (auto* automation = dynamic_cast<const AutomationError*>(&e))
    return "运行时错误 '" + std::to_string(automation->number()) + "':\n\n" + automation->description();
  return std::string("运行时错误:\n\n") + e.what();
}

}  // namespace

Host::Host(WorkQueue& queue, std::shared_ptr<sheet::Application> application)
    : queue_(queue), app_(std::move(application)) {
  // The library inside this process binds to the spreadsheet's own objects
  // (registered by the process's application host); macros and other
  // processes get the host's face.
  face_ = hostApplicationObject(*this, sheet::applicationObject(app_));
}

Host::~Host() {
  *alive_ = false;
  // Handlers are cleared so that books still alive after the Host never call into its runners.
  for (auto& [book, runner] : runners_) runner->workbook()->setChangeHandler(nullptr);
}

ObjectRef Host::application() { return face_; }

ObjectRef Host::workbookObject(const std::shared_ptr<sheet::Workbook>& book) {
  // The first lookup inserts an empty weak slot. When no client still holds the old face, lock
  // fails and a new face replaces it.
  auto& slot = bookFaces_[book.get()];
  if (auto known = slot.lock()) return known;
  ObjectRef face = hostWorkbookObject(*this, book);
  slot = face;
  return face;
}

ObjectRef Host::bind(BindKind kind, const std::string& name) {
  // Any bind counts as a client arriving, so unused() may end the process without waiting for the
  // start timer.
  hadClient_ = true;
  if (kind == BindKind::File) {
    auto book = app_->workbook(normalisePath(name));
    return book ? workbookObject(book) : nullptr;
  }
  return namesEqual(name, kApplicationClass) ? face_ : nullptr;
}

std::shared_ptr<sheet::Workbook> Host::open(const std::string& file, const std::string& password, bool readOnly) {
  // A workbook that is already open is returned as it is, so its open macros do not run a second
  // time.
  if (auto open = app_->workbook(normalisePath(file))) return open;
  auto book = app_->openWorkbook(file, password, readOnly);
  adopt(book, true);
  return book;
}

MacroRunner& Host::adopt(const std::shared_ptr<sheet::Workbook>& book, bool runOpenMacros) {
  auto& runner = runners_[book.get()];
  if (runner) return *runner;
  runner = std::make_unique<MacroRunner>(book, face_, workbookObject(book));
  MacroRunner* self = runner.get();
  // The handler keeps a raw runner pointer. close clears the handler before erasing the runner.
  book->setChangeHandler([this, self](sheet::Worksheet& sheet, const sheet::Range& target) {
    try {
      self->change(sheet, target);
    } catch (const std::exception& e) {
      // A failing change macro is reported and swallowed, so the change itself stands.
      showMacroError(workbook::macro::changeMacro(sheet.name()), e);
    }
  });
  if (runOpenMacros) {
    try {
      self->open();
    } catch (const std::exception& e) {
      showMacroError(workbook::macro::kWorkbookOpen, e);
    }
  }
  return *self;
}

void Host::showMacroError(const std::string& macro, const std::exception& e) {
  std::cerr << "tillhost: macro " << macro << " failed: " << e.what() << std::endl;
  app_->msgBox(runtimeErrorText(e), vb::kOKOnly, "");
}

void Host::close(const std::shared_ptr<sheet::Workbook>& book, bool save) {
  auto it = runners_.find(book.get());
  if (it != runners_.end()) {
    if (it->second->has(workbook::macro::kWorkbookBeforeClose)) {
      try {
        it->second->run(workbook::macro::kWorkbookBeforeClose);
      } catch (const std::exception& e) {
        showMacroError(workbook::macro::kWorkbookBeforeClose, e);
      }
    }
    book->setChangeHandler(nullptr);
    runners_.erase(it);
  }
  // Only writable books with a path are saved, and only when the caller asks for it.
  if (save && !book->readOnly() && !book->path().empty()) book->save();
  bookFaces_.erase(book.get());
  book->close();
}

Variant Host::runMacro(const std::string& macro, const std::vector<Variant>& args) {
  std::string bookName, name = macro;
  // For example, "'My Book'!Run" gives book "My Book" and macro "Run". Quotes are stripped only
  // when they wrap the whole name.
  if (auto bang = macro.find('!'); bang != std::string::npos) {
    bookName = macro.substr(0, bang);
    name = macro.substr(bang + 1);
    if (bookName.size() >= 2 && bookName.front() == '\'' && bookName.back() == '\'')
      bookName = bookName.substr(1, bookName.size() - 2);
  }
  // The first open workbook, in the application's order, that holds the macro runs it. It is
  // adopted without open macros.
  for (const auto& book : app_->workbooks()) {
    if (!bookName.empty() && !namesEqual(book->name(), bookName)) continue;
    if (!book->macro(name)) continue;
    return adopt(book, false).run(name, args);
  }
  throw AutomationError(err::kSpreadsheetOperationFailed, kSource, "Cannot run the macro '" + macro + "'");
}

bool Host::doubleClick(sheet::Worksheet& sheet, const sheet::Range& target) {
  // The workbook is matched by address to find its shared pointer for adopt.
  for (const auto& book : app_->workbooks())
    if (book.get() == sheet.workbook()) return adopt(book, false).doubleClick(sheet, target);
  return false;
}

void Host::adoptNewWorkbooks() {
  // Runners of closed books are dropped first and expired faces pruned. Then every open book
  // without a runner is adopted, including those a macro opened this action.
  std::erase_if(runners_, [&](const auto& entry) {
    for (const auto& book : app_->workbooks())
      if (book.get() == entry.first) return false;
    return true;
  });
  std::erase_if(bookFaces_, [](const auto& entry) { return entry.second.expired(); });
  for (const auto& book : app_->workbooks())
    if (!runners_.count(book.get())) adopt(book, true);
}

void Host::saveChangedWorkbooks() {
  for (const auto& book : app_->workbooks()) {
    if (book->saved() || book->readOnly() || book->path().empty()) continue;
    try {
      book->save();
    } catch (const std::exception& e) {
      std::cerr << "tillhost: cannot save " << book->fullName() << ": " << e.what() << std::endl;
      // A book whose save fails stays unsaved, so the next action tries again.
      app_->msgBox("不能保存 " + book->fullName() + "：" + e.what(), vb::kOKOnly, "");
    }
  }
}

bool Host::unused() const {
  const bool clientsHold = clientsHold_ && clientsHold_();
  // A fresh process is never unused until a client has bound or the start timer has fired.
  return app_->workbookCount() == 0 && !clientsHold && (hadClient_ || timedOut_);
}

void Host::completeAction() {
  // After shutDown, nothing is adopted or saved again.
  if (stopped_) return;
  adoptNewWorkbooks();
  saveChangedWorkbooks();
}

void Host::afterAction() {
  completeAction();
  if (!stopped_ && (quitRequested_ || unused())) shutDown();
}

void Host::quit() { quitRequested_ = true; }

void Host::startTimer() {
  std::weak_ptr<bool> alive = alive_;
  // The thread touches the Host only through the queue. It checks alive both before posting and
  // when the posted task runs, because the Host may be destroyed in between.
  std::thread([this, alive] {
    std::this_thread::sleep_for(kStartTimeout);
    if (alive.expired()) return;
    queue_.post([this, alive] {
      if (!alive.expired()) timedOut_ = true;
    });
  }).detach();
}

void Host::shutDown() {
  stopped_ = true;
  // The list is copied first, so closing books does not disturb the loop.
  std::vector<std::shared_ptr<sheet::Workbook>> open = app_->workbooks();
  for (const auto& book : open) {
    try {
      // An error while closing one book is logged, and the remaining books are still closed.
      close(book, true);
    } catch (const std::exception& e) {
      std::cerr << "tillhost: closing " << book->fullName() << ": " << e.what() << std::endl;
    }
  }
  queue_.stop();
}

}  // namespace till::host
