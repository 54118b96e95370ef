// The services an Application works through, so that tests (and the host)
// decide what a message box answers, what time it is and where pages go.
//
// Contract
//   MessageService::show(text, buttons, title) shows a modal box and returns
//   the button pressed. `buttons` is the button-set value the caller passed
//   (vbOKOnly = 0, ... 6 = Cancel, Try Again, Continue); sets and answers are
//   the values of till::vb (message_box_values.h). The default service (none
//   installed) answers vbOK without showing anything.
//   InputService::ask(prompt, title, masked) asks the user for one line of
//   text and returns it, or nothing when the user cancels. `masked` marks a
//   secret (a password): the screen shows no typed character, and neither
//   the service nor anything it reports to may log or keep the text. The
//   default (none installed) cancels.
//   Clock::now() gives local time as days since 1899-12-30 (fraction = time).
//   PrintService::print() receives every job PrintOut makes, with its pages
//   already laid out as the texts the cells show.
//   ProgressService::progress(done, total) hears of long work while it runs,
//   on the thread doing it, where the number of items is known: `done` of
//   `total` rows (0 < done <= total), every kProgressStep rows and once at
//   the end (done == total). The default (none installed) hears nothing.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/message_box_values.h"

namespace till::sheet {

class MessageService {
 public:
  virtual ~MessageService() = default;
  virtual int show(const std::string& text, int buttons, const std::string& title) = 0;
};

class InputService {
 public:
  virtual ~InputService() = default;
  virtual std::optional<std::string> ask(const std::string& prompt, const std::string& title, bool masked) = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() const = 0;
};

// The system clock in local time.
class SystemClock : public Clock {
 public:
  double now() const override;
};

struct PrintedCell {
  int row = 0, column = 0;
  std::string text;      // as displayed under the cell's number format
  std::string colour;    // "" or the format's colour name ("Red")
};

struct PrintedPage {
  std::vector<PrintedCell> cells;  // visible, non-empty cells, row by row
  // The page as text: each row's cell texts joined by tabs, rows by newlines.
  std::string text() const;
};

struct PrintJob {
  std::string workbookName, sheetName;
  int copies = 1;
  bool collate = true;
  bool blackAndWhite = false;
  bool preview = false;
  std::string printer;      // "" for the default one
  std::string printToFile;  // "" to print
  std::vector<PrintedPage> pages;
};

inline constexpr long kProgressStep = 2000;

class ProgressService {
 public:
  virtual ~ProgressService() = default;
  virtual void progress(long done, long total) = 0;
};

class PrintService {
 public:
  virtual ~PrintService() = default;
  virtual void print(const PrintJob& job) = 0;
};

// Renders jobs to PDF files with cairo and pango: each job goes to
// `printToFile` when the job names one, else to "<folder>/<sheet>-<n>.pdf".
class PdfPrintService : public PrintService {
 public:
  explicit PdfPrintService(std::string folder);
  void print(const PrintJob& job) override;
  const std::vector<std::string>& written() const { return written_; }

 private:
  std::string folder_;
  std::vector<std::string> written_;
  int next_ = 1;
};

}  // namespace till::sheet
