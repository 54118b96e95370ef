// Speed of the sales counter on a shop with a long history.
//
// Two shop folders are built when the program starts (never in ctest): both
// with 20,000 products and 100,000 purchase lines, one with 1,000,000 sale
// lines and one with 10,000. TILL_BENCH_SCALE=n divides every count by n for
// a quick run (CI uses it). Figures, each on both shops:
//   CodeEntry      xsbh on one C cell: product and stock lookups, line filled
//   QuantityEdit   xsbh on one G cell: amount and stock check
//   Checkout30     cs on a sale of 30 lines: 30 records stored, then qk
//   Recall30       xsbh on J9 holding a stored 30-line receipt (qk included)
//   Reset          qk
//   RawLookups     the two lookups of a code entry as prepared SQLite statements
// After the runs a summary prints the median per call on each shop, the ratio
// big / small (goal: at most 1.3) and, for the code entry, the ratio to the
// raw lookups on the big shop (goal: at most 3).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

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
#include "library/sales/pause.h"
#include "platform/ado/internal/store.h"
#include "platform/spreadsheet/by_name.h"
#include "platform/spreadsheet/workbook.h"

namespace {

using namespace till;
using namespace till::tillkit;

constexpr long kProducts = 20000;
constexpr long kPurchaseLines = 100000;
constexpr long kBigHistory = 1000000;
constexpr long kSmallHistory = 10000;
constexpr int kLinesPerStoredReceipt = 3;
constexpr int kSaleLines = 30;
constexpr int kRepetitions = 5;
constexpr double kGrowthGoal = 1.3;
constexpr double kRawGoal = 3;

using bench::scaled;

std::string code(long i) { return "P" + std::to_string(100000 + i); }

class NoPause : public sales::Pause {
 public:
  void wait(double) override {}
};

void exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sales_bench: %s\n", error);
    std::exit(1);
  }
}

// Fills the store's tables directly: building a million rows through the
// Jet layer would take most of the run.
void fillHistory(const std::string& file, long products, long purchases, long sales) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  exec(db, "BEGIN");
  sqlite3_stmt* buy = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO \"进货\" (\"编码\", \"名称\", \"单位\", \"进价\", \"数量\", \"出价/元\", \"时间\", "
                     "\"批号\") VALUES (?1, ?2, '个', 2, 100, 2.5, ?3, ?4)",
                     -1, &buy, nullptr);
  for (long i = 0; i < purchases; ++i) {
    const std::string c = code(i % products), name = "商品" + std::to_string(i % products);
    char when[32];
    std::snprintf(when, sizeof when, "2026-%02ld-%02ld 09:00:00", 1 + (i / products) % 12, 1 + i % 28);
    sqlite3_bind_text(buy, 1, c.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(buy, 2, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(buy, 3, when, -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(buy, 4, i);
    sqlite3_step(buy);
    sqlite3_reset(buy);
  }
  sqlite3_finalize(buy);
  sqlite3_stmt* sell = nullptr;
  sqlite3_prepare_v2(db,
                     "INSERT INTO \"出货\" (\"编码\", \"名称\", \"单位\", \"单价\", \"数量\", \"金额\", \"时间\", "
                     "\"单号\", \"操作员\") VALUES (?1, '商品', '个', 2.5, 1, 2.5, '2026-12-01 10:00:00', ?2, 'ann')",
                     -1, &sell, nullptr);
  for (long i = 0; i < sales; ++i) {
    const std::string c = code(i % products);
    sqlite3_bind_text(sell, 1, c.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(sell, 2, 1 + i / kLinesPerStoredReceipt);
    sqlite3_step(sell);
    sqlite3_reset(sell);
  }
  sqlite3_finalize(sell);
  exec(db, "COMMIT");
  exec(db, "ANALYZE");
  sqlite3_close(db);
}

struct Shop {
  std::filesystem::path folder;
  std::string Pth;
  std::shared_ptr<sheet::Workbook> book;
  std::shared_ptr<Dy3> till = std::make_shared<Dy3>();
  long products = 0;
  std::int32_t recallNumber = 0;

  sheet::Worksheet& sales() { return *book->worksheet(sheetname::kSales); }
  void call(const char* member, std::string dz = "") {
    if (std::string(member) == "xsbh") till->xsbh(dz, Pth);
    else if (std::string(member) == "cs") till->cs(Pth);
    else till->qk(Pth);
  }
};

std::shared_ptr<sheet::Application>& application() {
  static std::shared_ptr<sheet::Application> app = [] {
    auto a = sheet::Application::create();
    sheet::registerRunningApplication(a);
    return a;
  }();
  return app;
}

std::unique_ptr<Shop> makeShop(const std::string& name, long history) {
  auto shop = std::make_unique<Shop>();
  shop->folder = std::filesystem::temp_directory_path() / ("till_sales_bench_" + std::to_string(::getpid()) + name);
  std::filesystem::remove_all(shop->folder);
  std::filesystem::create_directories(shop->folder);
  shop->Pth = shop->folder.string();
  shop->products = scaled(kProducts);
  const std::string file = (shop->folder / kStoreFileName).string();
  createStore(file, {"boss", "bench-only"});
  fillHistory(file, shop->products, scaled(kPurchaseLines), scaled(history));

  shop->book = application()->addWorkbook();
  shop->book->worksheet(1)->setName(kSheetOrder[0]);
  for (std::size_t i = 1; i < kSheetOrder.size(); ++i) shop->book->addWorksheet(kSheetOrder[i]);
  sheet::Worksheet& s = shop->sales();
  s.addControl("CommandButton1", sheet::ControlKind::CommandButton);
  s.addControl("CheckBox1", sheet::ControlKind::CheckBox);
  s.addControl("CheckBox2", sheet::ControlKind::CheckBox);
  s.addControl("OptionButton1", sheet::ControlKind::OptionButton);
  s.addShape("Rectangle 1608");
  shop->book->defineName("ssbm", "=销售!$B$2:$K$8");
  s.range("G509").setValue("=SUM(G12:G508)");
  s.range("H509").setValue("=SUM(H12:H508)");
  s.range("I10").setValue(8);
  s.range("K10").setValue("是");
  s.range("G8").setValue("ann");
  shop->book->saveAs((shop->folder / kWorkbookFileName).string());
  shop->till->zucl(shop->Pth);

  // A stored 30-line receipt to recall.
  for (int r = 0; r < kSaleLines; ++r) s.cells(12 + r, 3).setValue(code(r * 7 % shop->products));
  shop->call("xsbh", "$C$12:$C$41");
  s.range("F9").setValue(100);
  shop->call("cs");
  shop->recallNumber = std::int32_t(s.range("H10").value().toLong() - 1);
  return shop;
}

Shop& shop(bool big) {
  static sales::Pause* installed = [] {
    static NoPause none;
    sales::setNotePause(&none);
    return &none;
  }();
  (void)installed;
  static std::unique_ptr<Shop> bigShop, smallShop;
  auto& s = big ? bigShop : smallShop;
  if (!s) s = makeShop(big ? "_big" : "_small", big ? kBigHistory : kSmallHistory);
  return *s;
}

void CodeEntry(benchmark::State& state, bool big) {
  Shop& s = shop(big);
  long i = 0;
  for (auto _ : state) {
    s.sales().range("C12").setValue(code(i++ * 13 % s.products));
    s.call("xsbh", "$C$12");
  }
}

void QuantityEdit(benchmark::State& state, bool big) {
  Shop& s = shop(big);
  s.sales().range("C12").setValue(code(5));
  s.call("xsbh", "$C$12");
  long i = 0;
  for (auto _ : state) {
    s.sales().range("G12").setValue(1 + i++ % 3);
    s.call("xsbh", "$G$12");
  }
}

void Checkout30(benchmark::State& state, bool big) {
  Shop& s = shop(big);
  long i = 0;
  for (auto _ : state) {
    state.PauseTiming();
    sheet::Worksheet& sheet = s.sales();
    for (int r = 0; r < kSaleLines; ++r) {
      sheet.cells(12 + r, 3).setValue(code((i * kSaleLines + r) % s.products));
      sheet.cells(12 + r, 4).setValue("商品");
      sheet.cells(12 + r, 6).setValue(2.5);
      sheet.cells(12 + r, 7).setValue(1);
      sheet.cells(12 + r, 8).setValue(2.5);
    }
    sheet.range("F9").setValue(100);
    ++i;
    state.ResumeTiming();
    s.call("cs");
  }
}

void Recall30(benchmark::State& state, bool big) {
  Shop& s = shop(big);
  for (auto _ : state) {
    s.sales().range("J9").setValue(s.recallNumber);
    s.call("xsbh", "$J$9");
  }
  s.call("qk");
}

void Reset(benchmark::State& state, bool big) {
  Shop& s = shop(big);
  for (auto _ : state) s.call("qk");
}

void RawLookups(benchmark::State& state) {
  Shop& s = shop(true);
  sqlite3* db = nullptr;
  sqlite3_open_v2((s.folder / kStoreFileName).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  // The page cache the store layer gives its handles, so both sides read alike.
  const std::string cacheSize = "PRAGMA cache_size=-" + std::to_string(ado::store::kPageCacheKiB);
  sqlite3_exec(db, cacheSize.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* product = nullptr;
  sqlite3_stmt* stock = nullptr;
  sqlite3_prepare_v2(db, "SELECT \"名称\", \"单位\", \"出价/元\" FROM \"进货最后出价\" WHERE \"编码\" = ?", -1, &product,
                     nullptr);
  sqlite3_prepare_v2(db, "SELECT \"库存\" FROM \"数量库存\" WHERE \"编码\" = ?", -1, &stock, nullptr);
  long i = 0;
  for (auto _ : state) {
    const std::string c = code(i++ * 13 % s.products);
    for (sqlite3_stmt* stmt : {product, stock}) {
      sqlite3_bind_text(stmt, 1, c.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(stmt) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_double(stmt, 0));
      sqlite3_reset(stmt);
    }
  }
  sqlite3_finalize(product);
  sqlite3_finalize(stock);
  sqlite3_close(db);
}

void registerAll() {
  const std::pair<const char*, void (*)(benchmark::State&, bool)> figures[] = {
      {"CodeEntry", CodeEntry}, {"QuantityEdit", QuantityEdit}, {"Checkout30", Checkout30},
      {"Recall30", Recall30},   {"Reset", Reset}};
  for (const auto& [name, fn] : figures)
    for (bool big : {true, false})
      benchmark::RegisterBenchmark((std::string(name) + (big ? "/big" : "/small")).c_str(), fn, big)
          ->Unit(benchmark::kMicrosecond)
          ->Repetitions(kRepetitions)
          ->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("RawLookups/big", RawLookups)
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true);
}

// Both clocks: wall time is what the cashier waits, CPU time what the call
// costs when other programs share the processor.
void printSummary(const till::bench::MedianReporter& reporter) {
  auto median = [&](const std::string& name) { return reporter.median(name); };
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  std::printf("\nSales counter, median per call (us); big: %ld sale lines, small: %ld; %ld products, %ld purchase lines\n",
              scaled(kBigHistory), scaled(kSmallHistory), scaled(kProducts), scaled(kPurchaseLines));
  std::printf("%-14s %12s %12s %8s   %12s %12s %8s   (ratio goal <= %.1f)\n", "figure", "big wall", "small wall",
              "ratio", "big cpu", "small cpu", "ratio", kGrowthGoal);
  for (const char* name : {"CodeEntry", "QuantityEdit", "Checkout30", "Recall30", "Reset"}) {
    const auto big = median(std::string(name) + "/big"), small = median(std::string(name) + "/small");
    std::printf("%-14s %12.1f %12.1f %8.2f   %12.1f %12.1f %8.2f\n", name, big.real, small.real,
                ratio(big.real, small.real), big.cpu, small.cpu, ratio(big.cpu, small.cpu));
  }
  const auto raw = median("RawLookups/big"), entry = median("CodeEntry/big");
  std::printf("CodeEntry / raw lookups (big), goal <= %.0f: wall %.1f / %.1f = %.2f, cpu %.1f / %.1f = %.2f\n",
              kRawGoal, entry.real, raw.real, ratio(entry.real, raw.real), entry.cpu, raw.cpu, ratio(entry.cpu, raw.cpu));
}

}  // namespace

int main(int argc, char** argv) {
  till::bench::runInterleaved(argc, argv, registerAll, printSummary);
  for (bool big : {true, false}) std::filesystem::remove_all(shop(big).folder);
  sheet::revokeRunningApplication();
  benchmark::Shutdown();
  return 0;
}
