/*
 * Keeps workbooks in SQLite documents. open checks the meta table and password, then reads each
 * sheet's row, styles, formulas, cells, comments, controls and shapes into a new Workbook. save
 * works inside one transaction on a kept connection: it writes only the dirty cells, and rewrites
 * the small tables only when they differ from the last write. saveAs builds a complete temporary
 * file, flushes it and renames it over the target. Formulas get per-sheet ids through formulaIds_
 * and nextFormulaId_, and cells refer to them by id. readSavedRange reads the values of one
 * rectangle without building a workbook.
 */
#include "platform/spreadsheet/internal/workbook_file.h"

#include <sqlite3.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <optional>
#include <set>
#include <variant>
#include <vector>
#include <sstream>

#include "platform/automation/automation_error.h"
#include "platform/spreadsheet/internal/paths.h"
#include "platform/security/password.h"
#include "platform/spreadsheet/application.h"
#include "platform/spreadsheet/internal/sheet_data.h"
#include "platform/spreadsheet/internal/value_bridge.h"
#include "platform/spreadsheet/saved_range.h"
#include "platform/spreadsheet/workbook.h"

namespace till::sheet {
namespace {

// checkDocument accepts a file only when its meta row "format" holds exactly this text.
constexpr const char* kFormatName = "till-workbook";
constexpr int kFormatVersion = 1;
// What a cell shows when its stored formula cannot be read back.
constexpr int kUnreadableFormula = cellerr::kName;
const char kWrongPassword[] =
    "The password you supplied is not correct. Verify that the CAPS LOCK key is off and be sure to use the correct capitalization.";

// Every failure raised through here has the same error number and source, and differs only in its
// message.
[[noreturn]] void fail(const std::string& what) {
  throw AutomationError(err::kSpreadsheetOperationFailed, "Workbooks", what);
}

// Cells are keyed by (sheet, col, row), so their rows sit column by column. A NULL formula column
// means a plain value, and a style of 0 means the cell has no style of its own.
const char* kSchema = R"(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT);
CREATE TABLE sheets(id INTEGER PRIMARY KEY, position INTEGER, name TEXT, protection TEXT,
                    black_and_white INTEGER, hidden_rows TEXT, hidden_columns TEXT, selection TEXT,
                    column_styles TEXT);
CREATE TABLE styles(sheet INTEGER, id INTEGER, fill INTEGER, locked INTEGER, borders TEXT,
                    number_format TEXT, PRIMARY KEY(sheet, id)) WITHOUT ROWID;
CREATE TABLE formulas(sheet INTEGER, id INTEGER, text TEXT, host_row INTEGER, host_column INTEGER,
                      PRIMARY KEY(sheet, id)) WITHOUT ROWID;
CREATE TABLE cells(sheet INTEGER, row INTEGER, col INTEGER, kind INTEGER, num REAL, text TEXT,
                   formula INTEGER, style INTEGER, PRIMARY KEY(sheet, col, row)) WITHOUT ROWID;
CREATE TABLE comments(sheet INTEGER, row INTEGER, col INTEGER, text TEXT, PRIMARY KEY(sheet, row, col)) WITHOUT ROWID;
CREATE TABLE names(name TEXT PRIMARY KEY, refers_to TEXT);
CREATE TABLE controls(sheet INTEGER, name TEXT, kind INTEGER, value_kind INTEGER, value TEXT, caption TEXT,
                      enabled INTEGER, PRIMARY KEY(sheet, name));
CREATE TABLE shapes(sheet INTEGER, name TEXT, visible INTEGER, PRIMARY KEY(sheet, name));
CREATE TABLE macros(name TEXT PRIMARY KEY, text TEXT);
)";

// Wraps one prepared statement and finalizes it on destruction. A failed prepare or step raises
// through fail. bind returns *this so that calls can be chained.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) fail(std::string("document: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int i, std::int64_t v) { sqlite3_bind_int64(stmt_, i, v); return *this; }
  Statement& bind(int i, double v) { sqlite3_bind_double(stmt_, i, v); return *this; }
  // SQLITE_TRANSIENT makes SQLite copy the text, so temporaries such as std::string("format") may
  // end before the statement runs.
  Statement& bind(int i, const std::string& v) { sqlite3_bind_text(stmt_, i, v.data(), int(v.size()), SQLITE_TRANSIENT); return *this; }
  Statement& bindNull(int i) { sqlite3_bind_null(stmt_, i); return *this; }
  bool step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) fail(std::string("document: ") + sqlite3_errmsg(db_));
    return false;
  }
  // Reset and clear after each run, so one statement can be bound and run again for the next row.
  // Binding a stepped statement that has not been reset fails in SQLite.
  void run() {
    step();
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  std::int64_t integer(int i) const { return sqlite3_column_int64(stmt_, i); }
  double real(int i) const { return sqlite3_column_double(stmt_, i); }
  // A NULL column gives an empty string. The text is taken before its byte count, which is the
  // order SQLite asks for.
  std::string text(int i) const {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
    return p ? std::string(p, sqlite3_column_bytes(stmt_, i)) : std::string();
  }
  bool isNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }

 private:
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// Writes the set flags as 1-based runs. For example, {F,T,T,T,F,T} gives "2-4,6", and no set flag
// gives "".
std::string joinRuns(const std::vector<bool>& flags) {
  std::string out;
  for (size_t i = 0; i < flags.size(); ++i) {
    if (!flags[i]) continue;
    size_t j = i;
    while (j + 1 < flags.size() && flags[j + 1]) ++j;
    if (!out.empty()) out += ',';
    out += std::to_string(i + 1) + (j > i ? "-" + std::to_string(j + 1) : "");
    i = j;
  }
  return out;
}

// A whole decimal number and nothing else; no value for anything else.
std::optional<int> wholeNumber(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  // from_chars rejects a sign '+', spaces and overflow; stop != end rejects trailing text, so
  // "12x" gives no value.
  auto [stop, error] = std::from_chars(text.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// Row and column numbers are 1-based and inclusive at both limits.
bool onTheSheet(std::int64_t row, std::int64_t column) {
  return row >= 1 && row <= kMaxRows && column >= 1 && column <= kMaxColumns;
}

// A damaged document may hold anything here: a run that is not two numbers
// on the sheet hides nothing.
void readRuns(const std::string& text, std::vector<bool>& flags) {
  std::stringstream in(text);
  std::string part;
  while (std::getline(in, part, ',')) {
    if (part.empty()) continue;
    // Text without a dash, such as "7", uses the same number for both ends of its run.
    size_t dash = part.find('-');
    std::optional<int> a = wholeNumber(std::string_view(part).substr(0, dash));
    std::optional<int> b = dash == std::string::npos ? a : wholeNumber(std::string_view(part).substr(dash + 1));
    if (!a || !b) continue;
    // Flags are only ever set, never cleared. A start below 1 is raised to 1, numbers past the
    // vector are dropped, and a reversed run such as "5-3" sets nothing.
    for (int i = std::max(*a, 1); i <= *b && i <= int(flags.size()); ++i) flags[i - 1] = true;
  }
}

// Writes three numbers per border slot, in slot order; readBorders reads them back in that same
// order.
std::string bordersText(const Style& s) {
  std::string out;
  for (const BorderLine& b : s.borders)
    out += std::to_string(b.lineStyle) + ' ' + std::to_string(b.weight) + ' ' + std::to_string(b.colorIndex) + ' ';
  return out;
}

void readBorders(const std::string& text, Style& s) {
  std::stringstream in(text);
  for (BorderLine& b : s.borders) {
    int style = xl::kNone, weight = xl::kThin, colour = xl::kAutomatic;
    in >> style >> weight >> colour;
    b = {std::int16_t(style), std::int16_t(weight), std::int16_t(colour)};
  }
}

// The sheet password is kept in the file only as a verifier.
std::string storedPassword(Protection& p) {
  // A plain password is replaced by its hash inside the Protection itself, so collecting the
  // tables for a save changes the sheet. A password that is empty or already hashed is kept as it
  // is.
  if (p.password.empty() || security::looksHashed(p.password)) return p.password;
  p.password = security::hashPassword(p.password);
  return p.password;
}

// Four flag characters followed by the verifier; an unprotected sheet gives "".
std::string protectionText(Protection& p) {
  if (!p.on) return "";
  return std::string(p.drawingObjects ? "1" : "0") + (p.contents ? "1" : "0") + (p.scenarios ? "1" : "0") +
         (p.userInterfaceOnly ? "1" : "0") + storedPassword(p);
}

void readProtection(const std::string& text, Protection& p) {
  // Text shorter than the four flags, such as the "" of an unprotected sheet, leaves p unchanged.
  // For example, "1100" followed by a hash turns on drawingObjects and contents and sets the
  // password to the hash.
  if (text.size() < 4) return;
  p.on = true;
  p.drawingObjects = text[0] == '1';
  p.contents = text[1] == '1';
  p.scenarios = text[2] == '1';
  p.userInterfaceOnly = text[3] == '1';
  p.password = text.substr(4);
}

void flushToDisk(const std::string& path) {
  // Also used on a directory, to make a rename durable. If the open fails, nothing happens.
  int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::string selectionText(const Worksheet& sheet) { return formatAreas(sheet.selection(), false, false); }

}  // namespace

// Owns one SQLite connection and closes it on destruction.
struct WorkbookFile::Db {
  sqlite3* handle = nullptr;
  explicit Db(const std::string& path, int flags) {
    // Each connection is used by the one thread that owns its workbook: no locking inside SQLite.
    if (sqlite3_open_v2(path.c_str(), &handle, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
      // sqlite3_open_v2 can hand back a handle even when it fails. The message is read from that
      // handle, and the handle is then closed so nothing leaks.
      std::string message = handle ? sqlite3_errmsg(handle) : "cannot open";
      sqlite3_close(handle);
      handle = nullptr;
      fail("'" + path + "' could not be opened: " + message);
    }
    // A lock held by another connection is waited on for up to 5000 ms before a statement fails
    // with SQLITE_BUSY.
    sqlite3_busy_timeout(handle, 5000);
  }
  ~Db() { sqlite3_close(handle); }
  // Runs one or more statements separated by semicolons, and frees SQLite's error message before
  // failing.
  void exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(handle, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      std::string message = error ? error : "error";
      sqlite3_free(error);
      fail("document: " + message);
    }
  }
};

namespace {

// The prepare fails when the file has no meta table, and that also counts as not a workbook. The
// verifier is returned through the parameter. An empty verifier means the document needs no
// password, so any password is accepted.
void checkDocument(sqlite3* db, const std::string& path, const std::string& password, std::string& verifier) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "SELECT key, value FROM meta", -1, &stmt, nullptr) != SQLITE_OK)
    fail("'" + path + "' is not a workbook document.");
  bool isDocument = false;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const char* keyText = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    if (!keyText) continue;
    std::string key = keyText;
    const char* value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    if (key == "format" && value && std::string(value) == kFormatName) isDocument = true;
    if (key == "verifier" && value) verifier = value;
  }
  sqlite3_finalize(stmt);
  if (!isDocument) fail("'" + path + "' is not a workbook document.");
  if (!verifier.empty() && !security::VerifiedCache::verify(path, verifier, password)) fail(kWrongPassword);
}

}  // namespace

// The file is opened read-only and checked before the Workbook exists, so a wrong password or a
// foreign file creates nothing. Sheets are read in their stored position order.
std::shared_ptr<Workbook> WorkbookFile::open(Application* application, const std::string& file,
                                             const std::string& password) {
  std::string path = normalisedPath(file);
  if (!std::filesystem::is_regular_file(path)) fail("'" + file + "' could not be found.");
  Db db(path, SQLITE_OPEN_READONLY);
  std::string verifier;
  checkDocument(db.handle, path, password, verifier);

  auto book = std::make_shared<Workbook>(application, "");
  book->setLocation(path);
  WorkbookFile& self = book->file();
  self.path_ = path;
  self.verifier_ = verifier;

  Statement sheets(db.handle,
                   "SELECT id, name, protection, black_and_white, hidden_rows, hidden_columns, selection, "
                   "column_styles FROM sheets ORDER BY position");
  while (sheets.step()) {
    auto sheet = std::make_shared<Worksheet>(book.get(), sheets.text(1));
    // The stored id is kept because style, formula and cell rows name their sheet by it, and the
    // next save must reuse it.
    auto id = std::uint32_t(sheets.integer(0));
    sheet->setId(id);
    readProtection(sheets.text(2), sheet->protection_);
    sheet->pageSetup_.blackAndWhite = sheets.integer(3) != 0;
    readRuns(sheets.text(4), sheet->hiddenRows_);
    readRuns(sheets.text(5), sheet->hiddenColumns_);
    // The active cell becomes the top-left cell of the first area. Text that does not parse leaves
    // the sheet's own selection.
    if (auto areas = parseReference(sheets.text(6))) {
      sheet->selection_.assign(areas->begin(), areas->end());
      sheet->activeCell_ = areas->front().topLeft();
    }
    SheetData& data = sheet->data();

    // Maps each stored style id to this sheet's interned index; equal styles merge. An unknown
    // stored id looks up as 0, which means no style of its own.
    std::unordered_map<std::int64_t, std::uint32_t> styleIds;
    Statement styles(db.handle, "SELECT id, fill, locked, borders, number_format FROM styles WHERE sheet = ?");
    styles.bind(1, std::int64_t(id));
    while (styles.step()) {
      Style s;
      s.fillRgb = std::int32_t(styles.integer(1));
      s.locked = styles.integer(2) != 0;
      readBorders(styles.text(3), s);
      s.numberFormat = styles.text(4);
      styleIds[styles.integer(0)] = data.styles().intern(s);
    }
    {
      // One style id per column, starting at column 1. Reading stops at kMaxColumns or at the
      // first text that is not a number.
      std::stringstream in(sheets.text(7));
      int column = 1;
      std::int64_t style;
      while (in >> style && column <= kMaxColumns) data.setColumnStyle(column++, styleIds[style]);
    }

    // Records each loaded Formula under its stored id, so a save that still finds the same object
    // writes no new row. The shared_ptr kept here holds the object alive, so its address cannot
    // pass to another formula.
    auto& known = self.formulaIds_[id];
    std::unordered_map<std::int64_t, std::shared_ptr<const Formula>> formulas;
    Statement fs(db.handle, "SELECT id, text, host_row, host_column FROM formulas WHERE sheet = ?");
    fs.bind(1, std::int64_t(id));
    std::int64_t maxId = 0;
    while (fs.step()) {
      // A damaged row whose id leaves no room for the next one is passed over.
      if (fs.integer(0) == std::numeric_limits<std::int64_t>::max()) continue;
      // The host cell is passed because the stored text was written relative to that cell.
      auto formula = parseFormula(fs.text(1), {int(fs.integer(2)), int(fs.integer(3))});
      if (!formula) continue;
      formulas[fs.integer(0)] = formula;
      known[formula.get()] = {fs.integer(0), formula};
      maxId = std::max(maxId, fs.integer(0));
    }
    // Ids stored as 3 and 7 give a next id of 8; a sheet with no formulas starts at 1.
    self.nextFormulaId_[id] = maxId + 1;

    Statement cells(db.handle, "SELECT row, col, kind, num, text, formula, style FROM cells WHERE sheet = ?");
    cells.bind(1, std::int64_t(id));
    data.batch(
        [&] {
          while (cells.step()) {
            if (!onTheSheet(cells.integer(0), cells.integer(1))) continue;  // a damaged row: nowhere to put it
            int r = int(cells.integer(0)), c = int(cells.integer(1));
            if (!cells.isNull(5)) {
              // A formula this engine cannot read (one nested too deeply, say)
              // leaves an error in its cell; the rest of the workbook opens.
              auto it = formulas.find(cells.integer(5));
              if (it != formulas.end()) data.putFormula(r, c, it->second);
              else data.putValue(r, c, CellValue::error(kUnreadableFormula));
            } else {
              // The kind is stored as its enum's integer. num is read for every kind, but text
              // only for Text.
              auto kind = ValueKind(cells.integer(2));
              CellValue v{kind, cells.real(3), kind == ValueKind::Text ? cells.text(4) : std::string()};
              data.putValue(r, c, std::move(v));
            }
            // A style of 0 is skipped, so the cell keeps index 0 and shows its column's style.
            if (std::int64_t s = cells.integer(6)) data.setStyleIndex(r, c, styleIds[s]);
          }
        },
        {});
    // The cells just loaded match the file, so the next save must not write them back.
    data.markClean();

    Statement comments(db.handle, "SELECT row, col, text FROM comments WHERE sheet = ?");
    comments.bind(1, std::int64_t(id));
    while (comments.step()) sheet->comments_[{int(comments.integer(0)), int(comments.integer(1))}] = comments.text(2);

    Statement controls(db.handle, "SELECT name, kind, value_kind, value, caption, enabled FROM controls WHERE sheet = ?");
    controls.bind(1, std::int64_t(id));
    while (controls.step()) {
      // operator[] creates the control under its stored name.
      Control& c = sheet->controls_[controls.text(0)];
      c.kind = ControlKind(controls.integer(1));
      auto kind = ValueKind(controls.integer(2));
      std::string text = controls.text(3);
      double number = 0;
      // Mirrors collectSmallTables: "1" is true, a number that does not parse gives Empty, and any
      // other kind gives Empty.
      c.value = kind == ValueKind::Boolean ? Variant(text == "1")
                : kind == ValueKind::Number ? (parsePlainNumber(text, number) ? Variant(number) : Variant())
                : kind == ValueKind::Text   ? Variant(text)
                                            : Variant();
      c.caption = controls.text(4);
      c.enabled = controls.integer(5) != 0;
    }
    Statement shapes(db.handle, "SELECT name, visible FROM shapes WHERE sheet = ?");
    shapes.bind(1, std::int64_t(id));
    while (shapes.step()) sheet->shapes_[shapes.text(0)].visible = shapes.integer(1) != 0;

    book->adoptSheet(sheet);
  }
  Statement names(db.handle, "SELECT name, refers_to FROM names");
  while (names.step()) book->names_[names.text(0)] = names.text(1);
  Statement macros(db.handle, "SELECT name, text FROM macros");
  while (macros.step()) book->macros_[macros.text(0)] = macros.text(1);
  // Loading set many things; cleared last, the workbook reads as unchanged from its file.
  book->dirty_ = false;
  return book;
}

// Returns the id already recorded for this Formula object. Otherwise it takes the sheet's next id
// and inserts the formula's text, written relative to (row, column). Every cell sharing one
// Formula object shares that one row.
std::int64_t WorkbookFile::formulaId(Db& db, std::uint32_t sheet, const std::shared_ptr<const Formula>& formula,
                                     int row, int column) {
  auto& known = formulaIds_[sheet];
  auto it = known.find(formula.get());
  if (it != known.end()) return it->second.first;
  std::int64_t& next = nextFormulaId_[sheet];
  // A sheet missing from nextFormulaId_, for instance after saveAs cleared it, reads 0 here.
  if (next == 0) next = 1;  // 0 stands for "no formula" in the cells table
  std::int64_t id = next++;
  known[formula.get()] = {id, formula};
  Statement insert(db.handle, "INSERT INTO formulas(sheet, id, text, host_row, host_column) VALUES (?, ?, ?, ?, ?)");
  insert.bind(1, std::int64_t(sheet)).bind(2, id).bind(3, formulaText(*formula, {row, column}));
  insert.bind(4, std::int64_t(row)).bind(5, std::int64_t(column)).run();
  return id;
}

namespace {
// The small tables, in the order their rows are kept; each row's fields are
// in the order of its table's INSERT.
enum SmallTable { kSheets, kStyles, kComments, kControls, kShapes, kNames, kMacros, kSmallTableCount };
// Ordered by SmallTable. Each Row is bound by position, so its fields must follow this column
// list.
const char* const kSmallTableInserts[kSmallTableCount] = {
    "INSERT INTO sheets(id, position, name, protection, black_and_white, hidden_rows, hidden_columns, "
    "selection, column_styles) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
    "INSERT INTO styles(sheet, id, fill, locked, borders, number_format) VALUES (?, ?, ?, ?, ?, ?)",
    "INSERT INTO comments(sheet, row, col, text) VALUES (?, ?, ?, ?)",
    "INSERT INTO controls(sheet, name, kind, value_kind, value, caption, enabled) VALUES (?, ?, ?, ?, ?, ?, ?)",
    "INSERT INTO shapes(sheet, name, visible) VALUES (?, ?, ?)",
    "INSERT INTO names(name, refers_to) VALUES (?, ?)",
    "INSERT INTO macros(name, text) VALUES (?, ?)",
};
using Field = std::variant<std::int64_t, std::string>;
using Row = std::vector<Field>;
}  // namespace

// The defaulted == compares every row and field, which lets save skip a rewrite when nothing
// differs.
struct WorkbookFile::SmallTables {
  std::array<std::vector<Row>, kSmallTableCount> rows;
  bool operator==(const SmallTables&) const = default;
};

// Positions count from 1 in worksheets() order. Styles start at index 1 because index 0 is only
// the "no style" slot.
WorkbookFile::SmallTables WorkbookFile::collectSmallTables(Workbook& book) {
  SmallTables t;
  int position = 0;
  for (const auto& ws : book.worksheets()) {
    auto id = std::int64_t(ws->id());
    SheetData& data = ws->data();
    std::string columnStyles;
    // Writes all kMaxColumns columns, each id followed by a space, as open's column_styles loop
    // expects.
    for (int c = 1; c <= kMaxColumns; ++c) columnStyles += std::to_string(data.columnStyle(c)) + ' ';
    // protectionText may replace a plain sheet password with its hash in place.
    t.rows[kSheets].push_back({id, std::int64_t(++position), ws->name(), protectionText(ws->protection_),
                               std::int64_t(ws->pageSetup_.blackAndWhite), joinRuns(ws->hiddenRows_),
                               joinRuns(ws->hiddenColumns_), selectionText(*ws), columnStyles});
    for (std::uint32_t i = 1; i < data.styles().size(); ++i) {
      const Style& s = data.styles().at(i);
      t.rows[kStyles].push_back(
          {id, std::int64_t(i), std::int64_t(s.fillRgb), std::int64_t(s.locked), bordersText(s), s.numberFormat});
    }
    for (const auto& [at, text] : ws->comments_)
      t.rows[kComments].push_back({id, std::int64_t(at.first), std::int64_t(at.second), text});
    for (const auto& [name, c] : ws->controls_) {
      // Boolean is tested first, so a logical value is stored as "1" or "0" and never as a number.
      ValueKind kind = c.value.type() == VarType::Boolean ? ValueKind::Boolean
                       : c.value.isNumber()               ? ValueKind::Number
                       : c.value.isString()               ? ValueKind::Text
                                                          : ValueKind::Empty;
      std::string value = kind == ValueKind::Boolean ? (c.value.toBool() ? "1" : "0")
                          : kind == ValueKind::Number ? std::to_string(c.value.toDouble())
                          : kind == ValueKind::Text   ? c.value.string()
                                                      : "";
      t.rows[kControls].push_back(
          {id, name, std::int64_t(c.kind), std::int64_t(kind), value, c.caption, std::int64_t(c.enabled)});
    }
    for (const auto& [name, s] : ws->shapes_) t.rows[kShapes].push_back({id, name, std::int64_t(s.visible)});
  }
  for (const auto& [n, refersTo] : book.names_) t.rows[kNames].push_back({n, refersTo});
  for (const auto& [n, text] : book.macros_) t.rows[kMacros].push_back({n, text});
  return t;
}

void WorkbookFile::writeSmallTables(Db& db, const SmallTables& tables) {
  // Every small table is emptied and rewritten in full. cells and formulas are left alone.
  db.exec("DELETE FROM sheets; DELETE FROM styles; DELETE FROM comments; DELETE FROM names; "
          "DELETE FROM controls; DELETE FROM shapes; DELETE FROM macros;");
  for (int table = 0; table < kSmallTableCount; ++table) {
    // One statement per table, reused for every row through run(). int64 fields bind as integers
    // and strings bind as text.
    Statement insert(db.handle, kSmallTableInserts[table]);
    for (const Row& row : tables.rows[table]) {
      for (size_t i = 0; i < row.size(); ++i) {
        if (const auto* number = std::get_if<std::int64_t>(&row[i])) insert.bind(int(i) + 1, *number);
        else insert.bind(int(i) + 1, std::get<std::string>(row[i]));
      }
      insert.run();
    }
  }
}

namespace {
void bindCell(Statement& insert, std::int64_t sheet, int r, int c, const Cell& cell, std::int64_t formula) {
  insert.bind(1, sheet).bind(2, std::int64_t(r)).bind(3, std::int64_t(c));
  // num is bound for every kind, as open reads it back for every kind.
  insert.bind(4, std::int64_t(cell.value.kind)).bind(5, cell.value.n);
  if (cell.value.kind == ValueKind::Text) insert.bind(6, cell.value.s);
  else insert.bindNull(6);
  // Id 0 is written as NULL, which open reads as a plain value.
  if (formula) insert.bind(7, formula);
  else insert.bindNull(7);
  // The cell's style index is written unchanged; the styles rows use the same indexes, so open can
  // map them back.
  insert.bind(8, std::int64_t(cell.style));
  insert.run();
}
}  // namespace

// Writes every cell of every sheet, each formula through formulaId, and marks each sheet clean
// once its cells are written.
void WorkbookFile::writeAll(Db& db, Workbook& book) {
  Statement insert(db.handle, "INSERT OR REPLACE INTO cells(sheet, row, col, kind, num, text, formula, style) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  for (const auto& ws : book.worksheets()) {
    auto id = std::int64_t(ws->id());
    ws->data().forEachCell([&](int r, int c, const Cell& cell) {
      std::int64_t f = cell.formula ? formulaId(db, ws->id(), cell.formula, r, c) : 0;
      bindCell(insert, id, r, c, cell, f);
    });
    ws->data().markClean();
  }
}

void WorkbookFile::writeChanges(Db& db, Workbook& book) {
  Statement insert(db.handle, "INSERT OR REPLACE INTO cells(sheet, row, col, kind, num, text, formula, style) VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
  Statement remove(db.handle, "DELETE FROM cells WHERE sheet = ? AND row = ? AND col = ?");
  std::set<std::int64_t> present;
  for (const auto& ws : book.worksheets()) {
    auto id = std::int64_t(ws->id());
    present.insert(id);
    SheetData& data = ws->data();
    // A sheet marked all dirty drops its cells and formula rows, and forgets its formula ids so
    // each formula is inserted again. Cells present in the sheet are then written from scratch.
    if (data.allDirty()) {
      Statement clearCells(db.handle, "DELETE FROM cells WHERE sheet = ?");
      clearCells.bind(1, id).run();
      Statement clearFormulas(db.handle, "DELETE FROM formulas WHERE sheet = ?");
      clearFormulas.bind(1, id).run();
      formulaIds_[ws->id()].clear();
      data.forEachCell([&](int r, int c, const Cell& cell) {
        std::int64_t f = cell.formula ? formulaId(db, ws->id(), cell.formula, r, c) : 0;
        bindCell(insert, id, r, c, cell, f);
      });
    } else {
      // takeDirty hands over the changed cells. A cell that is gone or bare loses its row; any
      // other cell is inserted or replaced.
      for (CellRef at : data.takeDirty()) {
        const Cell* cell = data.cell(at.row, at.column);
        if (!cell || cell->isBare()) {
          remove.bind(1, id).bind(2, std::int64_t(at.row)).bind(3, std::int64_t(at.column)).run();
          continue;
        }
        std::int64_t f = cell->formula ? formulaId(db, ws->id(), cell->formula, at.row, at.column) : 0;
        bindCell(insert, id, at.row, at.column, *cell, f);
      }
    }
    data.markClean();
  }
  // Sheets that are gone.
  Statement ids(db.handle, "SELECT id FROM sheets");
  // This reads the sheets table before save rewrites it, so it still lists the sheets of the last
  // save. Any of those no longer in the workbook lose their cells and formulas here.
  std::vector<std::int64_t> gone;
  while (ids.step())
    if (!present.count(ids.integer(0))) gone.push_back(ids.integer(0));
  for (std::int64_t id : gone) {
    Statement a(db.handle, "DELETE FROM cells WHERE sheet = ?");
    a.bind(1, id).run();
    Statement b(db.handle, "DELETE FROM formulas WHERE sheet = ?");
    b.bind(1, id).run();
  }
}

WorkbookFile::WorkbookFile() = default;

WorkbookFile::~WorkbookFile() { release(); }

// Drops the connection, its file identity and the record of the small tables last written.
void WorkbookFile::release() {
  db_.reset();
  dbFile_ = {};
  written_.reset();  // another file may hold other small tables
}

WorkbookFile::Db& WorkbookFile::connection() {
  // The identity is taken before opening: a file replaced in between costs
  // one needless reopen at the next save, never a save into the old file.
  struct stat st {};
  if (::stat(path_.c_str(), &st) != 0) fail("'" + path_ + "' could not be opened.");
  // Device and inode name the file itself, not its path. A new file renamed over path_ has a new
  // inode, so the connection is reopened.
  std::pair<std::uint64_t, std::uint64_t> identity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
  if (db_ && dbFile_ == identity) return *db_;
  release();
  db_ = std::make_unique<Db>(path_, SQLITE_OPEN_READWRITE);
  dbFile_ = identity;
  return *db_;
}

void WorkbookFile::save(Workbook& book) {
  // A document that has gone missing is written again in full, keeping its current verifier.
  if (!std::filesystem::is_regular_file(path_)) {
    release();
    return saveAs(book, path_, "\x01keep");
  }
  Db& db = connection();
  // IMMEDIATE takes the write lock at the start, so a competing writer is waited on through the
  // busy timeout instead of failing partway through the transaction.
  db.exec("BEGIN IMMEDIATE");
  try {
    writeChanges(db, book);
    // Sheets, styles, controls, names and macros seldom change between two
    // actions: they are rewritten only when they differ from the last save.
    auto tables = std::make_unique<SmallTables>(collectSmallTables(book));
    bool tablesChanged = !written_ || !(*written_ == *tables);
    if (tablesChanged) writeSmallTables(db, *tables);
    db.exec("COMMIT");
    // The record is replaced only after COMMIT succeeds, so a failed commit leaves the tables
    // compared against the last successful write.
    if (tablesChanged) written_ = std::move(tables);
  } catch (...) {
    // takeDirty has already handed over the changes that were rolled back. Marking every sheet all
    // dirty makes the next save rewrite every cell. release drops the kept small-table record, so
    // they are written again too.
    sqlite3_exec(db.handle, "ROLLBACK", nullptr, nullptr, nullptr);
    release();
    for (const auto& ws : book.worksheets()) ws->data().markAllDirty();
    throw;
  }
}

void WorkbookFile::saveAs(Workbook& book, const std::string& file, const std::string& password) {
  std::string target = normalisedPath(file);
  release();  // the file it was kept open on is about to be replaced or left
  // The process id in the name keeps two processes saving to one target from sharing a temporary
  // file. Any leftover file is removed first.
  std::string temporary = target + ".saving-" + std::to_string(::getpid());
  std::remove(temporary.c_str());
  // "\x01keep" (from save() when the file went missing) keeps the current verifier.
  std::string verifier = password == "\x01keep" ? verifier_ : password.empty() ? "" : security::hashPassword(password);
  // The new file holds no formula rows, so every formula id is assigned afresh.
  formulaIds_.clear();
  nextFormulaId_.clear();
  std::unique_ptr<SmallTables> tables;
  try {
    // Db closes at the end of this block, before the file is flushed and renamed.
    Db db(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // A fresh temporary file needs no journal: on failure it is deleted. It is
    // flushed to disk once, before the rename makes it the document.
    db.exec("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;");
    db.exec("BEGIN");
    db.exec(kSchema);
    Statement meta(db.handle, "INSERT INTO meta(key, value) VALUES (?, ?)");
    meta.bind(1, std::string("format")).bind(2, std::string(kFormatName)).run();
    meta.bind(1, std::string("version")).bind(2, std::to_string(kFormatVersion)).run();
    // Without a verifier row, checkDocument asks no password of this file.
    if (!verifier.empty()) meta.bind(1, std::string("verifier")).bind(2, verifier).run();
    writeAll(db, book);
    tables = std::make_unique<SmallTables>(collectSmallTables(book));
    writeSmallTables(db, *tables);
    db.exec("COMMIT");
  } catch (...) {
    // writeAll has already marked sheets clean and handed out formula ids for a file that no
    // longer exists. Marking all dirty and clearing the ids makes the next save start over.
    std::remove(temporary.c_str());
    for (const auto& ws : book.worksheets()) ws->data().markAllDirty();
    formulaIds_.clear();
    throw;
  }
  flushToDisk(temporary);
  // On POSIX, rename replaces the target in one step when both files are on the same file system,
  // so readers see the old document or the new one, never a partial file.
  if (std::rename(temporary.c_str(), target.c_str()) != 0) {
    std::remove(temporary.c_str());
    fail("Cannot write '" + file + "'.");
  }
  flushToDisk(std::filesystem::path(target).parent_path().string());  // the rename itself
  // Only after the rename does the workbook point at the new file and verifier, and record the
  // tables just written, so that the next save can skip them.
  path_ = target;
  verifier_ = verifier;
  written_ = std::move(tables);
}

// ------------------------------------------------------------------ readSavedRange

Variant readSavedRange(const std::string& file, const std::string& password, const std::string& sheetName,
                       const std::string& a1Range) {
  std::string path = normalisedPath(file);
  if (!std::filesystem::is_regular_file(path)) fail("'" + file + "' could not be found.");
  auto areas = parseReference(a1Range);
  // Only a single rectangle is accepted; a list of areas or text that does not parse fails.
  if (!areas || areas->size() != 1) fail("'" + a1Range + "' is not one rectangle of cells.");
  WorkbookFile::Db db(path, SQLITE_OPEN_READONLY);
  std::string verifier;
  checkDocument(db.handle, path, password, verifier);
  // -1 means no sheet was found. When several names compare equal, the last row read wins.
  std::int64_t sheet = -1;
  {
    Statement sheets(db.handle, "SELECT id, name FROM sheets");
    while (sheets.step())
      if (namesEqual(sheets.text(1), sheetName)) sheet = sheets.integer(0);
  }
  if (sheet < 0) throw AutomationError(err::kSubscriptOutOfRange, "Workbooks", "Subscript out of range: no sheet " + sheetName);
  Area area = areas->front();
  // A whole-column or whole-row area stops at the last saved cell.
  bool wholeColumns = area.top == 1 && area.bottom == kMaxRows;
  bool wholeRows = area.left == 1 && area.right == kMaxColumns;
  if (wholeColumns || wholeRows) {
    // Only cells whose stored kind is not 0 count toward the extent. With no such cells, MAX gives
    // NULL, which reads as 0, and the max with top or left keeps one row or column. For example,
    // A:B with its last value in row 40 becomes A1:B40.
    Statement extent(db.handle,
                     "SELECT MAX(row), MAX(col) FROM cells WHERE sheet = ? AND kind <> 0 AND row BETWEEN ? AND ? AND col BETWEEN ? AND ?");
    extent.bind(1, sheet).bind(2, std::int64_t(area.top)).bind(3, std::int64_t(area.bottom));
    extent.bind(4, std::int64_t(area.left)).bind(5, std::int64_t(area.right));
    extent.step();
    if (wholeColumns) area.bottom = std::max(area.top, int(extent.integer(0)));
    if (wholeRows) area.right = std::max(area.left, int(extent.integer(1)));
  }
  VariantArray values = VariantArray::grid(area.rows(), area.columns());
  Statement cells(db.handle,
                  "SELECT row, col, kind, num, text FROM cells WHERE sheet = ? AND row BETWEEN ? AND ? AND col BETWEEN ? AND ?");
  cells.bind(1, sheet).bind(2, std::int64_t(area.top)).bind(3, std::int64_t(area.bottom));
  cells.bind(4, std::int64_t(area.left)).bind(5, std::int64_t(area.right));
  while (cells.step()) {
    auto kind = ValueKind(cells.integer(2));
    // Only values are read: formulas are not evaluated, and a formula cell gives the value stored
    // with it.
    CellValue v{kind, cells.real(3), kind == ValueKind::Text ? cells.text(4) : std::string()};
    // The grid is addressed from 1: with area B3:D5, the cell at row 4, column 3 goes to (2, 2).
    // Cells with no row keep the grid's initial value.
    values.at(int(cells.integer(0)) - area.top + 1, int(cells.integer(1)) - area.left + 1) = toVariant(v);
  }
  return Variant(std::move(values));
}

}  // namespace till::sheet
