// ApplicationHost: a spreadsheet application living in a script's process.
//
// Contract
//   While an ApplicationHost exists, this process has one running
//   spreadsheet application: GetObject("", "Excel.Application") returns it,
//   GetObject(path) returns any workbook it has open under that full path,
//   and CreateObject("Excel.Application") returns it too (a script in this
//   process drives the one application, as a macro drives the one it runs
//   in). Its message boxes go to the script's message-box hook
//   (message_boxes.h: OnMsgBox in Lua), its clock is the system clock, and
//   its printed jobs become PDF files in the folder named by TILL_PRINT_DIR
//   (the current folder when unset). Destroying the host withdraws all of it.
#pragma once

#include <memory>

#include "platform/spreadsheet/application.h"

namespace till::script {

class ApplicationHost {
 public:
  ApplicationHost();
  ~ApplicationHost();
  ApplicationHost(const ApplicationHost&) = delete;
  ApplicationHost& operator=(const ApplicationHost&) = delete;

  const std::shared_ptr<sheet::Application>& application() const { return app_; }

 private:
  class ScriptMessages;
  std::unique_ptr<ScriptMessages> messages_;
  std::unique_ptr<sheet::PrintService> printer_;
  std::shared_ptr<sheet::Application> app_;
};

}  // namespace till::script
