// WorkbookFile: the workbook document on disk, a SQLite database.
//
// Tables: meta (format, password verifier), sheets, styles, formulas (each
// distinct formula once, with the cell it is written for), cells, comments,
// names, controls, shapes, macros. A save is one transaction; a save to the
// file the workbook came from writes only what changed since the last save;
// saveAs writes a whole new file beside the target and renames it over it.
//
// Between saves the connection to the document is kept open (rollback
// journal, deleted at each commit: the document stays one self-contained
// file), so that a save after each action costs one transaction. Sheets,
// styles, comments, controls, shapes, names and macros are rewritten only when
// they differ from what the last save wrote. A file replaced behind our back
// is noticed by its identity and reopened; release() closes the connection.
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

  WorkbookFile();
  ~WorkbookFile();

  bool everSaved() const { return !path_.empty(); }
  void save(Workbook& book);
  void saveAs(Workbook& book, const std::string& path, const std::string& password);
  // Closes the kept connection (a saveAs, a changed file and the workbook's end do too).
  void release();

 struct Db;  // an open connection (internal)

 private:
  void writeAll(Db& db, Workbook& book);
  void writeChanges(Db& db, Workbook& book);
  struct SmallTables;  // rows of sheets, styles, comments, controls, shapes, names, macros
  SmallTables collectSmallTables(Workbook& book);
  void writeSmallTables(Db& db, const SmallTables& tables);
  std::int64_t formulaId(Db& db, std::uint32_t sheet, const std::shared_ptr<const Formula>& formula, int row,
                         int column);

  Db& connection();  // the kept connection to path_, (re)opened as needed

  std::string path_;      // normalised path of the file last written or read
  std::unique_ptr<Db> db_;  // kept connection to path_, or none
  std::pair<std::uint64_t, std::uint64_t> dbFile_{};  // device and inode db_ was opened on
  std::unique_ptr<SmallTables> written_;  // small tables as last committed to path_, or unknown
  std::string verifier_;  // Argon2id verifier of the password, "" for none
  // Formulas already in the file, by identity (the shared_ptr keeps the address unique).
  std::map<std::uint32_t, std::unordered_map<const Formula*, std::pair<std::int64_t, std::shared_ptr<const Formula>>>>
      formulaIds_;
  std::map<std::uint32_t, std::int64_t> nextFormulaId_;
};

}  // namespace till::sheet
