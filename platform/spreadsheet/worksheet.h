// Worksheet: a named sheet of a workbook with its cells, protection,
// controls, shapes, page setup and printing.
//
// Contract
//   range("c12:k508,f9") accepts every form address.h reads; an unreadable
//   text raises 1004. cells(row, column) is one cell (1004 off the sheet).
//   Protection: protect() with a password guards the sheet. With `contents`
//   the user cannot change a locked cell (userEdit raises 1004); with
//   `userInterfaceOnly` the program may still write anything; without it a
//   program write to a locked cell, and any change of a format, raises 1004.
//   unprotect(password) with a wrong password raises 1004 and changes
//   nothing. protect() on a protected sheet needs the same password (1004).
//   Controls and shapes are looked up by name; an unknown one raises 1004.
//   printOut() lays out the sheet's visible used cells and hands the job to
//   the application's print service.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/variant.h"
#include "platform/spreadsheet/range.h"

namespace till::sheet {

class Workbook;
class SheetData;

struct ProtectOptions {
  std::string password;
  bool drawingObjects = true;
  bool contents = true;
  bool scenarios = true;
  bool userInterfaceOnly = false;
};

struct Protection {
  bool on = false;
  std::string password;  // kept to check unprotect; never shown
  bool drawingObjects = false, contents = false, scenarios = false, userInterfaceOnly = false;
};

enum class ControlKind { CheckBox, CommandButton, OptionButton };

struct Control {
  ControlKind kind = ControlKind::CheckBox;
  Variant value = false;  // check boxes and option buttons: Boolean
  std::string caption;
  bool enabled = true;
};

struct Shape {
  bool visible = true;
};

struct PageSetup {
  bool blackAndWhite = false;
};

struct PrintOptions {
  std::optional<int> from, to;  // pages, 1-based
  int copies = 1;
  bool preview = false;
  std::string activePrinter;
  std::string printToFile;
  bool collate = true;
};

class Worksheet : public std::enable_shared_from_this<Worksheet> {
 public:
  Worksheet(Workbook* workbook, std::string name);
  ~Worksheet();

  const std::string& name() const { return name_; }
  // 1004 for an empty name, one longer than 31 characters, one holding
  // : \ / ? * [ ], or one another sheet of the workbook has.
  void setName(const std::string& name);
  Workbook* workbook() const { return workbook_; }
  int index() const;  // 1-based position in the workbook

  Range range(std::string_view a1);
  Range range(const Range& first, const Range& last);
  Range cells(int row, int column);
  Range usedRange();

  // ---- protection
  void protect(const ProtectOptions& options);
  void unprotect(const std::string& password);
  const Protection& protection() const { return protection_; }
  bool protectContents() const { return protection_.on && protection_.contents; }

  // A user's edit from the screen: typed text becomes a number, date,
  // formula or text (text under the "@" format). 1004 on a locked cell of a
  // protected sheet. Raises the Change event.
  void userEdit(int row, int column, const std::string& typed);

  // ---- controls, shapes, page setup
  Control& addControl(const std::string& name, ControlKind kind, const std::string& caption = "");
  Control& control(const std::string& name);  // 1004 when none
  bool hasControl(const std::string& name) const;
  const std::map<std::string, Control>& controls() const { return controls_; }
  Shape& addShape(const std::string& name);
  Shape& shape(const std::string& name);  // 1004 when none
  const std::map<std::string, Shape>& shapes() const { return shapes_; }
  PageSetup& pageSetup() { return pageSetup_; }

  // ---- rows and columns
  bool rowHidden(int row) const { return hiddenRows_[row - 1]; }
  bool columnHidden(int column) const { return hiddenColumns_[column - 1]; }

  // ---- selection
  const std::vector<Area>& selection() const { return selection_; }
  CellRef activeCell() const { return activeCell_; }

  void printOut(const PrintOptions& options);
  // The pages printOut would print (one page per 50 visible rows).
  std::vector<struct PrintedPage> layOutPages() const;

  // ---- engine access for the object model (not for business code)
  SheetData& data() { return *data_; }
  const SheetData& data() const { return *data_; }
  std::uint32_t id() const { return id_; }
  void setId(std::uint32_t id) { id_ = id; }

 private:
  friend class Range;
  friend class Workbook;
  friend class WorkbookFile;

  // Raises 1004 when the program may not write `areas` (locked cells of a protected sheet).
  void checkContentWrite(std::span<const Area> areas) const;
  void checkContentWrite(const Area& area) const;
  // Raises 1004 when formats may not change on this sheet.
  void checkFormatChange() const;
  void changed(std::span<const Area> areas);  // marks dirty and raises Change
  void markDirty();

  Workbook* workbook_;
  std::string name_;
  std::uint32_t id_ = 0;
  std::unique_ptr<SheetData> data_;
  Protection protection_;
  std::map<std::string, Control> controls_;
  std::map<std::string, Shape> shapes_;
  PageSetup pageSetup_;
  std::vector<bool> hiddenRows_, hiddenColumns_;
  std::map<std::pair<int, int>, std::string> comments_;
  std::vector<Area> selection_{Area::cell(1, 1)};
  CellRef activeCell_{1, 1};
};

}  // namespace till::sheet
