// Speed of the query pages on a shop with a long history.
//
// One shop folder is built when the program starts: 20,000 products, one
// purchase line each, and 1,000,000 sale lines, 2,500 a day over 400 days
// from 2026-01-01, filled straight into the store's file in one transaction
// of prepared inserts. TILL_BENCH_SCALE=n divides the counts by n (CI's
// smoke run uses it). Figures:
//   JLsqlOutgoing    JLsql("出货") with 时间 between 2026-01-01 and
//                    2026-01-27 marked: 65,000 sale lines counted and copied
//   RawOutgoing      the same statement as raw SQLite: prepared, stepped,
//                    every column read
//   SheetWrite       the same rows written into a sheet at once through the
//                    engine's typed API (Range::setValue of a 2-D array)
//   JLsqlSummary     JLsql("汇总") with 全部 over *: the sales summary view
//                    over the whole store, one row per product
//   RawSummary       its statement as raw SQLite
//   ColumnCheck/n    sjyxx on a column of n numbers with 3 cells of text
// The summary after the runs prints JLsqlOutgoing / (RawOutgoing +
// SheetWrite) (goal: at most 1.5) and the column check per bad cell at
// 6,000 and 60,000 rows with their ratio.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/support/scale.h"
#include "library/core/dy3.h"
#include "library/core/sheets.h"
#include "library/core/store_schema.h"
#include "platform/ado/internal/store.h"
#include "platform/spreadsheet/by_name.h"
#include "platform/spreadsheet/workbook.h"
#include "workbook/template.h"

namespace {

using namespace till;
using namespace till::tillkit;

constexpr long kProducts = 20000;
constexpr long kSalesPerDay = 2500;
constexpr long kDays = 400;
constexpr int kSelectedDays = 26;  // 65,000 sale lines
constexpr int kRepetitions = 5;
constexpr double kRawGoal = 1.5;
constexpr int kBadCells = 3;
constexpr int kCheckedColumn = 12;  // L of 进货, 批单价: a number column
constexpr long kShortColumn = 6000;
constexpr long kLongColumn = 60000;

using bench::scaled;

std::string code(long i) { return "P" + std::to_string(100000 + i); }

void exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "queries_bench: %s\n", error);
    std::exit(1);
  }
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    std::fprintf(stderr, "queries_bench: %s\n", sqlite3_errmsg(db));
    std::exit(1);
  }
  return stmt;
}

// Sale i: day i / salesPerDay from 2026-01-01, from 09:00 on, 10 s apart.
void saleTime(long i, long salesPerDay, char* out, std::size_t size) {
  const long day = i / salesPerDay, second = 9 * 3600 + (i % salesPerDay) * 10 % (12 * 3600);
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 0;
  t.tm_mday = 1 + int(day);
  t.tm_hour = int(second / 3600);
  t.tm_min = int(second / 60 % 60);
  t.tm_sec = int(second % 60);
  std::mktime(&t);
  std::strftime(out, size, "%Y-%m-%d %H:%M:%S", &t);
}

// The indexes and triggers on `table`: for each, the statement that drops
// it and the one that makes it.
std::vector<std::pair<std::string, std::string>> definitionsOn(sqlite3* db, const char* table) {
  sqlite3_stmt* stmt = prepare(db,
                               "SELECT type, name, sql FROM sqlite_master WHERE tbl_name = ?1 "
                               "AND type IN ('index', 'trigger') AND sql IS NOT NULL");
  sqlite3_bind_text(stmt, 1, table, -1, SQLITE_TRANSIENT);
  std::vector<std::pair<std::string, std::string>> out;
  while (sqlite3_step(stmt) == SQLITE_ROW) {
    const std::string kind = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    std::string name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
    std::string quoted = "\"";
    for (char c : name) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += "\"";
    out.emplace_back(std::string(kind == "index" ? "DROP INDEX " : "DROP TRIGGER ") + quoted,
                     reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2)));
  }
  sqlite3_finalize(stmt);
  return out;
}

void fillStore(const std::string& file, long products, long sales, long salesPerDay) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  // A store made for measuring, not for keeping: no syncing while it fills,
  // and room for the indexes in memory.
  exec(db, "PRAGMA synchronous=OFF");
  exec(db, "PRAGMA cache_size=-524288");
  exec(db, "BEGIN");
  sqlite3_stmt* buy = prepare(db,
                              "INSERT INTO \"进货\" (\"编码\", \"名称\", \"单位\", \"进价\", \"数量\", \"出价/元\", "
                              "\"时间\", \"批号\") VALUES (?1, ?2, '个', 2, 1000, 2.5, '2025-12-31 09:00:00', ?3)");
  for (long i = 0; i < products; ++i) {
    const std::string c = code(i), name = "商品" + std::to_string(i);
    sqlite3_bind_text(buy, 1, c.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(buy, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(buy, 3, i);
    sqlite3_step(buy);
    sqlite3_reset(buy);
  }
  sqlite3_finalize(buy);
  // The sale lines go in without their indexes and triggers, which are made
  // again afterwards from the store's own definitions; the stock totals the
  // triggers keep are then summed once.
  const std::vector<std::pair<std::string, std::string>> saleDefinitions = definitionsOn(db, "出货");
  for (const auto& [kind, name] : saleDefinitions) {
    (void)name;
    exec(db, kind.c_str());
  }
  sqlite3_stmt* sell = prepare(db,
                               "INSERT INTO \"出货\" (\"编码\", \"名称\", \"单位\", \"单价\", \"数量\", \"金额\", "
                               "\"折扣\", \"时间\", \"单号\", \"操作员\") "
                               "VALUES (?1, ?2, '个', 2.5, 1, 2.5, 10, ?3, ?4, 'ann')");
  char when[32];
  for (long i = 0; i < sales; ++i) {
    const long product = i * 7919 % products;
    const std::string c = code(product), name = "商品" + std::to_string(product);
    saleTime(i, salesPerDay, when, sizeof when);
    sqlite3_bind_text(sell, 1, c.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(sell, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(sell, 3, when, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(sell, 4, 1 + i / 3);
    sqlite3_step(sell);
    sqlite3_reset(sell);
  }
  sqlite3_finalize(sell);
  for (const auto& [drop, definition] : saleDefinitions) {
    (void)drop;
    exec(db, definition.c_str());
  }
  exec(db,
       "UPDATE till_stock SET \"出货数量\" = ROUND(COALESCE((SELECT SUM(s.\"数量\") FROM \"出货\" AS s "
       "WHERE s.\"编码\" = till_stock.\"编码\"), 0), 6)");
  exec(db, "COMMIT");
  exec(db, "ANALYZE");
  sqlite3_close(db);
}

struct Shop {
  std::filesystem::path folder;
  std::string Pth;
  std::shared_ptr<sheet::Workbook> book;
  std::shared_ptr<Dy3> till = std::make_shared<Dy3>();
  long selected = 0;  // sale lines the outgoing criteria select
  double buildSeconds = 0;
  sheet::Worksheet& sheet(const char* name) { return *book->worksheet(name); }
};

std::shared_ptr<sheet::Application>& application() {
  static std::shared_ptr<sheet::Application> app = [] {
    auto a = sheet::Application::create();
    sheet::registerRunningApplication(a);
    return a;
  }();
  return app;
}

std::unique_ptr<Shop> makeShop() {
  auto shop = std::make_unique<Shop>();
  shop->folder = std::filesystem::temp_directory_path() / ("till_queries_bench_" + std::to_string(::getpid()));
  std::filesystem::remove_all(shop->folder);
  std::filesystem::create_directories(shop->folder);
  shop->Pth = shop->folder.string();
  const long perDay = scaled(kSalesPerDay);
  const auto start = std::chrono::steady_clock::now();
  const std::string file = (shop->folder / kStoreFileName).string();
  createStore(file, {"boss", "bench-only"});
  fillStore(file, scaled(kProducts), perDay * kDays, perDay);
  shop->buildSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  shop->selected = perDay * kSelectedDays;
  shop->book = workbook::buildWorkbook(*application(), (shop->folder / kWorkbookFileName).string());
  shop->book->addWorksheet("raw");

  // 出货: 时间 (P) from 2026-01-01 to 2026-01-27, both bounds marked.
  sheet::Worksheet& out = shop->sheet(sheetname::kOutgoing);
  out.range("P3").setValue(Variant::date(makeDate(2026, 1, 1).days));
  out.range("P4").setValue(Variant::date(makeDate(2026, 1, 1 + kSelectedDays).days));
  out.range("P3").setInteriorColorIndex(3);
  // 汇总: every record.
  sheet::Worksheet& summary = shop->sheet(sheetname::kQuery);
  summary.range("A3").setValue("全部");
  summary.range("A4").setValue("*");
  summary.range("A3").setInteriorColorIndex(3);
  return shop;
}

Shop& shop() {
  static std::unique_ptr<Shop> s = makeShop();
  return *s;
}

void JLsqlOutgoing(benchmark::State& state) {
  Shop& s = shop();
  std::string pth = s.Pth, page = sheetname::kOutgoing;
  for (auto _ : state) {
    const std::int32_t found = s.till->JLsql(pth, page);
    if (found != s.selected) state.SkipWithError("the criteria selected another number of records");
  }
  state.counters["records"] = double(s.selected);
}

// The statement JLsql runs, as SQLite reads it.
constexpr const char* kRawStatement =
    "SELECT * FROM \"出货全表\" WHERE (\"时间\" BETWEEN ?1 AND ?2) ORDER BY \"时间\"";

void bindBounds(sqlite3_stmt* stmt) {
  char to[32];
  std::snprintf(to, sizeof to, "2026-01-%02d 00:00:00", 1 + kSelectedDays);
  sqlite3_bind_text(stmt, 1, "2026-01-01 00:00:00", -1, SQLITE_TRANSIENT);
  sqlite3_bind_text(stmt, 2, to, -1, SQLITE_TRANSIENT);
}

sqlite3* openRaw(Shop& s) {
  sqlite3* db = nullptr;
  sqlite3_open_v2((s.folder / kStoreFileName).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  const std::string cacheSize = "PRAGMA cache_size=-" + std::to_string(ado::store::kPageCacheKiB);
  sqlite3_exec(db, cacheSize.c_str(), nullptr, nullptr, nullptr);
  return db;
}

void RawOutgoing(benchmark::State& state) {
  Shop& s = shop();
  sqlite3* db = openRaw(s);
  sqlite3_stmt* stmt = prepare(db, kRawStatement);
  for (auto _ : state) {
    bindBounds(stmt);
    long rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      ++rows;
      for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c) {
        switch (sqlite3_column_type(stmt, c)) {
          case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(stmt, c)); break;
          case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(stmt, c)); break;
          case SQLITE_TEXT: benchmark::DoNotOptimize(sqlite3_column_text(stmt, c)); break;
          default: break;
        }
      }
    }
    sqlite3_reset(stmt);
    if (rows != s.selected) state.SkipWithError("the raw statement selected another number of records");
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

// The records of the outgoing criteria as the sheet holds them.
Variant outgoingRows(Shop& s) {
  sqlite3* db = openRaw(s);
  sqlite3_stmt* stmt = prepare(db, kRawStatement);
  bindBounds(stmt);
  const int columns = sqlite3_column_count(stmt);
  VariantArray grid = VariantArray::grid(std::int32_t(s.selected), columns);
  for (std::int32_t r = 1; sqlite3_step(stmt) == SQLITE_ROW; ++r)
    for (int c = 0; c < columns; ++c) {
      Variant& v = grid.at(r, c + 1);
      switch (sqlite3_column_type(stmt, c)) {
        case SQLITE_INTEGER:
        case SQLITE_FLOAT: v = Variant(sqlite3_column_double(stmt, c)); break;
        case SQLITE_TEXT: v = Variant(std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c)))); break;
        default: break;
      }
    }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return Variant(std::move(grid));
}

void SheetWrite(benchmark::State& state) {
  Shop& s = shop();
  const Variant rows = outgoingRows(s);
  sheet::Worksheet& raw = s.sheet("raw");
  sheet::Range target = raw.range(raw.cells(8, 1), raw.cells(8 + int(s.selected) - 1, rows.array().cols()));
  for (auto _ : state) target.setValue(rows);
}

// The summary page's statement as raw SQLite, every column read.
void RawSummary(benchmark::State& state) {
  Shop& s = shop();
  sqlite3* db = openRaw(s);
  sqlite3_stmt* stmt = prepare(db, "SELECT * FROM \"商品销售情况\" ORDER BY \"编码\"");
  for (auto _ : state) {
    while (sqlite3_step(stmt) == SQLITE_ROW)
      for (int c = 0, n = sqlite3_column_count(stmt); c < n; ++c) benchmark::DoNotOptimize(sqlite3_column_value(stmt, c));
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

void JLsqlSummary(benchmark::State& state) {
  Shop& s = shop();
  std::string pth = s.Pth, page = sheetname::kQuery;
  std::int32_t found = 0;
  for (auto _ : state) found = s.till->JLsql(pth, page);
  state.counters["records"] = found;
}

// sjyxx on column L of 进货: `rows` numbers from row 8, three of them text.
void ColumnCheck(benchmark::State& state, long rows) {
  Shop& s = shop();
  sheet::Worksheet& purchase = s.sheet(sheetname::kPurchase);
  purchase.range("B8:W65536").clearContents();
  const int last = 8 + int(rows) - 1;
  purchase.range(purchase.cells(8, kCheckedColumn), purchase.cells(last, kCheckedColumn)).setValue(2.5);
  const int bad[kBadCells] = {8 + int(rows) / 5, 8 + int(rows) / 2, last};
  std::int16_t column = kCheckedColumn;
  std::string page = sheetname::kPurchase, pth = s.Pth;
  for (auto _ : state) {
    state.PauseTiming();
    for (int row : bad) purchase.cells(row, kCheckedColumn).setValue("bad");
    state.ResumeTiming();
    s.till->sjyxx(column, column, page, pth);
  }
  state.counters["rows"] = double(rows);
}

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        const double toMilliseconds = benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                                      benchmark::GetTimeUnitMultiplier(run.time_unit);
        medians[run.run_name.function_name] = {run.GetAdjustedRealTime() * toMilliseconds,
                                               run.GetAdjustedCPUTime() * toMilliseconds};
      }
    ConsoleReporter::ReportRuns(runs);
  }
  struct Median {
    double real = 0, cpu = 0;  // ms per call
  };
  std::map<std::string, Median> medians;
};

void registerAll() {
  const std::pair<const char*, void (*)(benchmark::State&)> figures[] = {
      {"JLsqlOutgoing", JLsqlOutgoing}, {"RawOutgoing", RawOutgoing}, {"SheetWrite", SheetWrite},
      {"JLsqlSummary", JLsqlSummary}, {"RawSummary", RawSummary}};
  for (const auto& [name, fn] : figures)
    benchmark::RegisterBenchmark(name, fn)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
  for (long rows : {scaled(kShortColumn), scaled(kLongColumn)})
    benchmark::RegisterBenchmark(("ColumnCheck/" + std::to_string(rows)).c_str(), ColumnCheck, rows)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
}

void printSummary(const std::map<std::string, MedianReporter::Median>& medians) {
  auto median = [&](const std::string& name) {
    auto it = medians.find(name);
    return it == medians.end() ? MedianReporter::Median{} : it->second;
  };
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  Shop& s = shop();
  std::printf("\nQuery pages, median per call (ms); %ld sale lines, %ld products; store built in %.1f s\n",
              scaled(kSalesPerDay) * kDays, scaled(kProducts), s.buildSeconds);
  const auto query = median("JLsqlOutgoing"), raw = median("RawOutgoing"), write = median("SheetWrite");
  std::printf("JLsql 出货 (%ld records) / (raw SQLite + sheet write), goal <= %.1f:\n", s.selected, kRawGoal);
  std::printf("  wall %.1f / (%.1f + %.1f) = %.2f   cpu %.1f / (%.1f + %.1f) = %.2f\n", query.real, raw.real,
              write.real, ratio(query.real, raw.real + write.real), query.cpu, raw.cpu, write.cpu,
              ratio(query.cpu, raw.cpu + write.cpu));
  const auto summary = median("JLsqlSummary");
  const auto rawSummary = median("RawSummary");
  std::printf("JLsql 汇总 over the whole store: wall %.1f, cpu %.1f; raw SQLite wall %.1f, cpu %.1f\n",
              summary.real, summary.cpu, rawSummary.real, rawSummary.cpu);
  const long shortRows = scaled(kShortColumn), longRows = scaled(kLongColumn);
  const auto shortCheck = median("ColumnCheck/" + std::to_string(shortRows));
  const auto longCheck = median("ColumnCheck/" + std::to_string(longRows));
  std::printf("sjyxx per bad cell: %ld rows %.3f ms, %ld rows %.3f ms; ratio %.2f for %.0fx the rows\n", shortRows,
              shortCheck.real / kBadCells, longRows, longCheck.real / kBadCells,
              ratio(longCheck.real, shortCheck.real), double(longRows) / double(shortRows));
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> args(argv, argv + argc);
  std::string interleave = "--benchmark_enable_random_interleaving=true";
  args.insert(args.begin() + 1, interleave.data());
  int count = static_cast<int>(args.size());
  benchmark::Initialize(&count, args.data());
  registerAll();
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter.medians);
  std::filesystem::remove_all(shop().folder);
  sheet::revokeRunningApplication();
  benchmark::Shutdown();
  return 0;
}
