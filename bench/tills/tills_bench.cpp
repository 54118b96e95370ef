// Checkouts per second on one shared store: one till alone, and four tills at
// once, each till a tillscript process ringing up sales of 1 to 10 lines
// through the till's members (scripts/till_load.lua); on a SQLite store file
// and on a PostgreSQL database over the loopback (a temporary cluster the
// program starts, as the tests do; left out with a note when PostgreSQL is
// not installed).
//
// One shop per engine is made when first used. Each run starts the tills, each
// with TILL_BENCH_RECEIPTS sales (250 by default; ctest's smoke run uses a
// few), and times them from the start to the last one's end, the start-up of
// the script processes included. The summary prints both figures in total
// checkouts per second; the goal is that four tills are not slower in total
// than one.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/store_engine.h"
#include "tests/tills/till_load.h"

namespace {

constexpr int kProducts = 30;
constexpr int kDefaultReceipts = 250;
constexpr int kRepetitions = 3;
constexpr int kTillCounts[] = {1, 4};

int receiptsPerTill() {
  const char* env = std::getenv("TILL_BENCH_RECEIPTS");
  return env ? std::max(1, std::atoi(env)) : kDefaultReceipts;
}

std::filesystem::path& shopFolder() {
  static std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "tills_bench_XXXXXX").string();
    return std::filesystem::path(::mkdtemp(pattern.data()));
  }();
  return folder;
}

enum class Engine { kSqlite, kPostgres };
const char* nameOf(Engine engine) { return engine == Engine::kSqlite ? "SQLite" : "PostgreSQL"; }

// Seconds per run, by engine and number of tills.
std::map<std::pair<Engine, int>, std::vector<double>>& runSeconds() {
  static std::map<std::pair<Engine, int>, std::vector<double>> seconds;
  return seconds;
}

// The shop of each engine; null for PostgreSQL when no cluster can run.
till::tills::LoadShop* shop(Engine engine) {
  static std::map<Engine, std::unique_ptr<till::tills::LoadShop>> shops;
  auto it = shops.find(engine);
  if (it != shops.end()) return it->second.get();
  std::string uri;
  if (engine == Engine::kPostgres) {
    auto* cluster = till::testing::TempCluster::instance();
    if (!cluster) return shops.emplace(engine, nullptr).first->second.get();
    uri = cluster->newDatabase();
  }
  const auto folder = shopFolder() / nameOf(engine);
  std::filesystem::create_directories(folder);
  return shops.emplace(engine, std::make_unique<till::tills::LoadShop>(folder, kProducts, uri)).first->second.get();
}

void Checkouts(benchmark::State& state, Engine engine) {
  const int tills = static_cast<int>(state.range(0));
  till::tills::LoadShop* store = shop(engine);
  if (!store) {
    state.SkipWithError(("PostgreSQL cannot run: " + till::testing::TempCluster::problem()).c_str());
    return;
  }
  const int receipts = receiptsPerTill();
  int seed = 0;
  long stored = 0, failed = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<till::tills::TillProcess>> running;
    for (int i = 1; i <= tills; ++i)
      running.push_back(
          std::make_unique<till::tills::TillProcess>(*store, "B" + std::to_string(i), receipts, ++seed));
    for (auto& till : running) {
      const auto report = till->finish();
      stored += static_cast<long>(report.stored.size());
      failed += report.failed;
      if (report.status != 0) state.SkipWithError(("a till failed: " + report.output).c_str());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(seconds);
    runSeconds()[{engine, tills}].push_back(seconds);
  }
  state.counters["checkouts_per_s"] =
      benchmark::Counter(static_cast<double>(stored), benchmark::Counter::kIsRate);
  state.counters["failed"] = static_cast<double>(failed);
}

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void printSummary() {
  const int receipts = receiptsPerTill();
  std::printf("\nCheckouts per second on one shared store, %d sales of 1 to 10 lines per till (median run)\n",
              receipts);
  for (Engine engine : {Engine::kSqlite, Engine::kPostgres}) {
    std::map<int, double> perSecond;
    for (int tills : kTillCounts) {
      const double seconds = median(runSeconds()[{engine, tills}]);
      perSecond[tills] = seconds > 0 ? tills * receipts / seconds : 0;
      std::printf("%-10s %d till%s: %8.1f checkouts/s in total (%.2f s per run)\n", nameOf(engine), tills,
                  tills == 1 ? " " : "s", perSecond[tills], seconds);
    }
    const double one = perSecond[kTillCounts[0]], four = perSecond[kTillCounts[1]];
    if (one > 0)
      std::printf("%-10s four tills / one till: %.2f (goal >= 1)\n", nameOf(engine), four / one);
    else
      std::printf("%-10s not measured\n", nameOf(engine));
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  for (Engine engine : {Engine::kSqlite, Engine::kPostgres})
    for (int tills : kTillCounts)
      benchmark::RegisterBenchmark((std::string("Checkouts/") + nameOf(engine)).c_str(), Checkouts, engine)
          ->ArgName("tills")
          ->Arg(tills)
          ->UseManualTime()
          ->Iterations(1)
          ->Repetitions(kRepetitions)
          ->ReportAggregatesOnly(true)
          ->Unit(benchmark::kMillisecond);
  benchmark::RunSpecifiedBenchmarks();
  printSummary();
  std::error_code ignored;
  std::filesystem::remove_all(shopFolder(), ignored);
  benchmark::Shutdown();
  return 0;
}
