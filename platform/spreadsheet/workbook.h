// Workbook: an ordered set of worksheets with defined names and macro texts,
// kept in one document file.
//
// Contract
//   worksheet(name) finds a sheet by name (case-insensitive), worksheet(i) by
//   1-based position; both raise 9 when there is none. addWorksheet() adds a
//   sheet named "Sheet<n>" (or the name given) at the end.
//   Defined names ("jkyw") refer to areas of one sheet; nameRange() gives no
//   value for an unknown name.
//   save() writes the document to fullName() incrementally and atomically
//   (one transaction: a crash leaves the previous save whole); saveAs(file,
//   password) writes a whole new document (to a temporary file, then renamed
//   over `file`) and from then on the workbook is that file. A non-empty
//   password is stored only as an Argon2id verifier. save() on a workbook
//   never saved raises 1004. close() drops the workbook from the application.
//   The Change handler runs after every program or user write of cells,
//   with the written range, unless the application's EnableEvents is off.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/spreadsheet/range.h"
#include "platform/spreadsheet/worksheet.h"

namespace till::sheet {

class Application;
class WorkbookFile;

class Workbook : public std::enable_shared_from_this<Workbook> {
 public:
  using ChangeHandler = std::function<void(Worksheet& sheet, const Range& target)>;

  Workbook(Application* application, std::string name);
  ~Workbook();

  Application* application() const { return application_; }
  // The file name ("ZOrevaziz.xls"), the folder without a trailing "/", and both joined.
  const std::string& name() const { return name_; }
  const std::string& path() const { return path_; }
  std::string fullName() const;

  int worksheetCount() const { return int(sheets_.size()); }
  std::shared_ptr<Worksheet> worksheet(std::string_view name) const;
  std::shared_ptr<Worksheet> worksheet(int index) const;
  std::shared_ptr<Worksheet> findWorksheet(std::string_view name) const;  // nullptr when none
  std::shared_ptr<Worksheet> addWorksheet(const std::string& name = "");
  const std::vector<std::shared_ptr<Worksheet>>& worksheets() const { return sheets_; }

  // "=进货!$J$8:$J$65536" or a sheet and areas. 1004 for an unreadable reference.
  void defineName(const std::string& name, const std::string& refersTo);
  std::optional<Range> nameRange(std::string_view name) const;
  const std::map<std::string, std::string>& names() const { return names_; }

  void setMacro(const std::string& name, const std::string& text);
  std::optional<std::string> macro(const std::string& name) const;
  const std::map<std::string, std::string>& macros() const { return macros_; }

  void setChangeHandler(ChangeHandler handler) { changeHandler_ = std::move(handler); }

  void save();
  void saveAs(const std::string& file, const std::string& password = "");
  void close();
  bool saved() const { return !dirty_; }
  bool readOnly() const { return readOnly_; }

  // ---- used by the object model and the file code
  // Whether a change would reach a handler now (one is set and events are on).
  bool raisesChanges() const;
  void raiseChange(Worksheet& sheet, const Range& target);
  void markDirty() { dirty_ = true; }
  void setLocation(const std::string& fullPath);
  void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
  WorkbookFile& file();
  std::uint32_t nextSheetId() { return nextSheetId_++; }
  void adoptSheet(std::shared_ptr<Worksheet> sheet);
  void renameNotice(const std::string& oldName, const std::string& newName);

 private:
  friend class WorkbookFile;
  Application* application_;
  std::string name_, path_;
  std::vector<std::shared_ptr<Worksheet>> sheets_;
  std::map<std::string, std::string> names_;   // name -> "=Sheet!$A$1:$B$2"
  std::map<std::string, std::string> macros_;
  ChangeHandler changeHandler_;
  std::unique_ptr<WorkbookFile> file_;
  std::uint32_t nextSheetId_ = 1;
  bool dirty_ = false;
  bool readOnly_ = false;
};

}  // namespace till::sheet
