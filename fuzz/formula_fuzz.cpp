// The formula engine fed any text: parse it in one cell, print it, parse the
// print again, and evaluate it there and as filled to other cells (the sheet's
// corners, where relative references fall off). Besides "no crash, no
// undefined behaviour" it checks that printing is stable: the printed formula
// parses, and prints the same again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/spreadsheet/internal/formula.h"

namespace till::sheet {
namespace {

constexpr CellRef kHost{8, 10};  // J8, a cell of the sales sheet's line block
constexpr int kFilledRows = 12;
constexpr int kFilledColumns = 12;
constexpr double kNow = 46369.5;  // 2026-12-13 12:00

// A small sheet with one value of every kind near the top-left corner.
class SampleSheet : public EvalContext {
 public:
  SampleSheet() {
    const CellValue kinds[] = {
        CellValue::number(2.5), CellValue::text("6901234000011"), CellValue::boolean(true),
        CellValue::error(cellerr::kDiv0), CellValue::date(46000.25), CellValue{},
        CellValue::number(-1e308), CellValue::text(""), CellValue::number(0), CellValue::text("12"),
        CellValue::number(1e-300), CellValue::number(65536),
    };
    for (int r = 0; r < kFilledRows; ++r)
      for (int c = 0; c < kFilledColumns; ++c) cells_.push_back(kinds[(r * 5 + c) % std::size(kinds)]);
  }
  const CellValue& valueAt(int row, int column) const override {
    if (row < 1 || column < 1 || row > kFilledRows || column > kFilledColumns) return empty_;
    return cells_[std::size_t((row - 1) * kFilledColumns + column - 1)];
  }
  int lastUsedRow(int column) const override { return column <= kFilledColumns ? kFilledRows : 0; }
  double now() const override { return kNow; }

 private:
  std::vector<CellValue> cells_;
  CellValue empty_;
};

void evaluateAcrossTheSheet(const Formula& formula, const SampleSheet& sheet) {
  for (CellRef host : {kHost, CellRef{1, 1}, CellRef{kMaxRows, kMaxColumns}}) {
    evaluate(formula, host, sheet);
    std::vector<Area> read;
    collectPrecedents(formula, host, read);
    formulaText(formula, host);
  }
}

}  // namespace
}  // namespace till::sheet

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace till::sheet;
  static const SampleSheet sheet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string error;
  auto formula = parseFormula(text, kHost, &error);
  if (!formula) return 0;
  const std::string printed = formulaText(*formula, kHost);
  auto again = parseFormula(printed, kHost, &error);
  FUZZ_CHECK(again != nullptr, "the printed formula does not parse: " + printed + " (" + error + ")");
  FUZZ_CHECK(formulaText(*again, kHost) == printed, "printing is not stable: " + printed);
  evaluateAcrossTheSheet(*formula, sheet);
  return 0;
}
