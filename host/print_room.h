// PrintRoom: where the till's printed pages go (PrintOut of any sheet, the
// sales sheet's receipt above all).
//
// Contract
//   print(job) draws the job's pages into a new PDF file "print-<n>.pdf" of
//   `folder` (n counts from 1 in this process; a job that names its own file
//   with PrintToFile goes there instead and is not handed on), then
//     - when the setting "printer" names a printer, hands the file to the
//       system's print service as `lp -d <printer> <file>` (the program
//       found on PATH, started with an argument vector, never through a
//       shell) and waits for it; a refusal (lp cannot start or exits
//       non-zero) is told to the user in a message box naming the PDF,
//       which stays. The print itself does not fail then: the checkout
//       that printed has stored its sale and goes on to the next one,
//       rather than leaving the stored sale on the sheet to be stored again;
//     - tells the one watching (setWatcher: the screen, which offers the
//       PDF to be shown) the file's name.
//   The folder is made (readable by this user only) when missing.
#pragma once

#include <functional>
#include <string>

#include "platform/spreadsheet/application.h"
#include "platform/spreadsheet/services.h"

namespace till::host {

inline constexpr const char* kPrinterSetting = "printer";

class PrintRoom : public sheet::PrintService {
 public:
  // `app` shows the message of a refused print.
  PrintRoom(std::string folder, sheet::Application& app);
  void print(const sheet::PrintJob& job) override;
  void setWatcher(std::function<void(const std::string& fileName)> watcher) { watcher_ = std::move(watcher); }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  sheet::Application& app_;
  sheet::PdfPrintService pdf_;
  std::function<void(const std::string&)> watcher_;
  int next_ = 1;
};

// The folder of printed pages: TILL_PRINT_DIR when set, else "prints" in this user's runtime folder.
std::string printFolder();

}  // namespace till::host
