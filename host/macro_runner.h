// MacroRunner: runs the macros of one open workbook.
//
// Contract
//   One runner per open workbook, made when it opens and dropped when it
//   closes; all its macros share one Lua state (workbook/macros.h states
//   what the workbook expects of its host: the globals Application,
//   ThisWorkbook, Pth, Target, dz, va1 and va2, and the macro names of each
//   event). Runs happen on the workbook thread only.
//
//   open() runs "Common", then "Workbook_Open". change(sheet, range) runs the
//   sheet's change macro with Target and dz; it is called by the workbook's
//   change event. Changes made while a macro of the workbook runs (its own
//   writes, and those of the library it calls, which leaves events on in
//   the sales methods) are no user edits and run no change macro: the
//   library's steps are complete without such nested calls, and passing
//   them on would loop (a cleared sales line clears itself again).
//   doubleClick(sheet, target) runs the sheet's double-click macro with Target
//   and dz and gives whether it used the click (it returns true); false when
//   the sheet has no such macro, so the click edits the cell as usual.
//   run(name, args) runs any macro by name with va1, va2 set from the first
//   two arguments and returns what the macro returns (Empty when none);
//   a macro the workbook does not hold raises 1004.
//
//   CreateObject inside these macros makes a class from the library in the
//   workbook's own folder ("tillkit.so" beside the workbook) when that
//   library has it, and from the registry otherwise: each shop's workbook
//   uses its own copy of the library, whatever other shops were made or
//   moved since.
//
//   Errors of a macro reach the caller of open/change/run as the
//   AutomationError (or ScriptError) the macro raised.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/script/engine.h"
#include "platform/spreadsheet/workbook.h"

namespace till::host {

class MacroRunner {
 public:
  // `application` and `workbook` are the by-name objects the macros see.
  MacroRunner(std::shared_ptr<sheet::Workbook> book, ObjectRef application, ObjectRef workbook);
  ~MacroRunner();

  void open();
  void change(sheet::Worksheet& sheet, const sheet::Range& target);
  bool doubleClick(sheet::Worksheet& sheet, const sheet::Range& target);
  Variant run(const std::string& name, const std::vector<Variant>& args = {});
  bool has(const std::string& name) const;

  const std::shared_ptr<sheet::Workbook>& workbook() const { return book_; }

 private:
  Variant runText(const std::string& name);

  std::shared_ptr<sheet::Workbook> book_;
  script::Engine engine_;
  int running_ = 0;  // macros under way, nested ones counted
};

}  // namespace till::host
