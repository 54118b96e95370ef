// Application: the running spreadsheet application of this process.
//
// Contract
//   Holds the open workbooks, the application settings (Caption, Visible,
//   ScreenUpdating, EnableEvents), the search settings that Find keeps from
//   one search to the next, and the message, input, clock and print services.
//   openWorkbook(file, password) opens a document (1004 when missing or not
//   a document, 1004 for a wrong password, with nothing opened); a file
//   already open returns the open workbook. workbook(nameOrPath) finds an
//   open workbook by its name or its full path ("\" accepted as separator),
//   or nullptr. The worksheet functions count(), countA() and max() take
//   ranges (Count counts numbers and dates, CountA non-empty cells, Max is 0
//   over no numbers).
//   dispatch() gives the by-name face of this application (by_name.h).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/automation/dispatch.h"
#include "platform/spreadsheet/range.h"
#include "platform/spreadsheet/services.h"
#include "platform/spreadsheet/workbook.h"

namespace till::sheet {

// What Find keeps between searches.
struct SearchSettings {
  Variant what;
  int lookIn = -4123;   // xlFormulas, the default before any search
  int lookAt = 2;       // xlPart
  int searchOrder = 1;  // xlByRows
  bool matchCase = false;
};

class Application : public std::enable_shared_from_this<Application> {
 public:
  static std::shared_ptr<Application> create();
  ~Application();

  // ---- workbooks
  std::shared_ptr<Workbook> addWorkbook();
  std::shared_ptr<Workbook> openWorkbook(const std::string& file, const std::string& password = "",
                                         bool readOnly = false);
  std::shared_ptr<Workbook> workbook(std::string_view nameOrPath) const;
  std::shared_ptr<Workbook> workbook(int index) const;  // 1-based; 9 when out of range
  int workbookCount() const { return int(workbooks_.size()); }
  const std::vector<std::shared_ptr<Workbook>>& workbooks() const { return workbooks_; }
  void closeWorkbook(Workbook& workbook);

  // ---- settings
  const std::string& caption() const { return caption_; }
  void setCaption(std::string caption) { caption_ = std::move(caption); }
  bool visible() const { return visible_; }
  void setVisible(bool v) { visible_ = v; }
  bool screenUpdating() const { return screenUpdating_; }
  void setScreenUpdating(bool v) { screenUpdating_ = v; }
  bool enableEvents() const { return enableEvents_; }
  void setEnableEvents(bool v) { enableEvents_ = v; }
  SearchSettings& search() { return search_; }

  // ---- worksheet functions
  double count(const std::vector<Range>& ranges) const;
  double countA(const std::vector<Range>& ranges) const;
  double max(const std::vector<Range>& ranges) const;

  // ---- services (not owned; nullptr restores the default)
  void setMessageService(MessageService* service) { messages_ = service; }
  void setClock(const Clock* clock) { clock_ = clock; }
  void setPrintService(PrintService* service) { printer_ = service; }
  void setInputService(InputService* service) { input_ = service; }
  void setProgressService(ProgressService* service) { progress_ = service; }
  ProgressService* progressService() const { return progress_; }
  int msgBox(const std::string& text, int buttons = 0, const std::string& title = "");
  // A line of text from the user (services.h); nothing when cancelled.
  std::optional<std::string> inputBox(const std::string& prompt, const std::string& title = "", bool masked = false);
  double now() const;
  PrintService* printService() const { return printer_; }

  // The by-name face (created once, kept for the application's life).
  ObjectRef dispatch();

 private:
  Application() = default;
  std::vector<std::shared_ptr<Workbook>> workbooks_;
  std::string caption_ = "Microsoft Excel";
  bool visible_ = false, screenUpdating_ = true, enableEvents_ = true;
  SearchSettings search_;
  MessageService* messages_ = nullptr;
  const Clock* clock_ = nullptr;
  PrintService* printer_ = nullptr;
  InputService* input_ = nullptr;
  ProgressService* progress_ = nullptr;
  SystemClock systemClock_;
  std::weak_ptr<Dispatch> face_;  // the face holds the application, not the other way round
  int nextBookNumber_ = 1;
};

}  // namespace till::sheet
