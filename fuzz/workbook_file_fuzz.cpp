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
// document's own meta rows are always there; a password verifier is not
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

// Writes the input's rows as a document at `path`, over a copy of an empty
// document the engine saved (so the tables are always the engine's own).
Document writeDocument(const std::string& path, const std::string& emptyDocument, const std::string& input) {
  Document document;
  std::filesystem::copy_file(emptyDocument, path, std::filesystem::copy_options::overwrite_existing);
  sqlite3* db = nullptr;
  FUZZ_CHECK(sqlite3_open(path.c_str(), &db) == SQLITE_OK, "cannot open the document " + path);
  sqlite3_exec(db, "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; BEGIN", nullptr, nullptr, nullptr);
  for (const auto& table : kColumns)
    if (table.first != "meta") sqlite3_exec(db, ("DELETE FROM " + table.first).c_str(), nullptr, nullptr, nullptr);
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
const std::filesystem::path& scratchFolder() {
  static const std::filesystem::path* folder = [] {
    auto* kept = new std::filesystem::path(std::filesystem::temp_directory_path() /
                                           ("till-fuzz-" + std::to_string(::getpid())));
    std::filesystem::create_directories(*kept);
    std::atexit([] { std::filesystem::remove_all(*folder); });
    return kept;  // outlives every static, for the exit handler
  }();
  return *folder;
}

}  // namespace
}  // namespace till::sheet

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace till::sheet;
  static const auto application = Application::create();
  static const std::string emptyDocument = [] {
    std::string path = scratchFolder() / "empty.xls";
    auto book = application->addWorkbook();
    book->saveAs(path);
    book->close();
    return path;
  }();
  const std::string path = scratchFolder() / "document.xls";
  const Document document =
      writeDocument(path, emptyDocument, std::string(reinterpret_cast<const char*>(data), size));
  try {
    auto book = application->openWorkbook(path);
    readWorkbook(*book, document);
    book->close();
  } catch (const till::AutomationError& e) {
    FUZZ_CHECK(e.number() == till::err::kSpreadsheetOperationFailed, "opening fails with " + std::to_string(e.number()));
  }
  return 0;
}
