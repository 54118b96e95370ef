// The workbook document loader fed any content: each input becomes a
// document (a SQLite file with the document's tables) that is then opened
// and read as the till reads its screen: every cell's value, formula and
// shown text, the selection, comments, names and controls. Opening either
// gives a workbook or raises AutomationError 1004; anything else (a crash,
// undefined behaviour, another exception) is a finding.
//
// Input: one row a line, "table<TAB>field<TAB>field...", into the tables
// meta, sheets, styles, formulas, cells, comments, names, controls, shapes
// and macros, fields in their column order (missing ones are NULL, "~" is
// NULL, SQLite's column affinity turns numeric text into numbers). The
// document's "format" row is always there; a password verifier is not
// written, so every input opens without the (slow) password check.
#include <sqlite3.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/automation/automation_error.h"
#include "platform/spreadsheet/application.h"
#include "platform/spreadsheet/worksheet.h"

namespace till::sheet {
namespace {

// The document's tables, as the workbook file writes them.
const char* const kSchema = R"(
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
INSERT INTO meta VALUES('format', 'till-workbook');
)";

const std::map<std::string, int> kColumns = {
    {"meta", 2},     {"sheets", 9}, {"styles", 6}, {"formulas", 5}, {"cells", 8},
    {"comments", 4}, {"names", 2},  {"controls", 7}, {"shapes", 3}, {"macros", 2},
};
constexpr char kNullField[] = "~";
constexpr int kCellsToRead = 64;

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> parts;
  std::stringstream in(line);
  std::string part;
  while (std::getline(in, part, separator)) parts.push_back(part);
  return parts;
}

struct Document {
  std::vector<std::pair<int, int>> cells;  // the cells the input placed, to read back
};

// Writes the input's rows as a document at `path`.
Document writeDocument(const std::string& path, const std::string& input) {
  Document document;
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  FUZZ_CHECK(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "cannot make the document " + path);
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
  FUZZ_CHECK(sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK, "the schema does not load");
  for (const std::string& line : split(input, '\n')) {
    std::vector<std::string> fields = split(line, '\t');
    if (fields.empty()) continue;
    auto table = kColumns.find(fields[0]);
    if (table == kColumns.end() || (table->first == "meta" && fields.size() > 1 && fields[1] == "verifier")) continue;
    std::string sql = "INSERT OR REPLACE INTO " + table->first + " VALUES(?";
    for (int i = 1; i < table->second; ++i) sql += ",?";
    sql += ")";
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr);
    for (int i = 1; i <= table->second; ++i) {
      if (std::size_t(i) < fields.size() && fields[i] != kNullField)
        sqlite3_bind_text(stmt, i, fields[i].data(), int(fields[i].size()), SQLITE_TRANSIENT);
    }
    sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (table->first == "cells" && fields.size() > 3)
      document.cells.emplace_back(std::atoi(fields[2].c_str()), std::atoi(fields[3].c_str()));
  }
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return document;
}

void tolerated(const std::function<void()>& action) {
  try {
    action();
  } catch (const AutomationError&) {
    // a refusal is an answer
  }
}

// What the till reads of an open workbook.
void readWorkbook(Workbook& book, const Document& document) {
  for (const auto& sheet : book.worksheets()) {
    tolerated([&] { sheet->cells(sheet->activeCell().row, sheet->activeCell().column).value(); });
    int read = 0;
    for (const auto& placed : document.cells) {
      const int row = placed.first, column = placed.second;
      if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns || ++read > kCellsToRead) continue;
      tolerated([&] {
        Range cell = sheet->cells(row, column);
        cell.value();
        cell.formula();
        cell.text();
        cell.comment();
      });
    }
    for (const auto& control : sheet->controls()) tolerated([&] { control.second.value.toText(); });
  }
  for (const auto& name : book.names()) tolerated([&] { book.nameRange(name.first); });
}

// A folder of this process's own, removed when it ends.
const std::string& documentPath() {
  static const std::string* path = [] {
    auto folder = std::filesystem::temp_directory_path() / ("till-fuzz-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    auto* kept = new std::string(folder / "document.xls");  // outlives every static, for the exit handler
    std::atexit([] { std::filesystem::remove_all(std::filesystem::path(*path).parent_path()); });
    return kept;
  }();
  return *path;
}

}  // namespace
}  // namespace till::sheet

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace till::sheet;
  static const auto application = Application::create();
  const std::string path = documentPath();
  const Document document = writeDocument(path, std::string(reinterpret_cast<const char*>(data), size));
  try {
    auto book = application->openWorkbook(path);
    readWorkbook(*book, document);
    book->close();
  } catch (const till::AutomationError& e) {
    FUZZ_CHECK(e.number() == till::err::kSpreadsheetOperationFailed, "opening fails with " + std::to_string(e.number()));
  }
  return 0;
}
