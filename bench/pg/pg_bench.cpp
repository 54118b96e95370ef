// Speed of the sales counter on a store on a PostgreSQL server over the
// loopback (a cluster the program starts itself: tests/support/pg_cluster.h).
//
// Two shops are made when the program starts, each with its store in a
// database of the cluster: 20,000 products and 100,000 purchase lines, one
// with 1,000,000 sale lines and one with 10,000 (filled on the server, the
// stock totals kept by the store's triggers). TILL_BENCH_SCALE=n divides
// every count by n for a quick run. Figures:
//   CodeEntry/big, /small  xsbh on one C cell: product and stock lookups, line filled
//   RawLookups/big         the same two lookups as prepared libpq statements
// After the runs a summary prints the median per call, the growth big /
// small (goal: at most 1.3) and the code entry over the raw lookups on the
// big shop (goal: at most 3).
#include <benchmark/benchmark.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/scale.h"
#include "bench/support/median_reporter.h"
#include "library/core/dy3.h"
#include "library/core/sheets.h"
#include "library/core/store_schema.h"
#include "library/sales/pause.h"
#include "platform/spreadsheet/by_name.h"
#include "platform/spreadsheet/workbook.h"
#include "tests/support/pg_cluster.h"

namespace {

using namespace till;
using namespace till::tillkit;

constexpr long kProducts = 20000;
constexpr long kPurchaseLines = 100000;
constexpr long kBigHistory = 1000000;
constexpr long kSmallHistory = 10000;
constexpr int kLinesPerStoredReceipt = 3;
constexpr int kRepetitions = 5;
constexpr double kGrowthGoal = 1.3;
constexpr double kRawGoal = 3;

using bench::scaled;

std::string code(long i) { return "P" + std::to_string(100000 + i); }

class NoPause : public sales::Pause {
 public:
  void wait(double) override {}
};

[[noreturn]] void stop(const std::string& why) {
  std::fprintf(stderr, "pg_bench: %s\n", why.c_str());
  std::exit(1);
}

void exec(PGconn* conn, const std::string& sql) {
  PGresult* result = PQexec(conn, sql.c_str());
  const auto status = PQresultStatus(result);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) stop(PQerrorMessage(conn));
  PQclear(result);
}

// Fills the store's tables on the server: building a million rows through
// the Jet layer would take most of the run.
void fillHistory(const std::string& uri, long products, long purchases, long sales) {
  PGconn* conn = PQconnectdb(uri.c_str());
  if (PQstatus(conn) != CONNECTION_OK) stop(PQerrorMessage(conn));
  const std::string p = std::to_string(products);
  exec(conn, "BEGIN");
  exec(conn,
       "INSERT INTO 进货 (编码, 名称, 单位, 进价, 数量, \"出价/元\", 时间, 批号) "
       "SELECT 'P' || (100000 + i % " + p + "), '商品' || (i % " + p + "), '个', 2, 100, 2.5, "
       "make_timestamp(2026, 1 + ((i / " + p + ") % 12)::int, 1 + (i % 28)::int, 9, 0, 0), i "
       "FROM generate_series(0, " + std::to_string(purchases - 1) + ") AS i");
  exec(conn,
       "INSERT INTO 出货 (编码, 名称, 单位, 单价, 数量, 金额, 时间, 单号, 操作员) "
       "SELECT 'P' || (100000 + i % " + p + "), '商品', '个', 2.5, 1, 2.5, '2026-12-01 10:00:00', 1 + i / " +
           std::to_string(kLinesPerStoredReceipt) + ", 'ann' FROM generate_series(0, " + std::to_string(sales - 1) +
           ") AS i");
  exec(conn, "COMMIT");
  exec(conn, "VACUUM ANALYZE");
  PQfinish(conn);
}

struct Shop {
  std::filesystem::path folder;
  std::string Pth;
  std::string uri;
  std::shared_ptr<sheet::Workbook> book;
  std::shared_ptr<Dy3> till = std::make_shared<Dy3>();
  long products = 0;

  sheet::Worksheet& sales() { return *book->worksheet(sheetname::kSales); }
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
  auto* cluster = testing::TempCluster::instance();
  if (!cluster) stop("PostgreSQL cannot start: " + testing::TempCluster::problem());
  auto shop = std::make_unique<Shop>();
  shop->folder = std::filesystem::temp_directory_path() / ("till_pg_bench_" + std::to_string(::getpid()) + name);
  std::filesystem::remove_all(shop->folder);
  std::filesystem::create_directories(shop->folder);
  shop->Pth = shop->folder.string();
  shop->products = scaled(kProducts);
  shop->uri = cluster->newDatabase();
  if (shop->uri.empty()) stop(testing::TempCluster::problem());
  createStore(shop->uri, {"boss", "bench-only"});
  std::ofstream(shop->folder / kStoreUriFileName) << shop->uri << "\n";
  fillHistory(shop->uri, shop->products, scaled(kPurchaseLines), scaled(history));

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
  std::string Pth = s.Pth;
  long i = 0;
  for (auto _ : state) {
    s.sales().range("C12").setValue(code(i++ * 13 % s.products));
    std::string dz = "$C$12";
    s.till->xsbh(dz, Pth);
  }
}

// The two lookups of a code entry, each a prepared statement on one open
// connection, as a program written for the server alone would make them.
void RawLookups(benchmark::State& state) {
  Shop& s = shop(true);
  PGconn* conn = PQconnectdb(s.uri.c_str());
  if (PQstatus(conn) != CONNECTION_OK) stop(PQerrorMessage(conn));
  PQclear(PQprepare(conn, "product", "SELECT 名称, 单位, \"出价/元\" FROM 进货最后出价 WHERE 编码 = $1", 1, nullptr));
  PQclear(PQprepare(conn, "stock", "SELECT 库存 FROM 数量库存 WHERE 编码 = $1", 1, nullptr));
  long i = 0;
  for (auto _ : state) {
    const std::string c = code(i++ * 13 % s.products);
    const char* values[] = {c.c_str()};
    for (const char* name : {"product", "stock"}) {
      PGresult* result = PQexecPrepared(conn, name, 1, values, nullptr, nullptr, 0);
      if (PQntuples(result) > 0) benchmark::DoNotOptimize(PQgetvalue(result, 0, 0));
      PQclear(result);
    }
  }
  PQfinish(conn);
}

void registerAll() {
  for (bool big : {true, false})
    benchmark::RegisterBenchmark(big ? "CodeEntry/big" : "CodeEntry/small", CodeEntry, big)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(kRepetitions)
        ->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("RawLookups/big", RawLookups)
      ->Unit(benchmark::kMicrosecond)
      ->Repetitions(kRepetitions)
      ->ReportAggregatesOnly(true);
}

void printSummary(const till::bench::MedianReporter& reporter) {
  auto ratio = [](double a, double b) { return b > 0 ? a / b : 0.0; };
  const auto big = reporter.median("CodeEntry/big"), small = reporter.median("CodeEntry/small");
  const auto raw = reporter.median("RawLookups/big");
  std::printf("\nSales counter on PostgreSQL (loopback), median per call (us); big: %ld sale lines, small: %ld; "
              "%ld products, %ld purchase lines\n",
              scaled(kBigHistory), scaled(kSmallHistory), scaled(kProducts), scaled(kPurchaseLines));
  std::printf("CodeEntry big / small, goal <= %.1f: wall %.1f / %.1f = %.2f, cpu %.1f / %.1f = %.2f\n", kGrowthGoal,
              big.real, small.real, ratio(big.real, small.real), big.cpu, small.cpu, ratio(big.cpu, small.cpu));
  std::printf("CodeEntry / raw libpq lookups (big), goal <= %.0f: wall %.1f / %.1f = %.2f, cpu %.1f / %.1f = %.2f\n",
              kRawGoal, big.real, raw.real, ratio(big.real, raw.real), big.cpu, raw.cpu, ratio(big.cpu, raw.cpu));
}

}  // namespace

int main(int argc, char** argv) {
  till::bench::runInterleaved(argc, argv, registerAll, printSummary);
  for (bool big : {true, false}) std::filesystem::remove_all(shop(big).folder);
  sheet::revokeRunningApplication();
  benchmark::Shutdown();
  return 0;
}
