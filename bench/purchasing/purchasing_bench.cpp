// Speed of the purchase book on a shop with a long purchase history.
//
// Two shop folders are built when the program starts (never in ctest): both
// with 20,000 products, one with 1,000,000 purchase lines and one with
// 10,000. TILL_BENCH_SCALE=n divides every count, sheet sizes included, by n
// for a quick run (CI uses it). Figures, each on both shops:
//   CodeEntry      JKWsheet_C on one C cell: the latest purchase of the code, line filled and stamped
//   QuantityTyped  JKWsheet_C on one G cell: the formula case (amount and price, fixed)
//   Tidy2000       zl on 2,000 lines: tidy, batch number, checks, derived figures
//   Negatives60000 cfs on 60,000 quantities, 100 of them negative
//   Notes500       bzqbj on 500 lines with expiry dates: one stock lookup each
//   RawLookup      the code entry's lookup as a prepared SQLite statement (big shop)
// and, on the big shop, Tidy8000 and Negatives15000 for the cost per line at
// a second sheet size. After the runs a summary prints the median per call
// on each shop, the ratio big / small (goal: at most 1.3), the code entry
// against the raw lookup (goal: at most 3), and the per-line cost of zl and
// cfs at both sheet sizes (goal: it does not grow with the number of lines).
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
#include "bench/support/median_reporter.h"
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
constexpr long kBigHistory = 1000000;
constexpr long kSmallHistory = 10000;
constexpr long kTidyLines = 2000, kTidyLinesLarge = 8000;
constexpr long kCheckedLines = 60000, kCheckedLinesSmall = 15000;
constexpr long kNegativeEvery = 600;  // 100 negative quantities in 60,000
constexpr long kNotedLines = 500;
constexpr int kFirstLine = 8;
constexpr int kRepetitions = 5;
constexpr double kGrowthGoal = 1.3;
constexpr double kRawGoal = 3;

using bench::scaled;

std::string code(long i) { return "P" + std::to_string(100000 + i); }

void exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "purchasing_bench: %s\n", error);
    std::exit(1);
  }
}

// The schema objects of 进货 of one kind ("trigger" or "index"), each as its
// name and the statement that makes it again.
std::vector<std::pair<std::string, std::string>> schemaObjects(sqlite3* db, const char* type) {
  std::vector<std::pair<std::string, std::string>> objects;
  sqlite3_stmt* list = nullptr;
  sqlite3_prepare_v2(db, "SELECT name, sql FROM sqlite_master WHERE type = ?1 AND tbl_name = '进货' AND sql NOT NULL",
                     -1, &list, nullptr);
  sqlite3_bind_text(list, 1, type, -1, SQLITE_STATIC);
  while (sqlite3_step(list) == SQLITE_ROW)
    objects.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(list, 0)),
                         reinterpret_cast<const char*>(sqlite3_column_text(list, 1)));
  sqlite3_finalize(list);
  return objects;
}

// The purchase history written straight into the store in one transaction
// through one prepared statement. The table's indexes are made afresh after
// the rows are in (one sort instead of a million scattered inserts); its
// stock triggers are set aside meanwhile and the running totals they keep
// are counted once at the end. The store is a scratch copy: it is written
// without waiting for the disk.
void fillHistory(const std::string& file, long products, long purchases) {
  constexpr const char* kBuildCacheKiB = "-262144";
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  exec(db, "PRAGMA synchronous=OFF");
  exec(db, std::string("PRAGMA cache_size=") + kBuildCacheKiB);
  exec(db, "BEGIN");
  const auto triggers = schemaObjects(db, "trigger");
  const auto indexes = schemaObjects(db, "index");
  for (const auto& [name, sql] : triggers) exec(db, "DROP TRIGGER \"" + name + "\"");
  for (const auto& [name, sql] : indexes) exec(db, "DROP INDEX \"" + name + "\"");

  sqlite3_stmt* buy = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO \"进货\" (\"编码\", \"名称\", \"单位\", \"进价\", \"数量\", \"加价率\", \"出价/元\", "
                     "\"批单位\", \"批单价\", \"零数量/批单位\", \"时间\", \"供应商\", \"批号\") "
                     "VALUES (?1, ?2, '个', 2, 100, 0.25, 2.5, '箱', 48, 24, ?3, '批发部', ?4)",
                     -1, &buy, nullptr);
  for (long i = 0; i < purchases; ++i) {
    const std::string c = code(i % products), name = "商品" + std::to_string(i % products);
    char when[32];
    std::snprintf(when, sizeof when, "20%02ld-%02ld-%02ld %02ld:00:00", 10 + i / (products * 12 * 28) % 16,
                  1 + (i / products) % 12, 1 + (i / products / 12) % 28, i % 24);
    sqlite3_bind_text(buy, 1, c.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(buy, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(buy, 3, when, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(buy, 4, 1 + i / products);
    sqlite3_step(buy);
    sqlite3_reset(buy);
  }
  sqlite3_finalize(buy);
  for (const auto& [name, sql] : indexes) exec(db, sql);
  exec(db,
       "INSERT OR REPLACE INTO till_stock (\"编码\", \"进货行数\", \"进货数量\", \"出货数量\") "
       "SELECT \"编码\", COUNT(*), SUM(\"数量\"), 0 FROM \"进货\" GROUP BY \"编码\"");
  for (const auto& [name, sql] : triggers) exec(db, sql);
  exec(db, "COMMIT");
  exec(db, "ANALYZE");
  sqlite3_close(db);
}

std::shared_ptr<sheet::Application>& application() {
  static std::shared_ptr<sheet::Application> app = [] {
    auto a = sheet::Application::create();
    sheet::registerRunningApplication(a);
    return a;
  }();
  return app;
}

struct Shop {
  std::filesystem::path folder;
  std::string Pth;
  std::shared_ptr<sheet::Workbook> book;
  std::shared_ptr<Dy3> till = std::make_shared<Dy3>();
  long products = 0;

  sheet::Worksheet& purchases() { return *book->worksheet(sheetname::kPurchase); }
  sheet::Range column(int column, long lines) {
    return purchases().range(purchases().cells(kFirstLine, column),
                             purchases().cells(kFirstLine + int(lines) - 1, column));
  }
  void clearLines() { purchases().range("B8:BB65536").clearContents(); }
  void changed(std::string dz) { till->JKWsheet_C(dz, Pth); }
};

std::unique_ptr<Shop> makeShop(const std::string& name, long history) {
  auto shop = std::make_unique<Shop>();
  shop->folder =
      std::filesystem::temp_directory_path() / ("till_purchasing_bench_" + std::to_string(::getpid()) + name);
  std::filesystem::remove_all(shop->folder);
  std::filesystem::create_directories(shop->folder);
  shop->Pth = shop->folder.string();
  shop->products = scaled(kProducts);
  const std::string file = (shop->folder / kStoreFileName).string();
  createStore(file, {"boss", "bench-only"});
  const auto start = std::chrono::steady_clock::now();
  fillHistory(file, shop->products, scaled(history));
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::fprintf(stderr, "store of %ld purchase lines made in %.1f s\n", scaled(history), took.count());
  shop->book = workbook::buildWorkbook(*application(), (shop->folder / kWorkbookFileName).string());
  shop->till->zucl(shop->Pth);
  return shop;
}

Shop& shop(bool big) {
  static std::unique_ptr<Shop> bigShop, smallShop;
  auto& s = big ? bigShop : smallShop;
  if (!s) s = makeShop(big ? "_big" : "_small", big ? kBigHistory : kSmallHistory);
  return *s;
}

// Complete retail lines from row 8: code, name, unit, cost, quantity, price,
// time; one line in 500 without a code, which the tidy drops.
VariantArray retailLines(const Shop& s, long lines) {
  constexpr int kColumns = 13;  // C to O
  VariantArray grid = VariantArray::grid(std::int32_t(lines), kColumns);
  for (long i = 0; i < lines; ++i) {
    const int r = int(i) + 1;
    if (i % 500 != 499) grid.at(r, 1) = code(i * 7 % s.products);
    grid.at(r, 2) = "商品";
    grid.at(r, 3) = "个";
    grid.at(r, 4) = 2.0;
    grid.at(r, 5) = double(1 + i % 9);
    grid.at(r, 8) = 2.5;
    grid.at(r, 13) = Variant::date(46360 + double(i % 100) / 100);
  }
  return grid;
}

// The codes typed: those purchased in both shops (the small shop's history
// reaches only its first 10,000 products), so that both calls do the same
// work on the sheet and differ only in the history searched.
long typedProduct(long i) { return i * 13 % std::min(scaled(kProducts), scaled(kSmallHistory)); }

void CodeEntry(benchmark::State& state, bool big) {
  Shop& s = shop(big);
  long i = 0;
  for (auto _ : state) {
    s.purchases().range("C8").setValue(code(typedProduct(i++)));
    s.changed("$C$8");
  }
}

void QuantityTyped(benchmark::State& state, bool big) {
  Shop& s = shop(big);
  s.purchases().range("L8:N8").clearContents();
  s.purchases().range("F8").setValue(2.5);
  long i = 0;
  for (auto _ : state) {
    s.purchases().range("G8").setValue(double(1 + i++ % 9));
    s.changed("$G$8");
  }
}

void Tidy(benchmark::State& state, bool big, long lines) {
  Shop& s = shop(big);
  const VariantArray grid = retailLines(s, lines);
  std::int32_t entry = 0;
  for (auto _ : state) {
    state.PauseTiming();
    s.clearLines();
    s.purchases().range(s.purchases().cells(kFirstLine, 3), s.purchases().cells(kFirstLine + int(lines) - 1, 15))
        .setValue(Variant(grid));
    state.ResumeTiming();
    if (s.till->zl(s.Pth, entry)) state.SkipWithError("zl reported a problem");
  }
  s.clearLines();
}

void Negatives(benchmark::State& state, bool big, long lines) {
  Shop& s = shop(big);
  VariantArray quantities = VariantArray::grid(std::int32_t(lines), 1);
  for (long i = 0; i < lines; ++i) quantities.at(int(i) + 1, 1) = double(i % kNegativeEvery == 0 ? -1 : 1 + i % 9);
  std::int32_t last = kFirstLine + std::int32_t(lines) - 1;
  std::int16_t quantityColumn = 7;
  for (auto _ : state) {
    state.PauseTiming();
    s.column(7, lines).setValue(Variant(quantities));
    state.ResumeTiming();
    if (!s.till->cfs(last, quantityColumn, s.Pth)) state.SkipWithError("cfs found no negative quantity");
  }
  s.clearLines();
}

void Notes(benchmark::State& state, bool big) {
  Shop& s = shop(big);
  const long lines = scaled(kNotedLines);
  s.clearLines();
  for (long i = 0; i < lines; ++i) {
    s.purchases().cells(kFirstLine + int(i), 3).setValue(code(i * 11 % s.products));
    s.purchases().cells(kFirstLine + int(i), 19).setValue(Variant::date(46360 + double(i % 60)));
  }
  for (auto _ : state) s.till->bzqbj(s.Pth);
  s.clearLines();
}

void RawLookup(benchmark::State& state) {
  Shop& s = shop(true);
  sqlite3* db = nullptr;
  sqlite3_open_v2((s.folder / kStoreFileName).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  // The page cache the store layer gives its handles, so both sides read alike.
  const std::string cacheSize = "PRAGMA cache_size=-" + std::to_string(ado::store::kPageCacheKiB);
  sqlite3_exec(db, cacheSize.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* latest = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT \"名称\", \"单位\", \"出价/元\", \"批单位\", \"批单价\", \"零数量/批单位\", \"供应商\" "
                     "FROM \"进货\" WHERE \"编码\" = ?1 AND \"时间\" = "
                     "(SELECT MAX(\"时间\") FROM \"进货\" WHERE \"编码\" = ?1)",
                     -1, &latest, nullptr);
  long i = 0;
  for (auto _ : state) {
    const std::string c = code(typedProduct(i++));
    sqlite3_bind_text(latest, 1, c.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(latest) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_text(latest, 0));
    sqlite3_reset(latest);
  }
  sqlite3_finalize(latest);
  sqlite3_close(db);
}

benchmark::internal::Benchmark* withRepetitions(benchmark::internal::Benchmark* b) {
  return b->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
}

std::string sized(const char* name, long lines) { return name + std::to_string(lines); }

void registerAll() {
  for (bool big : {true, false}) {
    const std::string shopName = big ? "/big" : "/small";
    withRepetitions(benchmark::RegisterBenchmark(("CodeEntry" + shopName).c_str(), CodeEntry, big));
    withRepetitions(benchmark::RegisterBenchmark(("QuantityTyped" + shopName).c_str(), QuantityTyped, big));
    withRepetitions(benchmark::RegisterBenchmark((sized("Tidy", kTidyLines) + shopName).c_str(), Tidy, big,
                                                 scaled(kTidyLines)));
    withRepetitions(benchmark::RegisterBenchmark((sized("Negatives", kCheckedLines) + shopName).c_str(), Negatives,
                                                 big, scaled(kCheckedLines)));
    withRepetitions(benchmark::RegisterBenchmark((sized("Notes", kNotedLines) + shopName).c_str(), Notes, big));
  }
  withRepetitions(benchmark::RegisterBenchmark((sized("Tidy", kTidyLinesLarge) + "/big").c_str(), Tidy, true,
                                               scaled(kTidyLinesLarge)));
  withRepetitions(benchmark::RegisterBenchmark((sized("Negatives", kCheckedLinesSmall) + "/big").c_str(), Negatives,
                                               true, scaled(kCheckedLinesSmall)));
  withRepetitions(benchmark::RegisterBenchmark("RawLookup/big", RawLookup));
}

// Both clocks: wall time is what the shopkeeper waits, CPU time what the
// call costs when other programs share the processor.
void printSummary(const till::bench::MedianReporter& reporter) {
  auto median = [&](const std::string& name) { return reporter.median(name); };
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("\nPurchase book, median per call (us); big: %ld purchase lines, small: %ld; %ld products\n",
              scaled(kBigHistory), scaled(kSmallHistory), scaled(kProducts));
  std::printf("%-16s %12s %12s %8s   %12s %12s %8s   (ratio goal <= %.1f)\n", "figure", "big wall", "small wall",
              "ratio", "big cpu", "small cpu", "ratio", kGrowthGoal);
  for (const std::string& name : {std::string("CodeEntry"), std::string("QuantityTyped"), sized("Tidy", kTidyLines),
                                 sized("Negatives", kCheckedLines), sized("Notes", kNotedLines)}) {
    const auto big = median(name + "/big"), small = median(name + "/small");
    std::printf("%-16s %12.1f %12.1f %8.2f   %12.1f %12.1f %8.2f\n", name.c_str(), big.real, small.real,
                ratio(big.real, small.real), big.cpu, small.cpu, ratio(big.cpu, small.cpu));
  }
  const auto raw = median("RawLookup/big"), entry = median("CodeEntry/big");
  std::printf("CodeEntry / raw lookup (big), goal <= %.0f: wall %.1f / %.1f = %.2f, cpu %.1f / %.1f = %.2f\n", kRawGoal,
              entry.real, raw.real, ratio(entry.real, raw.real), entry.cpu, raw.cpu, ratio(entry.cpu, raw.cpu));
  std::printf("Cost per line (us, cpu), goal: no growth with the number of lines\n");
  const std::pair<const char*, std::pair<long, long>> perLine[] = {{"Tidy", {kTidyLines, kTidyLinesLarge}},
                                                                   {"Negatives", {kCheckedLinesSmall, kCheckedLines}}};
  for (const auto& [name, sizes] : perLine) {
    const long fewer = scaled(sizes.first), more = scaled(sizes.second);
    const double a = median(sized(name, sizes.first) + "/big").cpu / double(fewer);
    const double b = median(sized(name, sizes.second) + "/big").cpu / double(more);
    std::printf("%-10s %6ld lines: %8.3f   %6ld lines: %8.3f   ratio %.2f\n", name, fewer, a, more, b, ratio(b, a));
  }
}

}  // namespace

int main(int argc, char** argv) {
  till::bench::runInterleaved(argc, argv, registerAll, printSummary);
  for (bool big : {true, false}) std::filesystem::remove_all(shop(big).folder);
  sheet::revokeRunningApplication();
  benchmark::Shutdown();
  return 0;
}
