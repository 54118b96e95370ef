// Speed of the spreadsheet engine on a sheet of 65,536 rows.
// TILL_BENCH_ROWS sets a smaller sheet for quick runs (CI); the figures the
// engine is held to are for the full 65,536 rows:
//   formula block written and fixed, pinyin sort, Find of the last used cell
//   backwards, Count/CountA bisection: under 100 ms each; one-cell
//   recalculation with 65,536 dependent formulas: under 1 ms; saving or
//   opening a workbook of 100,000 filled cells: under 300 ms.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <unistd.h>

#include "platform/spreadsheet/application.h"
#include "platform/spreadsheet/internal/style.h"

namespace till::sheet {
namespace {

// Falls back to the full kMaxRows when TILL_BENCH_ROWS is unset, non-numeric (atoi gives 0), zero,
// negative or above kMaxRows; for example "1000" gives 1000 and "99999999" gives kMaxRows.
int rowsUnderTest() {
  const char* env = std::getenv("TILL_BENCH_ROWS");
  int rows = env ? std::atoi(env) : kMaxRows;
  return rows > 0 && rows <= kMaxRows ? rows : kMaxRows;
}

// Fields initialise in declaration order, so app exists before addWorkbook and book before
// worksheet(1); reordering them would use an empty pointer.
struct Book {
  std::shared_ptr<Application> app = Application::create();
  std::shared_ptr<Workbook> book = app->addWorkbook();
  std::shared_ptr<Worksheet> sheet = book->worksheet(1);
};

// Values run from 0.00 to 999.99 in steps of 0.01 (random() % 100000, then / 100). A fixed seed
// makes every run write the same grid, and each benchmark passes its own seed.
Variant numbers(int rows, int cols, int seed) {
  std::mt19937 random(seed);
  VariantArray a = VariantArray::grid(rows, cols);
  for (int r = 1; r <= rows; ++r)
    for (int c = 1; c <= cols; ++c) a.at(r, c) = double(random() % 100000) / 100;
  return Variant(std::move(a));
}

// Each name is one family and two given characters drawn from 16 each. Column 2 keeps the original
// row number beside it, so the sorted order can be traced back to the input.
Variant chineseNames(int rows) {
  static const char* family[] = {"张", "王", "李", "赵", "刘", "陈", "杨", "黄", "周", "吴", "徐", "孙", "马", "朱", "胡", "郭"};
  static const char* given[] = {"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "洋", "艳", "勇", "军", "杰", "娟", "涛", "明"};
  std::mt19937 random(7);
  VariantArray a = VariantArray::grid(rows, 2);
  for (int r = 1; r <= rows; ++r) {
    a.at(r, 1) = std::string(family[random() % 16]) + given[random() % 16] + given[random() % 16];
    a.at(r, 2) = double(r);
  }
  return Variant(std::move(a));
}

// Takes 1-based (row, column) corners, with both ends inclusive.
Range column(Worksheet& sheet, int col, int top, int bottom) {
  return sheet.range(sheet.cells(top, col), sheet.cells(bottom, col));
}

void BM_FormulaBlockWrittenAndFixed(benchmark::State& state) {
  int rows = rowsUnderTest();
  Book b;
  column(*b.sheet, 7, 1, rows).setValue(numbers(rows, 1, 1));
  column(*b.sheet, 8, 1, rows).setValue(numbers(rows, 1, 2));
  // Each pass writes a relative formula down F (g1 and h1 shift with the row), then writes the
  // computed values back over it. The column holds constants again before the next pass.
  for (auto _ : state) {
    Range f = column(*b.sheet, 6, 1, rows);
    f.setValue("=if(g1>0, ROUND(h1/g1,2),\"\")");
    f.setValue(f.value());
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_FormulaBlockWrittenAndFixed)->Unit(benchmark::kMillisecond);

void BM_SortChineseKeyPinyin(benchmark::State& state) {
  int rows = rowsUnderTest();
  Book b;
  Variant names = chineseNames(rows);
  Range block = b.sheet->range(b.sheet->cells(1, 1), b.sheet->cells(rows, 2));
  SortArgs args;
  args.key1 = CellRef{1, 1};
  args.header = xl::kNo;
  args.sortMethod = xl::kPinYin;
  for (auto _ : state) {
    // The unsorted names are restored with the clock stopped, so only the sort is timed; otherwise
    // every later pass would sort data that is already in order.
    state.PauseTiming();
    block.setValue(names);
    state.ResumeTiming();
    block.sort(args);
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_SortChineseKeyPinyin)->Unit(benchmark::kMillisecond);

void BM_FindLastUsedCellPrevious(benchmark::State& state) {
  int rows = rowsUnderTest();
  Book b;
  // The 21 columns C:W hold rows - 6 rows starting at row 7, so the data ends on the sheet's last
  // used row.
  b.sheet->range(b.sheet->cells(7, 3), b.sheet->cells(rows, 23)).setValue(numbers(rows - 6, 21, 3));
  FindArgs args;
  args.what = "*";
  args.lookIn = xl::kValues;
  args.lookAt = xl::kWhole;
  args.searchDirection = xl::kPrevious;
  int found = 0;
  for (auto _ : state) {
    auto hit = b.sheet->range("C7:W65536").find(args);
    found = hit ? hit->row() : 0;
    benchmark::DoNotOptimize(found);
  }
  state.counters["row"] = found;
}
BENCHMARK(BM_FindLastUsedCellPrevious)->Unit(benchmark::kMillisecond);

void BM_CountBisectionOverAColumn(benchmark::State& state) {
  int rows = rowsUnderTest();
  Book b;
  column(*b.sheet, 7, 8, rows).setValue(numbers(rows - 7, 1, 4));
  // With 65,536 rows this is 8 + 65528 * 3 / 4 = 49154. The text there makes Count of any block
  // holding it smaller than CountA.
  int bad = 8 + (rows - 8) * 3 / 4;
  b.sheet->cells(bad, 7).setValue("abc");
  int culprit = 0;
  for (auto _ : state) {
    // The numeric check: halve until Count and CountA of a block differ on one cell.
    int lo = 8, hi = rows;
    culprit = 0;
    // If the left half lo..mid is all numbers, the search moves past it. If a one-cell half
    // differs, that cell is the culprit; otherwise hi shrinks to mid. With rows = 16 the bad cell
    // is 14, and the halves tried are 8..12, 13..14, 13..13 and 14..14, giving 14. Without a bad
    // cell, culprit stays 0.
    while (lo <= hi) {
      int mid = (lo + hi) / 2;
      Range half = column(*b.sheet, 7, lo, mid);
      if (b.app->count({half}) == b.app->countA({half})) {
        lo = mid + 1;
      } else if (lo == mid) {
        culprit = lo;
        break;
      } else {
        hi = mid;
      }
    }
    benchmark::DoNotOptimize(culprit);
  }
  state.counters["culprit"] = culprit;
}
BENCHMARK(BM_CountBisectionOverAColumn)->Unit(benchmark::kMillisecond);

void BM_RecalcAfterOneCellChange(benchmark::State& state) {
  int rows = rowsUnderTest();
  Book b;
  column(*b.sheet, 1, 1, rows).setValue(numbers(rows, 1, 5));
  b.sheet->cells(1, 9).setValue(0.25);
  // 65,536 formulas, each reading its own row and one shared cell.
  column(*b.sheet, 2, 1, rows).setValue("=ROUND($I$1*A1+A1,1)");
  // A middle row, with each pass writing a new value so that every write is a real change.
  Range one = b.sheet->cells(rows / 2, 1);
  double x = 1;
  for (auto _ : state) {
    one.setValue(x += 1);
  }
  state.counters["formulas"] = rows;
}
BENCHMARK(BM_RecalcAfterOneCellChange)->Unit(benchmark::kMicrosecond);

struct SavedBook {
  // The process id keeps concurrent runs apart, and the destructor removes the folder.
  std::filesystem::path dir = std::filesystem::temp_directory_path() / ("till-bench-" + std::to_string(::getpid()));
  std::string file = (dir / "book.xls").string();
  Book b;
  SavedBook() {
    std::filesystem::create_directories(dir);
    // 100,000 filled cells: 10 columns of 10,000 rows, one of them formulas.
    b.sheet->range("A1:I10000").setValue(numbers(10000, 9, 6));
    b.sheet->range("J1:J10000").setValue("=ROUND(A1*B1,2)");
  }
  ~SavedBook() { std::filesystem::remove_all(dir); }
};

void BM_SaveAs100kCells(benchmark::State& state) {
  SavedBook s;
  for (auto _ : state) s.b.book->saveAs(s.file);
}
BENCHMARK(BM_SaveAs100kCells)->Unit(benchmark::kMillisecond);

void BM_IncrementalSaveAfterOneChange(benchmark::State& state) {
  SavedBook s;
  // The first saveAs gives save() a file to write in place. Each pass then changes A5000 so there
  // is something new to save.
  s.b.book->saveAs(s.file);
  double x = 1;
  for (auto _ : state) {
    s.b.sheet->cells(5000, 1).setValue(x += 1);
    s.b.book->save();
  }
}
BENCHMARK(BM_IncrementalSaveAfterOneChange)->Unit(benchmark::kMillisecond);

void BM_Open100kCells(benchmark::State& state) {
  // Arg 0 saves and opens without a password, Arg 1 with one. The file is written once before
  // timing, and each pass opens it into a fresh Application.
  bool withPassword = state.range(0) != 0;
  SavedBook s;
  s.b.book->saveAs(s.file, withPassword ? "secret" : "");
  for (auto _ : state) {
    auto app = Application::create();
    auto book = app->openWorkbook(s.file, withPassword ? "secret" : "");
    benchmark::DoNotOptimize(book.get());
  }
}
BENCHMARK(BM_Open100kCells)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace till::sheet

BENCHMARK_MAIN();
