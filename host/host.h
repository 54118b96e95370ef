// Host: the spreadsheet application process's workbooks, macros and life.
//
// Contract
//   A Host runs on the workbook thread: every method below is called there
//   (the remote server's work and the host's own events all go through one
//   WorkQueue, in arrival order).
//
//   It is "Excel.Application" for other processes: application() is its
//   by-name face (the spreadsheet application's members, and Run and Quit),
//   which the macros see too; bind() answers other processes (a class name
//   or a new object: the application; a file path: that open workbook, or
//   none). Inside the process, GetObject finds the spreadsheet's own
//   objects, as the library needs them.
//
//   open(file, password) opens a workbook (1004 for a missing file, a wrong
//   password or a damaged document, with nothing opened) and starts its
//   macros: "Common" and "Workbook_Open" run before open() returns, and from
//   then on every change of its cells runs the sheet's change macro (while
//   EnableEvents is on). A macro's error raised by an event is shown to the
//   user through the application's message service ("运行时错误 'n':"
//   and the description) and ends that macro only; Run hands it to its caller.
//   Workbooks opened any other way (by a macro, by a library) get their
//   macros at the end of the action that opened them.
//
//   afterAction() ends each completed action (a call from another process,
//   an event, a button): every open workbook with unsaved changes that has
//   a file is saved (incrementally and atomically), so a crash or a power
//   cut loses at most the action under way; a call from another process is
//   answered only after that save (completeAction). A save that fails is shown to
//   the user and tried again after the next action.
//
//   The process ends (stopped() becomes true and the queue stops) when it
//   is told to quit (Quit, or a termination signal), or when no workbook is
//   open and no other process holds any of its objects, once a client has
//   come or kStartTimeout has passed. Quitting runs each workbook's
//   "Workbook_BeforeClose" macro, saves and closes it.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/macro_runner.h"
#include "platform/automation/remote.h"
#include "platform/automation/work_queue.h"
#include "platform/spreadsheet/application.h"

namespace till::host {

inline constexpr const char* kApplicationClass = "Excel.Application";

class Host {
 public:
  Host(WorkQueue& queue, std::shared_ptr<sheet::Application> application);
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  // Whether other processes hold objects of this one (the remote server says).
  void setClientsHold(std::function<bool()> clientsHold) { clientsHold_ = std::move(clientsHold); }

  ObjectRef application();
  ObjectRef workbookObject(const std::shared_ptr<sheet::Workbook>& book);
  ObjectRef bind(BindKind kind, const std::string& name);

  std::shared_ptr<sheet::Workbook> open(const std::string& file, const std::string& password, bool readOnly);
  // Runs the workbook's "Workbook_BeforeClose", saves it when asked, closes it.
  void close(const std::shared_ptr<sheet::Workbook>& book, bool save);
  // Application.Run: "Macro" or "Book!Macro", in the named or the first
  // open workbook that holds it; va1, va2 from the arguments.
  Variant runMacro(const std::string& macro, const std::vector<Variant>& args);
  // A double-click on `target` of `sheet` (MacroRunner::doubleClick); true
  // when the workbook's macro used it.
  bool doubleClick(sheet::Worksheet& sheet, const sheet::Range& target);

  void afterAction();
  // The part of afterAction a caller waits for: new workbooks adopted, changes saved.
  void completeAction();
  void quit();        // after the current action
  void startTimer();  // ends an unused process after kStartTimeout
  bool stopped() const { return stopped_; }

  sheet::Application& spreadsheet() { return *app_; }

 private:
  MacroRunner& adopt(const std::shared_ptr<sheet::Workbook>& book, bool runOpenMacros);
  void showMacroError(const std::string& macro, const std::exception& e);
  void adoptNewWorkbooks();
  void saveChangedWorkbooks();
  bool unused() const;
  void shutDown();

  WorkQueue& queue_;
  std::shared_ptr<sheet::Application> app_;
  ObjectRef face_;
  std::map<const sheet::Workbook*, std::unique_ptr<MacroRunner>> runners_;
  std::map<const sheet::Workbook*, std::weak_ptr<Dispatch>> bookFaces_;
  std::function<bool()> clientsHold_;
  bool hadClient_ = false, quitRequested_ = false, stopped_ = false, timedOut_ = false;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace till::host
