// Speed of the spreadsheet application process, seen from another process.
//
// The program makes its own registry and runtime folder, registers the
// application process, and measures:
//   CellRead/in_process     Range.Value read by name on an application of this process
//   CellRead/cross_process  the same read on the application process (a round trip)
//   TillStart               tillstart on a demo shop until it ends, the workbook open
//                           and its open macro finished (the host is quit between runs)
// A summary prints the medians, the cross/in-process ratio and the goal of a
// cross-process call (at most 30 us).
#include <benchmark/benchmark.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "bench/support/median_reporter.h"
#include "platform/automation/objects.h"
#include "platform/automation/remote.h"
#include "platform/spreadsheet/application.h"
#include "platform/spreadsheet/by_name.h"

namespace {

using namespace till;

constexpr int kRepetitions = 5;
constexpr double kCrossProcessGoal = 30;  // us per call
constexpr const char* kApplicationClass = "Excel.Application";

std::string machineFolder;

// A cell of a new workbook in `application`, holding a number.
ObjectRef cellOf(const ObjectRef& application) {
  ObjectRef book = application->get("Workbooks").object()->call("Add").object();
  ObjectRef sheet = book->get("Worksheets").object()->get("Item", {1}).object();
  ObjectRef cell = sheet->get("Range", {"B2"}).object();
  cell->put("Value", 42.5);
  return cell;
}

void readCell(benchmark::State& state, const ObjectRef& cell) {
  for (auto _ : state) benchmark::DoNotOptimize(cell->get("Value"));
}

void InProcess(benchmark::State& state) {
  auto application = sheet::Application::create();
  readCell(state, cellOf(sheet::applicationObject(application)));
}

void CrossProcess(benchmark::State& state) {
  ObjectRef application = CreateObject(kApplicationClass);
  readCell(state, cellOf(application));
  application->call("Quit");
}

bool processAlive(pid_t pid) { return pid > 0 && ::kill(pid, 0) == 0; }

void waitUntilGone(pid_t pid) {
  while (processAlive(pid)) {
    std::string stat;
    if (FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r")) {
      char buf[512] = {};
      std::fgets(buf, sizeof buf, f);
      std::fclose(f);
      stat = buf;
    }
    const auto close = stat.rfind(')');
    if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z') return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// The demo shop the launcher opens, made once.
std::string demoShop() {
  static const std::string shop = [] {
    const std::string folder = machineFolder + "/shop";
    const std::string made = std::string("TILLKIT_SO='") + TILLKIT_PATH + "' '" + TILLSHOP_PATH + "' new '" +
                             folder + "' --demo --admin-code boss --admin-password s3cret >/dev/null";
    return std::system(made.c_str()) == 0 ? folder : std::string();
  }();
  return shop;
}

void TillStart(benchmark::State& state) {
  const std::string shop = demoShop();
  if (shop.empty()) {
    state.SkipWithError("tillshop failed");
    return;
  }
  const std::string start = "'" + shop + "/tillstart'";
  for (auto _ : state) {
    if (std::system(start.c_str()) != 0) {
      state.SkipWithError("tillstart failed");
      break;
    }
    state.PauseTiming();
    ObjectRef application = GetObject(shop + "/Dava/ZOrevaziz.xls")->get("Application").object();
    const pid_t host = serverProcessOf(application);
    application->call("Quit");
    application.reset();
    waitUntilGone(host);
    state.ResumeTiming();
  }
}

void printSummary(const till::bench::MedianReporter& reporter) {
  const auto in = reporter.median("CellRead/in_process"), cross = reporter.median("CellRead/cross_process");
  const auto start = reporter.median("TillStart");
  std::printf("\nRange.Value read by name, median per call (us): in-process %.2f, cross-process %.2f, ratio %.1f "
              "(goal: cross-process <= %.0f us); CPU time of the calling process: %.2f and %.2f\n",
              in.real, cross.real, in.real > 0 ? cross.real / in.real : 0.0, kCrossProcessGoal, in.cpu, cross.cpu);
  std::printf("tillstart to the workbook open and its open macro finished, median: %.0f ms\n", start.real / 1000);
}

}  // namespace

int main(int argc, char** argv) {
  char pattern[] = "/tmp/host_bench_XXXXXX";
  machineFolder = ::mkdtemp(pattern);
  ::setenv("TILL_REGISTRY", (machineFolder + "/registry").c_str(), 1);
  ::setenv("TILL_RUNTIME_DIR", (machineFolder + "/run").c_str(), 1);
  if (std::system((std::string("'") + TILLHOST_PATH + "' --register >/dev/null").c_str()) != 0) return 1;

  benchmark::Initialize(&argc, argv);
  benchmark::RegisterBenchmark("CellRead/in_process", InProcess)
      ->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("CellRead/cross_process", CrossProcess)
      ->Unit(benchmark::kMicrosecond)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
  benchmark::RegisterBenchmark("TillStart", TillStart)
      ->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(kRepetitions)->ReportAggregatesOnly(true);
  till::bench::MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  printSummary(reporter);
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(machineFolder, ec);
  return 0;
}
