// Speed of the till's save after each action: one cell typed on the sales
// sheet of the till's own workbook (the template, nine sheets with their
// styles, controls, names and macros), then the workbook saved in place.
// The screen's code-to-line latency includes this save; it is held to a
// few milliseconds so that the screen stays under 50 ms at the 95th percentile.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <unistd.h>

#include "platform/spreadsheet/application.h"
#include "workbook/template.h"

namespace till::workbook {
namespace {

struct TillBook {
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("till-wbbench-" + std::to_string(::getpid()));
  std::shared_ptr<sheet::Application> app = sheet::Application::create();
  std::shared_ptr<sheet::Workbook> book;
  TillBook() {
    std::filesystem::create_directories(dir);
    book = buildWorkbook(*app, (dir / "ZOrevaziz.xls").string());
  }
  ~TillBook() {
    book.reset();
    app.reset();
    std::filesystem::remove_all(dir);
  }
};

void BM_TillSaveAfterOneCellEdit(benchmark::State& state) {
  TillBook t;
  auto sales = t.book->worksheet(1);
  double code = 6900000000000;
  for (auto _ : state) {
    sales->cells(9, 1).setValue(code += 1);
    t.book->save();
  }
}
BENCHMARK(BM_TillSaveAfterOneCellEdit)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace till::workbook

BENCHMARK_MAIN();
