// Speed of the duplicate checks of the member and operator sheets.
//
// Two shop folders are built when the program starts, one with 500 members
// and 500 operators, one with 50,000 of each, on the sheets (column B from
// row 8) and in the store. TILL_BENCH_SCALE=n divides both counts by n for a
// quick run (CI uses it). Figures, each on both shops:
//   CardCheck   hybh on a new card number typed below the last member: the
//               store lookup and the sheet search, the row started
//   CodeCheck   CZsheet_Change on a new code typed below the last operator
// After the runs a summary prints the median per call on each shop and the
// ratio large / small; the goal is a median of at most 20 ms on the large
// shop, since the check runs after every edit of the column.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "bench/support/scale.h"
#include "library/core/dy3.h"
#include "library/core/sheets.h"
#include "library/core/store_schema.h"
#include "platform/spreadsheet/by_name.h"
#include "platform/spreadsheet/workbook.h"
#include "workbook/template.h"

namespace {

using namespace till;
using namespace till::tillkit;

constexpr long kSmall = 500;
constexpr long kLarge = 50000;
constexpr int kFirstRow = 8;
constexpr std::int32_t kFirstCard = 100000;
constexpr int kRepetitions = 5;
constexpr double kGoalMilliseconds = 20;

using bench::scaled;

std::string operatorCode(long i) { return "op" + std::to_string(i); }

void exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "members_bench: %s\n", error);
    std::exit(1);
  }
}

// Fills the store directly; operators get no password, which the store
// would otherwise hash one by one.
void fillStore(const std::string& file, long count) {
  sqlite3* db = nullptr;
  sqlite3_open(file.c_str(), &db);
  exec(db, "BEGIN");
  sqlite3_stmt* member = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO \"会员资料\" (\"卡号\", \"姓名\") VALUES (?1, '会员')", -1, &member, nullptr);
  sqlite3_stmt* op = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO \"操作员\" (\"代码\") VALUES (?1)", -1, &op, nullptr);
  for (long i = 0; i < count; ++i) {
    sqlite3_bind_int64(member, 1, kFirstCard + i);
    sqlite3_step(member);
    sqlite3_reset(member);
    const std::string code = operatorCode(i);
    sqlite3_bind_text(op, 1, code.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(op);
    sqlite3_reset(op);
  }
  sqlite3_finalize(member);
  sqlite3_finalize(op);
  exec(db, "COMMIT");
  exec(db, "ANALYZE");
  sqlite3_close(db);
}

struct Shop {
  std::filesystem::path folder;
  std::string Pth;
  std::shared_ptr<sheet::Workbook> book;
  std::shared_ptr<Dy3> till = std::make_shared<Dy3>();
  long count = 0;
  sheet::Worksheet& ws(const char* name) { return *book->worksheet(name); }
};

std::shared_ptr<sheet::Application>& application() {
  static std::shared_ptr<sheet::Application> app = [] {
    auto a = sheet::Application::create();
    sheet::registerRunningApplication(a);
    return a;
  }();
  return app;
}

// Column B of `ws` from row 8: `count` values, written as one block.
void fillColumn(sheet::Worksheet& ws, long count, const std::function<Variant(long)>& value) {
  VariantArray column = VariantArray::grid(std::int32_t(count), 1);
  for (long i = 0; i < count; ++i) column.at(std::int32_t(i + 1), 1) = value(i);
  ws.range(ws.cells(kFirstRow, 2), ws.cells(kFirstRow + int(count) - 1, 2)).setValue(Variant(std::move(column)));
}

std::unique_ptr<Shop> makeShop(long count) {
  auto shop = std::make_unique<Shop>();
  shop->count = count;
  shop->folder = std::filesystem::temp_directory_path() /
                 ("till_members_bench_" + std::to_string(::getpid()) + "_" + std::to_string(count));
  std::filesystem::remove_all(shop->folder);
  std::filesystem::create_directories(shop->folder);
  shop->Pth = shop->folder.string();
  const std::string file = (shop->folder / kStoreFileName).string();
  createStore(file, {"boss", "bench-only"});
  fillStore(file, count);

  auto& app = *application();
  app.setEnableEvents(false);
  shop->book = workbook::buildWorkbook(app, (shop->folder / kWorkbookFileName).string());
  fillColumn(shop->ws(sheetname::kMembers), count, [](long i) { return Variant(std::int32_t(kFirstCard + i)); });
  fillColumn(shop->ws(sheetname::kOperators), count, [](long i) { return Variant(operatorCode(i)); });
  app.setEnableEvents(true);
  return shop;
}

Shop& shop(bool large) {
  static std::unique_ptr<Shop> largeShop, smallShop;
  auto& s = large ? largeShop : smallShop;
  if (!s) s = makeShop(scaled(large ? kLarge : kSmall));
  return *s;
}

void CardCheck(benchmark::State& state, bool large) {
  Shop& s = shop(large);
  sheet::Worksheet& members = s.ws(sheetname::kMembers);
  const int row = kFirstRow + int(s.count);
  std::string dz = members.cells(row, 2).address();
  std::string pth = s.Pth;
  std::int32_t entering = 0;
  long i = 0;
  for (auto _ : state) {
    // A number neither the sheet nor the store holds.
    members.cells(row, 2).setValue(std::int32_t(kFirstCard + s.count + i++ % 1000));
    s.till->hybh(dz, pth, entering);
  }
}

void CodeCheck(benchmark::State& state, bool large) {
  Shop& s = shop(large);
  sheet::Worksheet& operators = s.ws(sheetname::kOperators);
  const int row = kFirstRow + int(s.count);
  std::string dz = operators.cells(row, 2).address();
  std::string pth = s.Pth;
  long i = 0;
  for (auto _ : state) {
    operators.cells(row, 2).setValue("new" + std::to_string(i++ % 1000));
    s.till->CZsheet_Change(dz, pth);
  }
}

class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs)
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        const double toMilliseconds = benchmark::GetTimeUnitMultiplier(benchmark::kMillisecond) /
                                      benchmark::GetTimeUnitMultiplier(run.time_unit);
        medians[run.run_name.function_name] = run.GetAdjustedRealTime() * toMilliseconds;
      }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;  // ms per call
};

void printSummary(const std::map<std::string, double>& medians) {
  auto median = [&](const std::string& name) {
    auto it = medians.find(name);
    return it == medians.end() ? 0.0 : it->second;
  };
  std::printf("\nDuplicate checks, median wall time per call (ms); small: %ld, large: %ld members and operators\n",
              scaled(kSmall), scaled(kLarge));
  std::printf("%-10s %10s %10s %8s   (goal: large <= %.0f ms)\n", "figure", "small", "large", "ratio",
              kGoalMilliseconds);
  for (const char* name : {"CardCheck", "CodeCheck"}) {
    const double small = median(std::string(name) + "/small"), large = median(std::string(name) + "/large");
    std::printf("%-10s %10.3f %10.3f %8.2f   %s\n", name, small, large, small > 0 ? large / small : 0.0,
                large <= kGoalMilliseconds ? "met" : "NOT MET");
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  using Figure = void (*)(benchmark::State&, bool);
  const std::pair<const char*, Figure> figures[] = {{"CardCheck", CardCheck}, {"CodeCheck", CodeCheck}};
  for (const auto& [name, fn] : figures)
    for (bool large : {false, true})
      benchmark::RegisterBenchmark((std::string(name) + (large ? "/large" : "/small")).c_str(), fn, large)
          ->Unit(benchmark::kMillisecond)
          ->Repetitions(kRepetitions)
          ->ReportAggregatesOnly(true);
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter.medians);
  for (const bool large : {false, true}) std::filesystem::remove_all(shop(large).folder);
  return 0;
}
