// SheetData::sort: numbers (dates too) first, then text, logical values and
// errors; blanks always last, whichever the order; stable. Text is ordered
// by ICU's "zh" collator (pinyin) or its stroke variant, with Latin text
// before Chinese as spreadsheet users expect.
#include <unicode/ucol.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>

#include "platform/spreadsheet/internal/sheet_data.h"

namespace till::sheet {
namespace {

struct CollatorCloser {
  void operator()(UCollator* c) const { ucol_close(c); }
};
using CollatorPtr = std::unique_ptr<UCollator, CollatorCloser>;

CollatorPtr openCollator(bool stroke, bool matchCase) {
  UErrorCode status = U_ZERO_ERROR;
  UCollator* c = ucol_open(stroke ? "zh@collation=stroke" : "zh", &status);
  if (U_FAILURE(status)) throw std::runtime_error("the zh collator is not available");
  // The zh tailoring puts Han before every other script; a sheet lists text
  // with digits, then Latin, then Chinese ("3号", "Apple", "大米", "苹果").
  static constexpr int32_t kScriptOrder[] = {USCRIPT_LATIN, USCRIPT_HAN};
  ucol_setReorderCodes(c, kScriptOrder, int32_t(std::size(kScriptOrder)), &status);
  if (U_FAILURE(status)) throw std::runtime_error("the zh collator does not take a script order");
  // Without MatchCase, "a" and "A" tie and keep their order (tertiary ignored).
  ucol_setStrength(c, matchCase ? UCOL_TERTIARY : UCOL_SECONDARY);
  if (matchCase) ucol_setAttribute(c, UCOL_CASE_FIRST, UCOL_LOWER_FIRST, &status);
  return CollatorPtr(c);
}

std::string sortKey(UCollator* collator, const std::string& text) {
  UErrorCode status = U_ZERO_ERROR;
  std::u16string wide(text.size() + 1, u'\0');
  int32_t length = 0;
  u_strFromUTF8Lenient(reinterpret_cast<UChar*>(wide.data()), int32_t(wide.size()), &length, text.data(),
                       int32_t(text.size()), &status);
  if (U_FAILURE(status)) return text;
  std::string key(64, '\0');
  int32_t needed = ucol_getSortKey(collator, reinterpret_cast<const UChar*>(wide.data()), length,
                                   reinterpret_cast<uint8_t*>(key.data()), int32_t(key.size()));
  if (needed > int32_t(key.size())) {
    key.resize(needed);
    ucol_getSortKey(collator, reinterpret_cast<const UChar*>(wide.data()), length,
                    reinterpret_cast<uint8_t*>(key.data()), needed);
  }
  key.resize(needed > 0 ? needed - 1 : 0);  // drop the terminating zero
  return key;
}

enum Rank { kNumberRank, kTextRank, kLogicalRank, kErrorRank, kBlankRank };

struct KeyValue {
  int rank = kBlankRank;
  double number = 0;
  std::string collated;
};

}  // namespace

void SheetData::sort(const Area& block, const SortOptions& options) {
  const bool rows = !options.leftToRight;
  const int firstLine = (rows ? block.top : block.left) + (options.header ? 1 : 0);
  const int lastLine = rows ? block.bottom : block.right;
  if (lastLine <= firstLine) return;
  for (const SortKey& k : options.keys) {
    int lo = rows ? block.left : block.top, hi = rows ? block.right : block.bottom;
    if (k.index < lo || k.index > hi) throw std::invalid_argument("sort key outside the block");
  }
  const int count = lastLine - firstLine + 1;
  CollatorPtr collator;

  // Key values per line, computed once (the collator's keys make comparing cheap).
  std::vector<std::vector<KeyValue>> keys(options.keys.size(), std::vector<KeyValue>(count));
  for (size_t k = 0; k < options.keys.size(); ++k) {
    for (int i = 0; i < count; ++i) {
      int line = firstLine + i;
      const CellValue& v = rows ? valueAt(line, options.keys[k].index) : valueAt(options.keys[k].index, line);
      KeyValue& kv = keys[k][i];
      switch (v.kind) {
        case ValueKind::Empty: kv.rank = kBlankRank; break;
        case ValueKind::Number:
        case ValueKind::Date: kv.rank = kNumberRank; kv.number = v.n; break;
        case ValueKind::Boolean: kv.rank = kLogicalRank; kv.number = v.n; break;
        case ValueKind::Error: kv.rank = kErrorRank; break;
        case ValueKind::Text:
          if (!collator) collator = openCollator(options.stroke, options.matchCase);
          kv.rank = kTextRank;
          kv.collated = sortKey(collator.get(), v.s);
          break;
      }
    }
  }

  std::vector<int> order(count);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    for (size_t k = 0; k < options.keys.size(); ++k) {
      const KeyValue& x = keys[k][a];
      const KeyValue& y = keys[k][b];
      if (x.rank == kBlankRank || y.rank == kBlankRank) {
        if (x.rank != y.rank) return y.rank == kBlankRank;  // blanks last either way
        continue;
      }
      int cmp = 0;
      if (x.rank != y.rank) cmp = x.rank < y.rank ? -1 : 1;
      else if (x.rank == kTextRank) cmp = x.collated.compare(y.collated) < 0 ? -1 : (x.collated == y.collated ? 0 : 1);
      else if (x.rank != kErrorRank) cmp = x.number < y.number ? -1 : (x.number > y.number ? 1 : 0);
      if (cmp == 0) continue;
      return options.keys[k].descending ? cmp > 0 : cmp < 0;
    }
    return false;
  });

  // Move whole lines: values, formulas (relative, so same-line references follow) and styles.
  int crossFirst = rows ? block.left : block.top, crossLast = rows ? block.right : block.bottom;
  std::vector<Cell> moved(count);
  for (int x = crossFirst; x <= crossLast; ++x) {
    for (int i = 0; i < count; ++i) {
      int line = firstLine + order[i];
      int r = rows ? line : x, c = rows ? x : line;
      const Cell* src = cell(r, c);
      moved[i] = src ? *src : Cell{};
    }
    for (int i = 0; i < count; ++i) {
      int line = firstLine + i;
      int r = rows ? line : x, c = rows ? x : line;
      if (moved[i].isBare() && !cell(r, c)) continue;
      Cell& dst = touch(r, c);
      dst = std::move(moved[i]);
      markDirty(r, c);
      if (dst.hasContent()) lastContentRow_[c - 1] = std::max(lastContentRow_[c - 1], r);
    }
  }
  for (int c = rows ? block.left : firstLine; c <= (rows ? block.right : lastLine); ++c) noteCleared(c);

  // Formulas now sit in new cells: give them new generations and index them again.
  Area sorted = rows ? Area{firstLine, block.left, lastLine, block.right} : Area{block.top, firstLine, block.bottom, lastLine};
  std::vector<std::uint32_t> formulas;
  for (int c = sorted.left; c <= sorted.right; ++c)
    for (int r = sorted.top; r <= std::min(sorted.bottom, lastContentRow_[c - 1]); ++r) {
      Cell& x = touch(r, c);
      if (!x.formula) continue;
      x.formulaGeneration = nextGeneration_++;
      registerFormula(r, c, x);
      formulas.push_back(keyOf(r, c));
    }
  recalculate(AreaList(sorted), formulas);
}

}  // namespace till::sheet
