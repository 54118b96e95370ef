// WorkbookFile: the workbook document on disk, a SQLite database.
//
// Tables: meta (format, password verifier), sheets, styles, formulas (each
// distinct formula once, with the cell it is written for), cells, comments,
// names, controls, shapes, macros. A save is one transaction; a save to the
// file the workbook came from writes only what changed since the last save;
// saveAs writes a whole new file beside the target and renames it over it.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/spreadsheet/internal/formula.h"

namespace till::sheet {

class Application;
class Workbook;

class WorkbookFile {
 public:
  // Reads `path`; 1004 when it is missing, not a document, or the password is wrong.
  static std::shared_ptr<Workbook> open(Application* application, const std::string& path,
                                        const std::string& password);

  bool everSaved() const { return !path_.empty(); }
  void save(Workbook& book);
  void saveAs(Workbook& book, const std::string& path, const std::string& password);

 struct Db;  // an open connection (internal)

 private:
  void writeAll(Db& db, Workbook& book);
  void writeChanges(Db& db, Workbook& book);
  void writeSmallTables(Db& db, Workbook& book);
  std::int64_t formulaId(Db& db, std::uint32_t sheet, const std::shared_ptr<const Formula>& formula, int row,
                         int column);

  std::string path_;      // normalised path of the file last written or read
  std::string verifier_;  // Argon2id verifier of the password, "" for none
  // Formulas already in the file, by identity (the shared_ptr keeps the address unique).
  std::map<std::uint32_t, std::unordered_map<const Formula*, std::pair<std::int64_t, std::shared_ptr<const Formula>>>>
      formulaIds_;
  std::map<std::uint32_t, std::int64_t> nextFormulaId_;
};

}  // namespace till::sheet
