/*
 * Stores one worksheet's cells in chunked per-column arrays and keeps each column's last row with
 * content, so scans, aggregates, End and Find stop at the data rather than the sheet's edge.
 * Writes go through batch: putValue and putFormula change cells, mark them dirty and queue new
 * formulas, and the outermost batch's end runs recalculate. Recalculate gathers the dependents of
 * the changed areas from two indexes, single-cell precedents in a hash map and range precedents
 * per column, then evaluates them so that each formula follows what it reads. Dependency entries
 * carry their formula's generation, so an overwritten formula leaves stale entries that isLive
 * skips and later pruning drops. Cells hold style indexes into the style table, and a cell with
 * style 0 shows its column's style.
 */
#include "platform/spreadsheet/internal/sheet_data.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>
#include <unordered_set>

namespace till::sheet {
namespace {
// Returned by reference for out-of-sheet or unstored cells, so it needs static lifetime.
const CellValue kEmptyValue{};
const Cell kEmptyCell{};
}  // namespace

// Runs only when shrinking or when n exceeds the chunks held; chunks is n rounded up to whole
// chunks, e.g. n = 1500 needs 2 chunks and n = 0 needs none.
void CellColumn::resizeChunks(std::size_t n) {
  std::size_t chunks = (n + kChunkCells - 1) / kChunkCells;
  if (n < size_) {
    // The kept chunk's cells past n must read as bare when the column grows again.
    std::size_t keptEnd = std::min(size_, chunks * kChunkCells);
    for (std::size_t i = n; i < keptEnd; ++i) (*this)[i] = Cell{};
    chunks_.resize(chunks);
    used_.resize(chunks);
  } else {
    while (chunks_.size() < chunks) chunks_.push_back(std::make_unique<Cell[]>(kChunkCells));
    used_.resize(chunks, 0);
  }
  size_ = n;
}

// Every per-column vector is sized up front, so a column indexes straight at column-1.
SheetData::SheetData()
    : columns_(kMaxColumns), lastContentRow_(kMaxColumns, 0), rangeDependents_(kMaxColumns), columnStyle_(kMaxColumns, 0) {}

// Converts the dirty keys to cells in the set's own order and empties it; allDirty_ is left as it
// is.
std::vector<CellRef> SheetData::takeDirty() {
  std::vector<CellRef> out;
  out.reserve(dirty_.size());
  for (std::uint32_t key : dirty_) out.push_back(cellOf(key));
  dirty_.clear();
  return out;
}
SheetData::~SheetData() = default;

// ------------------------------------------------------------------ reading

const Cell* SheetData::cell(int row, int column) const {
  // No bounds check here: callers pass a 1-based row and an in-range column; a row past the
  // column's stored cells gives null.
  const auto& col = columns_[column - 1];
  if (row > int(col.size())) return nullptr;
  return &col[row - 1];
}

const CellValue& SheetData::valueAt(int row, int column) const {
  // Formulas may name any address, so this reader checks the sheet's bounds before looking.
  if (row < 1 || row > kMaxRows || column < 1 || column > kMaxColumns) return kEmptyValue;
  const Cell* c = cell(row, column);
  return c ? c->value : kEmptyValue;
}

int SheetData::lastUsedRow(int column) const { return lastContentRow_[column - 1]; }

void SheetData::forEachValueIn(int column, int top, int bottom,
                               const std::function<void(const CellValue&)>& visit) const {
  if (column < 1 || column > kMaxColumns) return;
  // Clamps the rows to [1, last content row], so a total over a whole column stops at its data; an
  // empty column gives first > last.
  const int first = std::max(top, 1), last = std::min(bottom, lastContentRow_[column - 1]);
  if (first > last) return;
  // Indexes are 0-based; blocks never written are skipped, and of the rest only non-empty values
  // reach visit.
  columns_[column - 1].forEachInUsedBlocks(std::size_t(first - 1), std::size_t(last - 1), [&](const Cell& cell) {
    if (!cell.value.isEmpty()) visit(cell.value);
  });
}

// Each entry starts at 0, so an empty sheet gives 0.
int SheetData::lastRow() const { return *std::max_element(lastContentRow_.begin(), lastContentRow_.end()); }

int SheetData::lastColumn() const {
  for (int c = kMaxColumns; c >= 1; --c)
    if (lastContentRow_[c - 1] > 0) return c;
  return 0;
}

const Style& SheetData::styleAt(int row, int column) const {
  const Cell* c = cell(row, column);
  // An unstored cell, or one with style 0, shows its column's style index.
  return styles_.at(c && c->style ? c->style : columnStyle_[column - 1]);
}

void SheetData::forEachCell(const std::function<void(int, int, const Cell&)>& visit) const {
  for (int c = 1; c <= kMaxColumns; ++c) {
    const auto& col = columns_[c - 1];
    // Column by column, top to bottom; bare cells are skipped.
    for (int r = 1; r <= int(col.size()); ++r)
      if (!col[r - 1].isBare()) visit(r, c, col[r - 1]);
  }
}

// ------------------------------------------------------------------ writing

Cell& SheetData::touch(int row, int column) {
  // Grows the column so the row exists and returns it through the writing accessor, which marks
  // its block; style-only writes use touchStyle instead.
  auto& col = columns_[column - 1];
  if (row > int(col.size())) col.resize(row);
  return col[row - 1];
}

std::uint32_t& SheetData::touchStyle(int row, int column) {
  auto& col = columns_[column - 1];
  if (row > int(col.size())) col.resize(row);
  return col.styleSlot(row - 1);
}

// With content at rows 3 and 10, clearing row 10 walks last down to 3; the walk then trims
// trailing bare cells so the column gives back its storage.
void SheetData::noteCleared(int column) {
  int& last = lastContentRow_[column - 1];
  const CellColumn& col = columns_[column - 1];  // read only: no block marks
  while (last > 0 && !col[last - 1].hasContent()) --last;
  // Give back memory of a column whose tail is bare.
  size_t keep = col.size();
  while (keep > 0 && col[keep - 1].isBare()) --keep;
  // Shrinking past a chunk boundary frees whole chunks.
  if (keep < col.size()) columns_[column - 1].resize(keep);
}

void SheetData::dropFormula(Cell& cell) {
  // Its dependency entries go stale with the generation; they are skipped and pruned later.
  cell.formula.reset();
  // Generation 0 matches no entry written by putFormula, whose generations start at 1.
  cell.formulaGeneration = 0;
}

// Writing empty into an absent or contentless cell does nothing: no touch, no dirty mark, no
// recalculation source.
void SheetData::putValue(int row, int column, CellValue value) {
  const Cell* existing = cell(row, column);
  if (value.isEmpty() && (!existing || !existing->hasContent())) return;
  Cell& c = touch(row, column);
  markDirty(row, column);
  dropFormula(c);
  // Taken before the move, which leaves value unspecified.
  bool empty = value.isEmpty();
  c.value = std::move(value);
  if (empty) noteCleared(column);
  else lastContentRow_[column - 1] = std::max(lastContentRow_[column - 1], row);
}

// A fresh generation makes this cell's older dependency entries stale; the cell's value stays as
// it was until the batch's end evaluates the queued key.
void SheetData::putFormula(int row, int column, std::shared_ptr<const Formula> formula) {
  Cell& c = touch(row, column);
  markDirty(row, column);
  c.formula = std::move(formula);
  c.formulaGeneration = nextGeneration_++;
  lastContentRow_[column - 1] = std::max(lastContentRow_[column - 1], row);
  registerFormula(row, column, c);
  pendingFormulas_.push_back(keyOf(row, column));
}

void SheetData::setValue(int row, int column, CellValue value) {
  // A one-cell batch: inside another batch the recalculation waits for the outermost one.
  batch([&] { putValue(row, column, std::move(value)); }, {Area::cell(row, column)});
}

void SheetData::setFormula(int row, int column, std::shared_ptr<const Formula> formula) {
  batch([&] { putFormula(row, column, std::move(formula)); }, {Area::cell(row, column)});
}

// Nested calls return false, so only the outermost batch ends with a recalculation.
bool SheetData::beginBatch() {
  const bool outer = !inBatch_;
  inBatch_ = true;
  return outer;
}

// The pending list is swapped out, so it starts empty for the next batch.
void SheetData::endBatch(std::span<const Area> changed) {
  inBatch_ = false;
  std::vector<std::uint32_t> written;
  written.swap(pendingFormulas_);
  recalculate(changed, written);
}

void SheetData::clearContents(const Area& area) {
  batch(
      [&] {
        for (int c = area.left; c <= area.right; ++c) {
          // Only rows up to each column's last content row are visited, so clearing whole columns
          // costs only the filled rows; styles are kept.
          int bottom = std::min(area.bottom, lastContentRow_[c - 1]);
          for (int r = area.top; r <= bottom; ++r) putValue(r, c, CellValue{});
        }
      },
      {area});
}

void SheetData::clearFormats(const Area& area) {
  // A cleared cell shows its column's style again (a whole-column clear drops that too).
  bool wholeColumns = area.top == 1 && area.bottom == kMaxRows;
  for (int c = area.left; c <= area.right; ++c) {
    if (wholeColumns) columnStyle_[c - 1] = 0;
    auto& col = columns_[c - 1];
    // Read through a const reference so skipped cells gain no block marks; styleSlot does not mark
    // either.
    const CellColumn& cells = col;  // read first: no block marks for cells left alone
    int bottom = std::min(area.bottom, int(col.size()));
    for (int r = area.top; r <= bottom; ++r) {
      if (cells[r - 1].style == 0) continue;
      col.styleSlot(r - 1) = 0;
      markDirty(r, c);
    }
    // Cells that lost their only style may leave a bare tail to trim.
    noteCleared(c);
  }
  // A column style changes every row's look, so the whole sheet is dirty rather than each row.
  if (wholeColumns) markAllDirty();
}

void SheetData::restyle(const Area& area, const std::function<void(Style&)>& change) {
  // Cells sharing a style share its rewrite: remember old index -> new index.
  std::unordered_map<std::uint32_t, std::uint32_t> rewritten;
  // 500 cells sharing style 7 run change once; the others read the map.
  auto rewrite = [&](std::uint32_t old) {
    auto it = rewritten.find(old);
    if (it == rewritten.end()) {
      Style style = styles_.at(old);
      change(style);
      it = rewritten.emplace(old, styles_.intern(style)).first;
    }
    return it->second;
  };
  bool wholeColumns = area.top == 1 && area.bottom == kMaxRows;
  for (int c = area.left; c <= area.right; ++c) {
    if (wholeColumns) {
      // The column's own style carries the change; cells with their own style change too.
      columnStyle_[c - 1] = rewrite(columnStyle_[c - 1]);
      auto& col = columns_[c - 1];
      const CellColumn& cells = col;
      for (std::size_t r = 0; r < col.size(); ++r)
        if (cells[r].style) col.styleSlot(r) = rewrite(cells[r].style);
      continue;
    }
    // Every row of the area is visited, unstored ones included, because a cell that showed the
    // column's style may need one of its own.
    for (int r = area.top; r <= area.bottom; ++r) {
      const Cell* existing = cell(r, c);
      const std::uint32_t own = existing ? existing->style : 0;
      const std::uint32_t shown = own ? own : columnStyle_[c - 1];
      const std::uint32_t now = rewrite(shown);
      // A cell whose look does not change may go on showing its column's
      // style; any other takes the new style as its own, the default included.
      if (now == own || (own == 0 && styles_.at(now) == styles_.at(shown))) continue;
      // Grows the column without marking content blocks.
      touchStyle(r, c) = now;
      markDirty(r, c);
    }
    noteCleared(c);
  }
  if (wholeColumns) markAllDirty();
}

void SheetData::setStyleIndex(int row, int column, std::uint32_t style) {
  // Stores the index as given and starts no recalculation.
  touchStyle(row, column) = style;
  markDirty(row, column);
}

// ------------------------------------------------------------------ dependencies

bool SheetData::isLive(const Dependent& d) const {
  // Live only while the cell still holds the formula written with that generation; cleared or
  // rewritten cells fail.
  CellRef at = cellOf(d.key);
  const Cell* c = cell(at.row, at.column);
  return c && c->formula && c->formulaGeneration == d.generation;
}

void SheetData::registerFormula(int row, int column, Cell& c) {
  // Reused across calls to keep its allocation; collectPrecedents appends the areas the formula
  // reads.
  std::vector<Area>& sources = precedentScratch_;
  sources.clear();
  collectPrecedents(*c.formula, {row, column}, sources);
  Dependent me{keyOf(row, column), c.formulaGeneration};
  for (const Area& a : sources) {
    // A one-cell precedent goes to the hash map; a larger area adds one row-span entry per column,
    // e.g. A1:C100 adds three entries for rows 1..100.
    if (a.count() == 1) {
      auto& list = cellDependents_[keyOf(a.top, a.left)];
      // Prune stale entries now and then so that rewriting formulas does not grow the list.
      if (list.size() >= 64 && (list.size() & (list.size() - 1)) == 0)
        list.erase(std::remove_if(list.begin(), list.end(), [&](const Dependent& d) { return !isLive(d); }), list.end());
      list.push_back(me);
    } else {
      for (int col = a.left; col <= a.right; ++col) rangeDependents_[col - 1].push_back({a.top, a.bottom, me});
    }
  }
}

// Appends live dependents' keys; one formula may appear more than once, which the recalculation's
// visit marks absorb.
void SheetData::directDependents(const Area& area, std::vector<std::uint32_t>& out) {
  // Past 4096 cells, e.g. a whole column, walking the index and testing containment is cheaper
  // than probing every cell.
  bool small = area.count() <= 4096;
  if (small) {
    for (int c = area.left; c <= area.right; ++c)
      for (int r = area.top; r <= area.bottom; ++r) {
        auto it = cellDependents_.find(keyOf(r, c));
        if (it == cellDependents_.end()) continue;
        for (const Dependent& d : it->second)
          if (isLive(d)) out.push_back(d.key);
      }
  } else {
    // A large area: walk the index instead of every cell of the area.
    for (auto& [key, list] : cellDependents_) {
      CellRef at = cellOf(key);
      if (!area.contains(at.row, at.column)) continue;
      for (const Dependent& d : list)
        if (isLive(d)) out.push_back(d.key);
    }
  }
  // Compacts each column's list in place, keeping live entries in order; an entry for rows 1..100
  // overlaps a change to rows 50..60.
  for (int c = area.left; c <= area.right; ++c) {
    auto& list = rangeDependents_[c - 1];
    size_t live = 0;
    for (size_t i = 0; i < list.size(); ++i) {
      if (!isLive(list[i].who)) continue;
      list[live++] = list[i];
      if (list[i].top <= area.bottom && list[i].bottom >= area.top) out.push_back(list[i].who.key);
    }
    list.resize(live);
  }
}

// Uses touch, so the cell's block is marked; an unchanged result leaves the cell clean.
void SheetData::evaluateCell(int row, int column) {
  Cell& c = touch(row, column);
  if (!c.formula) return;
  CellValue result = evaluate(*c.formula, {row, column}, *this);
  if (result == c.value) return;
  c.value = std::move(result);
  markDirty(row, column);
}

void SheetData::recalculate(std::span<const Area> changed, const std::vector<std::uint32_t>& extra) {
  // Order the formulas to evaluate so that each comes after what it reads:
  // an iterative depth-first walk along dependents, in reverse post-order.
  std::vector<std::uint32_t> roots = extra;
  // Roots are the formulas written in the batch plus the direct dependents of the changed areas.
  for (const Area& a : changed) directDependents(a, roots);
  if (roots.empty()) return;
  // A fresh pass number makes earlier visit marks stale without clearing them.
  const std::uint32_t pass = ++visitPass_;
  auto firstVisit = [&](std::uint32_t key) {
    CellRef at = cellOf(key);
    Cell& c = touch(at.row, at.column);
    if (c.visitMark == pass) return false;
    c.visitMark = pass;
    return true;
  };
  struct Frame {
    std::uint32_t key;
    size_t begin, next;  // this frame's dependents are edges[begin..] up to the next frame's begin
  };
  std::vector<std::uint32_t> postOrder, edges;
  std::vector<Frame> stack;
  // Appends the key's dependents to the shared edges stack and records where they start.
  auto push = [&](std::uint32_t key) {
    size_t begin = edges.size();
    CellRef at = cellOf(key);
    directDependents(Area::cell(at.row, at.column), edges);
    stack.push_back({key, begin, begin});
  };
  for (std::uint32_t root : roots) {
    if (!firstVisit(root)) continue;
    push(root);
    while (!stack.empty()) {
      size_t top = stack.size() - 1;
      size_t end = edges.size();
      // A finished frame cuts edges back to its begin, so the top frame's pending dependents
      // always run to edges' end.
      if (stack[top].next < end) {
        std::uint32_t k = edges[stack[top].next++];
        if (firstVisit(k)) push(k);
        // A pushed frame appended its edges after ours: ours end where its begin is.
        continue;
      }
      // A cell is recorded after all its dependents; visit marks stop cycles, whose order is then
      // arbitrary.
      postOrder.push_back(stack[top].key);
      edges.resize(stack[top].begin);
      stack.pop_back();
    }
  }
  // With B1 = A1 and C1 = B1, a change to A1 gives post-order C1, B1, evaluated in reverse: B1,
  // then C1.
  for (auto it = postOrder.rbegin(); it != postOrder.rend(); ++it) {
    CellRef at = cellOf(*it);
    evaluateCell(at.row, at.column);
  }
}

void SheetData::recalculateAll() {
  std::vector<std::uint32_t> all;
  // Every stored formula cell becomes a root, with no changed areas.
  for (int c = 1; c <= kMaxColumns; ++c) {
    const auto& col = columns_[c - 1];
    for (int r = 1; r <= int(col.size()); ++r)
      if (col[r - 1].formula) all.push_back(keyOf(r, c));
  }
  recalculate({}, all);
}

// ------------------------------------------------------------------ aggregates

long SheetData::countNumbers(std::span<const Area> areas) const {
  long n = 0;
  for (const Area& a : areas)
    for (int c = a.left; c <= a.right; ++c) {
      // Rows past the column's last content row hold nothing, so the scan stops there.
      int bottom = std::min(a.bottom, lastContentRow_[c - 1]);
      const auto& col = columns_[c - 1];
      for (int r = a.top; r <= bottom; ++r) n += col[r - 1].value.isNumeric();
    }
  return n;
}

long SheetData::countNonEmpty(std::span<const Area> areas) const {
  long n = 0;
  for (const Area& a : areas)
    for (int c = a.left; c <= a.right; ++c) {
      int bottom = std::min(a.bottom, lastContentRow_[c - 1]);
      const auto& col = columns_[c - 1];
      // hasContent counts a formula cell even when its value is empty.
      for (int r = a.top; r <= bottom; ++r) n += col[r - 1].hasContent();
    }
  return n;
}

double SheetData::maxNumber(std::span<const Area> areas) const {
  bool any = false;
  // Gives 0 when no cell is numeric; the first numeric sets best even if negative, so -5 and -2
  // give -2.
  double best = 0;
  for (const Area& a : areas)
    for (int c = a.left; c <= a.right; ++c) {
      int bottom = std::min(a.bottom, lastContentRow_[c - 1]);
      const auto& col = columns_[c - 1];
      for (int r = a.top; r <= bottom; ++r) {
        const CellValue& v = col[r - 1].value;
        if (v.isNumeric() && (!any || v.n > best)) { best = v.n; any = true; }
      }
    }
  return best;
}

// ------------------------------------------------------------------ End

CellRef SheetData::end(CellRef from, int direction) const {
  int dr = 0, dc = 0;
  switch (direction) {
    case xl::kUp: dr = -1; break;
    case xl::kDown: dr = 1; break;
    case xl::kToLeft: dc = -1; break;
    case xl::kToRight: dc = 1; break;
    // Any other direction throws std::invalid_argument.
    default: throw std::invalid_argument("direction");
  }
  auto filled = [&](int r, int c) {
    const Cell* x = cell(r, c);
    return x && x->hasContent();
  };
  auto inside = [](int r, int c) { return r >= 1 && r <= kMaxRows && c >= 1 && c <= kMaxColumns; };
  int r = from.row, c = from.column;
  // Already at the sheet's edge in that direction: stay.
  if (!inside(r + dr, c + dc)) return from;
  // Current and next cells both filled: run to the last filled cell of that run.
  if (filled(r, c) && filled(r + dr, c + dc)) {
    // Inside a run of filled cells: to its last cell.
    while (inside(r + dr, c + dc) && filled(r + dr, c + dc)) { r += dr; c += dc; }
    return {r, c};
  }
  // Otherwise to the next filled cell, or the sheet's edge.
  r += dr;
  c += dc;
  // Going down past the column's last content row, nothing filled lies below, so End jumps to
  // kMaxRows.
  if (dr == 1 && r > lastContentRow_[c - 1]) return {kMaxRows, c};
  // Going up from below the data jumps to the last content row; an empty column gives 0, which
  // ends at row 1.
  if (dr == -1 && r > lastContentRow_[c - 1]) r = lastContentRow_[c - 1];
  while (inside(r, c) && r >= 1 && !filled(r, c)) {
    // No filled cell before the edge: the edge cell itself.
    if (!inside(r + dr, c + dc)) return {r, c};
    r += dr;
    c += dc;
  }
  if (r < 1) return {1, c};
  return {r, c};
}

// ------------------------------------------------------------------ Find

namespace {

// Decodes one UTF-8 character starting at `i`; returns its length.
size_t utf8Length(std::string_view s, size_t i) {
  unsigned char ch = static_cast<unsigned char>(s[i]);
  // Lead bytes 0xxxxxxx, 110xxxxx, 1110xxxx and 11110xxx give 1 to 4 bytes; any other byte counts
  // as 1, and the length is clipped to what remains.
  size_t n = ch < 0x80 ? 1 : (ch >> 5) == 6 ? 2 : (ch >> 4) == 14 ? 3 : (ch >> 3) == 30 ? 4 : 1;
  return std::min(n, s.size() - i);
}

bool sameChar(std::string_view a, std::string_view b, bool matchCase) {
  if (a.size() != b.size()) return false;
  // Case folding applies only to single-byte characters; longer ones compare bytewise.
  if (a.size() == 1 && !matchCase)
    return std::tolower(static_cast<unsigned char>(a[0])) == std::tolower(static_cast<unsigned char>(b[0]));
  return a == b;
}

}  // namespace

bool wildcardMatch(std::string_view pattern, std::string_view text, bool matchCase) {
  // Iterative glob with one backtrack point for the last "*".
  size_t p = 0, t = 0, starP = std::string_view::npos, starT = 0;
  while (t < text.size()) {
    if (p < pattern.size()) {
      char pc = pattern[p];
      // A star first matches nothing; its pattern and text positions are kept for backtracking.
      if (pc == '*') { starP = ++p; starT = t; continue; }
      size_t tl = utf8Length(text, t);
      if (pc == '?') { p += 1; t += tl; continue; }
      size_t pp = p;
      // A tilde makes the next character literal; a trailing tilde is literal itself.
      if (pc == '~' && p + 1 < pattern.size()) ++pp;
      size_t pl = utf8Length(pattern, pp);
      if (sameChar(pattern.substr(pp, pl), text.substr(t, tl), matchCase)) { p = pp + pl; t += tl; continue; }
    }
    // On a mismatch the last star absorbs one more character: "a*c" against "abc" fails 'c'
    // against 'b', then retries from "c" and matches.
    if (starP == std::string_view::npos) return false;
    starT += utf8Length(text, starT);
    t = starT;
    p = starP;
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::optional<CellRef> SheetData::find(std::span<const Area> areas, const CellValue& what,
                                       std::optional<CellRef> after, const FindOptions& options) const {
  if (areas.empty()) return std::nullopt;
  std::string whatText = valueText(what);
  // An empty search text matches only empty cells, and any other text never matches them.
  bool matchesEmpty = whatText.empty();
  // Without wholeCell the text may sit anywhere: "ab" becomes "*ab*".
  std::string pattern = options.wholeCell ? whatText : "*" + whatText + "*";

  auto matches = [&](int r, int c) {
    const Cell* x = cell(r, c);
    if (!x || !x->hasContent()) return matchesEmpty;
    if (matchesEmpty) return false;
    // Formula text is searched first when asked; whole-cell numbers compare by value, the rest by
    // display text.
    if (options.lookInFormulas && x->formula) return wildcardMatch(pattern, formulaText(*x->formula, {r, c}), options.matchCase);
    if (options.wholeCell && what.isNumeric() && x->value.isNumeric()) return what.n == x->value.n;
    return wildcardMatch(pattern, valueText(x->value), options.matchCase);
  };

  // Cells past each area's last used row are empty: a search that cannot
  // match an empty cell leaves them out of the order altogether.
  struct Span {
    Area area;
    long long start, size;
  };
  std::vector<Span> spans;
  long long total = 0;
  for (const Area& a : areas) {
    Area eff = a;
    if (!matchesEmpty) {
      int last = 0;
      for (int c = a.left; c <= a.right; ++c) last = std::max(last, lastContentRow_[c - 1]);
      eff.bottom = std::min(a.bottom, last);
    }
    // A span trimmed above its top holds nothing.
    long long size = eff.bottom >= eff.top ? eff.count() : 0;
    spans.push_back({eff, total, size});
    total += size;
  }
  if (total == 0) return std::nullopt;

  // Maps an order index to a cell: in B2:D3, index 4 is C3 by rows (4/3 = 1, 4%3 = 1) and D2 by
  // columns (4%2 = 0, 4/2 = 2).
  auto cellAt = [&](long long index) {
    for (const Span& s : spans) {
      if (index >= s.start + s.size) continue;
      long long i = index - s.start;
      int width = s.area.columns(), height = s.area.rows();
      if (options.byColumns) return CellRef{s.area.top + int(i % height), s.area.left + int(i / height)};
      return CellRef{s.area.top + int(i / width), s.area.left + int(i % width)};
    }
    return CellRef{};
  };

  // The position of `after` in the order; a cell past the used rows sits at its span's end.
  CellRef start = after.value_or(areas.front().topLeft());
  long long position = -1;
  bool startInside = false;
  for (const Span& s : spans) {
    const Area& a = s.area;
    bool inOriginal = false;
    for (const Area& o : areas)
      if (o.contains(start.row, start.column)) inOriginal = true;
    // Start inside a searched span: its index in the order.
    if (s.size > 0 && a.contains(start.row, start.column)) {
      long long i = options.byColumns ? (long long)(start.column - a.left) * a.rows() + (start.row - a.top)
                                      : (long long)(start.row - a.top) * a.columns() + (start.column - a.left);
      position = s.start + i;
      startInside = true;
      break;
    }
    // Start below a span's used rows, in its columns: placed at the span's end, so the search
    // continues with the next span.
    if (inOriginal && start.column >= a.left && start.column <= a.right && start.row > a.bottom) {
      position = s.start + s.size;  // just past this span
      break;
    }
  }
  // Outside every area: forward testing begins at index 0, backward at total-1.
  if (position < 0) position = options.previous ? 0 : total;  // outside the range: search it all
  long long steps = startInside ? total : total;
  for (long long k = 1; k <= steps; ++k) {
    long long index;
    if (options.previous) index = ((position - k) % total + total) % total;
    else index = startInside ? (position + k) % total : (position + k - 1) % total;
    CellRef at = cellAt(index);
    if (matches(at.row, at.column)) return at;
  }
  // No cell in the whole order matched.
  return std::nullopt;
}

}  // namespace till::sheet
