// The launcher's start-up: checks the shop folder, refuses a second till,
// starts the spreadsheet application and opens the till's workbook in it.
//
// Contract
//   launch(appFolder, notices) does the start-up once:
//   1. Both APP/Dava/ZOrevaziz.xls and APP/Dava/tillkit.so must exist (both
//      are tested). Otherwise: the missing-files notice, FilesMissing.
//   2. The running-till check: every running "Excel.Application" of this
//      user is asked (failures skipped); one with workbooks open whose
//      Caption is exactly "Vendalo收银机" means the till is open: the
//      already-open notice, AlreadyOpen, nothing started.
//   3. A new application is created by its class name and made visible,
//      and the workbook is opened through Workbooks.Open with the file as
//      the first argument and the workbook-password setting as the fifth.
//      The launcher keeps no reference: the application stays with its
//      workbook. Any failure here (the application cannot be created, a
//      wrong password, a damaged workbook): the missing-files notice,
//      StartFailed.
//   Notices are shown through `notices`, OK only.
#pragma once

#include <string>

namespace till::launcher {

inline constexpr const char* kDataFolder = "Dava";
inline constexpr const char* kWorkbookFile = "ZOrevaziz.xls";
inline constexpr const char* kLibraryFile = "tillkit.so";
inline constexpr const char* kApplicationClass = "Excel.Application";
inline constexpr const char* kTillCaption = "Vendalo收银机";

inline constexpr const char* kMissingFilesText = "发生了错误，缺失了文件，可能是文件被删改移。";
inline constexpr const char* kMissingFilesTitle = "错误提示";
inline constexpr const char* kAlreadyOpenText = "Vendalo收银机已经打开!";

// The outcome, which is also tillstart's exit status.
enum class Outcome : int { Opened = 0, FilesMissing = 1, AlreadyOpen = 2, StartFailed = 3 };

class Notices {
 public:
  virtual ~Notices() = default;
  // A message with the OK button only; `title` may be empty.
  virtual void show(const std::string& text, const std::string& title) = 0;
};

// Notices on the terminal (standard error): "TITLE: TEXT", or TEXT alone.
class TerminalNotices : public Notices {
 public:
  void show(const std::string& text, const std::string& title) override;
};

Outcome launch(const std::string& appFolder, Notices& notices);

// Whether a running application shows the till (step 2).
bool tillIsOpen();

}  // namespace till::launcher
