/*
 * Range pairs a worksheet with a non-empty list of rectangular areas and implements the scriptable
 * reads and writes of contents, formats, borders, visibility, search, sort and recordset copying
 * on them. Content writes first pass the sheet's checkContentWrite, run inside SheetData::batch
 * over the affected areas, then report those areas through changed(). Format writes pass
 * checkFormatChange, restyle each area through SheetData, then call markDirty. Format reads go
 * through uniform, which yields one value only when every examined cell agrees and Null otherwise.
 * Search state lives in the application's search settings, so findNext and findPrevious reuse what
 * the last find stored there.
 */
#include "platform/spreadsheet/range.h"

#include <algorithm>

#include "platform/automation/automation_error.h"
#include "platform/spreadsheet/application.h"
#include "platform/spreadsheet/internal/number_format.h"
#include "platform/spreadsheet/internal/sheet_data.h"
#include "platform/spreadsheet/internal/value_bridge.h"
#include "platform/spreadsheet/workbook.h"
#include "platform/spreadsheet/worksheet.h"

namespace till::sheet {
namespace {

// Every Range failure raised here carries kSpreadsheetOperationFailed with "Range" as its source.
[[noreturn]] void fail(const std::string& what) {
  throw AutomationError(err::kSpreadsheetOperationFailed, "Range", what);
}

// Null when the sheet has no workbook. Callers that need application state, such as the search
// settings, must check for it.
Application* applicationOf(const Worksheet& sheet) {
  return sheet.workbook() ? sheet.workbook()->application() : nullptr;
}

// The start of a formula text for a message: a long one is cut, at a
// character's boundary, after kShownFormulaBytes.
constexpr std::size_t kShownFormulaBytes = 100;
std::string clippedFormula(const std::string& text) {
  if (text.size() <= kShownFormulaBytes) return text;
  // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut never splits a character. If a
  // two-byte character spans bytes 99 and 100, the text keeps 99 bytes.
  std::size_t end = kShownFormulaBytes;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;  // inside a UTF-8 character
  return text.substr(0, end) + "...";
}

// A text beginning with "=" is a formula for the cell at `host`.
std::shared_ptr<const Formula> formulaOf(const Variant& v, CellRef host) {
  // Non-strings, and texts not starting with "=", are plain values. A lone "=" is a value too. A
  // failed parse raises with the parser's message and the clipped text.
  if (!v.isString() || v.string().size() < 2 || v.string().front() != '=') return nullptr;
  std::string error;
  auto formula = parseFormula(v.string(), host, &error);
  if (!formula) fail("The formula contains an error (" + error + "): " + clippedFormula(v.string()));
  return formula;
}

// Writes one value into one cell: a formula text, or a value.
void putOne(SheetData& data, int row, int column, const Variant& v,
            const std::shared_ptr<const Formula>& sharedFormula = nullptr) {
  // A pre-parsed shared formula wins over `v`. Otherwise a "=" text is parsed for this very cell,
  // so its relative references resolve from here.
  if (sharedFormula) return data.putFormula(row, column, sharedFormula);
  if (auto formula = formulaOf(v, {row, column})) return data.putFormula(row, column, formula);
  data.putValue(row, column, toCellValue(v));
}

struct BorderTarget {
  Area area;
  BorderSlot slot;
};

// The cells and slots that Borders(index) of `a` stands for.
std::vector<BorderTarget> borderTargets(const Area& a, int index) {
  // Edge indexes select one side strip of the area. Inside lines set two slot sets so that
  // neighbouring cells agree: for A1:C1, inside vertical sets Right on A1:B1 and Left on B1:C1. A
  // single column or row has no inside line and gives no targets.
  switch (index) {
    case xl::kDiagonalDown: return {{a, kDiagDown}};
    case xl::kDiagonalUp: return {{a, kDiagUp}};
    case xl::kEdgeLeft: return {{{a.top, a.left, a.bottom, a.left}, kLeft}};
    case xl::kEdgeTop: return {{{a.top, a.left, a.top, a.right}, kTop}};
    case xl::kEdgeBottom: return {{{a.bottom, a.left, a.bottom, a.right}, kBottom}};
    case xl::kEdgeRight: return {{{a.top, a.right, a.bottom, a.right}, kRight}};
    case xl::kInsideVertical:
      if (a.left == a.right) return {};
      return {{{a.top, a.left, a.bottom, a.right - 1}, kRight}, {{a.top, a.left + 1, a.bottom, a.right}, kLeft}};
    case xl::kInsideHorizontal:
      if (a.top == a.bottom) return {};
      return {{{a.top, a.left, a.bottom - 1, a.right}, kBottom}, {{a.top + 1, a.left, a.bottom, a.right}, kTop}};
    default: throw AutomationError(err::kSubscriptOutOfRange, "Borders", "Subscript out of range");
  }
}

// One value when every cell of the areas agrees, Null otherwise.
template <typename Get>
Variant uniform(const SheetData& data, std::span<const Area> areas, Get get) {
  std::optional<Variant> first;
  for (const Area& a : areas) {
    // Past the last used rows every cell shows its column's style: one look per column suffices.
    for (int c = a.left; c <= a.right; ++c) {
      // Each column is scanned from a.top to one row past its stored rows, that row standing for
      // every row below, clamped to the area. With top 1, bottom 1000 and 5 stored rows, rows 1 to
      // 6 are read.
      const auto bottomUsed = std::min(a.bottom, std::max(a.top, data.storedRows(c) + 1));
      for (int r = a.top; r <= bottomUsed; ++r) {
        Variant v = get(r, c);
        // The first value seen is the reference, and the first difference returns Null at once. If
        // no cell is examined at all, the result is Null.
        if (!first) first = v;
        else if (!first->sameAs(v)) return Variant::null();
      }
    }
  }
  return first.value_or(Variant::null());
}

}  // namespace

Range::Range(std::shared_ptr<Worksheet> sheet, AreaList areas)
    : sheet_(std::move(sheet)), areas_(std::move(areas)) {
  // Every Range has at least one area; an empty list raises here.
  if (areas_.empty()) fail("A range needs at least one area");
}

// ------------------------------------------------------------------ contents

Variant Range::value() const {
  const Area& a = firstArea();
  const SheetData& data = sheet_->data();
  // A single cell gives a scalar. A larger first area gives a 1-based rows-by-columns grid, and
  // any other areas are ignored.
  if (a.count() == 1) return toVariant(data.valueAt(a.top, a.left));
  VariantArray array = VariantArray::grid(a.rows(), a.columns());
  for (int c = a.left; c <= a.right; ++c) {
    // Reading stops at each column's last used row. Empty and unread cells keep the element grid()
    // created.
    int bottom = std::min(a.bottom, data.lastUsedRow(c));
    for (int r = a.top; r <= bottom; ++r) {
      const CellValue& v = data.valueAt(r, c);
      if (!v.isEmpty()) array.at(r - a.top + 1, c - a.left + 1) = toVariant(v);
    }
  }
  return Variant(std::move(array));
}

void Range::setValue(const Variant& input) {
  // An object argument, such as another range, is replaced by its resolved value before writing.
  Variant value = input.isObject() ? input.resolved() : input;
  sheet_->checkContentWrite(areas_);
  SheetData& data = sheet_->data();
  data.batch(
      [&] {
        for (const Area& a : areas_) {
          // An array is laid out from each area's top-left using the array's own lower bounds; a
          // one-dimensional array fills each row across. Cells past the array get #N/A, so a 2x2
          // array into A1:C3 leaves C1:C3 and A3:B3 as #N/A. Each element goes through putOne, so
          // "=" texts become formulas parsed for their own cell.
          if (value.isArray()) {
            const VariantArray& array = value.array();
            bool twoD = array.dimensions() == 2;
            int rows = twoD ? array.rows() : 1;
            int cols = twoD ? array.cols() : int(array.size());
            for (int r = 0; r < a.rows(); ++r)
              for (int c = 0; c < a.columns(); ++c) {
                if (r < rows && c < cols) {
                  const Variant& element = twoD ? array.at(array.lowerBound(1) + r, array.lowerBound(2) + c)
                                                : array.at(array.lowerBound(1) + c);
                  putOne(data, a.top + r, a.left + c, element);
                } else {
                  data.putValue(a.top + r, a.left + c, CellValue::error(cellerr::kNA));
                }
              }
            continue;
          }
          // One parsed formula serves the whole block: its references are relative.
          auto shared = formulaOf(value, a.topLeft());
          // A plain value is converted once and the same CellValue is written to every cell of the
          // area.
          CellValue plain = shared ? CellValue{} : toCellValue(value);
          for (int c = a.left; c <= a.right; ++c)
            for (int r = a.top; r <= a.bottom; ++r) {
              if (shared) data.putFormula(r, c, shared);
              else data.putValue(r, c, plain);
            }
        }
      },
      areas_);
  sheet_->changed(areas_);
}

Variant Range::formula() const {
  const Area& a = firstArea();
  const SheetData& data = sheet_->data();
  // Missing or empty cells read as "". Formulas read as their text written for this cell, dates
  // through the General display format, and other values through valueText.
  auto one = [&](int r, int c) -> Variant {
    const Cell* cell = data.cell(r, c);
    if (!cell || !cell->hasContent()) return Variant(std::string());
    if (cell->formula) return Variant(formulaText(*cell->formula, {r, c}));
    if (cell->value.kind == ValueKind::Date) return Variant(displayValue(cell->value, "General").text);
    return Variant(valueText(cell->value));
  };
  // Unlike value(), a multi-cell read visits every cell of the first area, with no cutoff at the
  // last used row.
  if (a.count() == 1) return one(a.top, a.left);
  VariantArray array = VariantArray::grid(a.rows(), a.columns());
  for (int r = a.top; r <= a.bottom; ++r)
    for (int c = a.left; c <= a.right; ++c) array.at(r - a.top + 1, c - a.left + 1) = one(r, c);
  return Variant(std::move(array));
}

void Range::setFormula(const Variant& formula) { setValue(formula); }

std::string Range::text() const {
  const SheetData& data = sheet_->data();
  // Shows the cell at row(), column() as displayed, formatted with that cell's own number format.
  return displayValue(data.valueAt(row(), column()), data.styleAt(row(), column()).numberFormat).text;
}

bool Range::hasFormula() const {
  const Cell* cell = sheet_->data().cell(row(), column());
  return cell && cell->formula;
}

void Range::clearContents() {
  sheet_->checkContentWrite(areas_);
  SheetData& data = sheet_->data();
  // Contents are cleared inside one batch over every area, and changed() then reports them.
  data.batch([&] { for (const Area& a : areas_) data.clearContents(a); }, areas_);
  sheet_->changed(areas_);
}

void Range::clear() {
  sheet_->checkContentWrite(areas_);
  // Both permission checks run before anything changes, so a refusal leaves contents, formats and
  // comments as they were.
  sheet_->checkFormatChange();
  SheetData& data = sheet_->data();
  data.batch([&] { for (const Area& a : areas_) data.clearContents(a); }, areas_);
  for (const Area& a : areas_) data.clearFormats(a);
  clearComments();
  sheet_->changed(areas_);
}

void Range::clearComments() {
  // Removes each comment whose (row, column) key lies in any area. erase returns the following
  // iterator, so the walk continues past a removed entry.
  for (auto it = sheet_->comments_.begin(); it != sheet_->comments_.end();) {
    bool inside = std::any_of(areas_.begin(), areas_.end(),
                              [&](const Area& a) { return a.contains(it->first.first, it->first.second); });
    it = inside ? sheet_->comments_.erase(it) : std::next(it);
  }
  sheet_->markDirty();
}

std::string Range::comment() const {
  // A cell without a comment reads as an empty string.
  auto it = sheet_->comments_.find({row(), column()});
  return it == sheet_->comments_.end() ? "" : it->second;
}

void Range::setComment(const std::string& text) {
  // Stores the text under the single cell at row(), column(); an empty text is stored, not
  // removed.
  sheet_->comments_[{row(), column()}] = text;
  sheet_->markDirty();
}

// ------------------------------------------------------------------ position

std::string Range::address(bool rowAbsolute, bool columnAbsolute) const {
  return formatAreas(areas_, rowAbsolute, columnAbsolute);
}

long Range::count() const {
  long n = 0;
  // Areas are summed one by one, so cells shared by overlapping areas count once per area.
  for (const Area& a : areas_) n += long(a.count());
  return n;
}

Range Range::item(int index) const {
  if (index < 1) throw AutomationError(err::kSubscriptOutOfRange, "Range", "Subscript out of range");
  int width = firstArea().columns();
  // Counts row-major across the first area's width and continues into the rows below. With width
  // 3, index 5 gives row 2, column 2.
  return item((index - 1) / width + 1, (index - 1) % width + 1);
}

Range Range::item(int rowIndex, int columnIndex) const {
  // The indexes are 1-based from row(), column(), so (1,1) is that cell itself. Zero or negative
  // indexes step up or left, but the result must stay on the sheet.
  int r = row() + rowIndex - 1, c = column() + columnIndex - 1;
  if (r < 1 || r > kMaxRows || c < 1 || c > kMaxColumns) fail("Application-defined or object-defined error");
  return Range(sheet_, {Area::cell(r, c)});
}

Range Range::offset(int rows, int columns) const {
  std::vector<Area> moved;
  // Every area moves by the same amount, and any area leaving the sheet fails the whole offset.
  for (Area a : areas_) {
    a.top += rows;
    a.bottom += rows;
    a.left += columns;
    a.right += columns;
    if (a.top < 1 || a.bottom > kMaxRows || a.left < 1 || a.right > kMaxColumns)
      fail("Application-defined or object-defined error");
    moved.push_back(a);
  }
  return Range(sheet_, moved);
}

Range Range::end(int direction) const {
  if (direction != xl::kUp && direction != xl::kDown && direction != xl::kToLeft && direction != xl::kToRight)
    fail("End needs xlUp, xlDown, xlToLeft or xlToRight");
  CellRef from{row(), column()};
  CellRef to = sheet_->data().end(from, direction);
  // Going up, callers take the result as "the last filled cell above": with
  // nothing filled above, that is the cell itself, not the empty top row.
  if (direction == xl::kUp && to.row == 1 && to.row != from.row) {
    const Cell* top = sheet_->data().cell(to.row, to.column);
    if (!top || !top->hasContent()) to = from;
  }
  return Range(sheet_, {Area::cell(to.row, to.column)});
}

Range Range::entireRow() const {
  std::vector<Area> rows;
  // Each area becomes its own full-width band of rows; areas are not merged.
  for (const Area& a : areas_) rows.push_back({a.top, 1, a.bottom, kMaxColumns});
  return Range(sheet_, rows);
}

Range Range::entireColumn() const {
  std::vector<Area> columns;
  for (const Area& a : areas_) columns.push_back({1, a.left, kMaxRows, a.right});
  return Range(sheet_, columns);
}

bool Range::hidden() const {
  for (const Area& a : areas_) {
    // Only whole rows or whole columns have a Hidden state, and a whole-sheet area counts as rows.
    // The result is true only when every row or column of every area is hidden. hiddenRows_ and
    // hiddenColumns_ are 0-based, hence r - 1.
    bool rows = a.left == 1 && a.right == kMaxColumns;
    bool columns = a.top == 1 && a.bottom == kMaxRows;
    if (!rows && !columns) fail("Unable to get the Hidden property of the Range class");
    if (rows) {
      for (int r = a.top; r <= a.bottom; ++r)
        if (!sheet_->hiddenRows_[r - 1]) return false;
    } else {
      for (int c = a.left; c <= a.right; ++c)
        if (!sheet_->hiddenColumns_[c - 1]) return false;
    }
  }
  return true;
}

void Range::setHidden(bool hidden) {
  sheet_->checkFormatChange();
  for (const Area& a : areas_) {
    // Uses the same whole-row or whole-column rule as hidden(). Areas are applied in order, each
    // before the next is checked.
    bool rows = a.left == 1 && a.right == kMaxColumns;
    bool columns = a.top == 1 && a.bottom == kMaxRows;
    if (!rows && !columns) fail("Unable to set the Hidden property of the Range class");
    if (rows)
      for (int r = a.top; r <= a.bottom; ++r) sheet_->hiddenRows_[r - 1] = hidden;
    else
      for (int c = a.left; c <= a.right; ++c) sheet_->hiddenColumns_[c - 1] = hidden;
  }
  sheet_->markDirty();
}

// ------------------------------------------------------------------ formats

namespace {
void restyleAll(Worksheet& sheet, std::span<const Area> areas, const std::function<void(Style&)>& change) {
  for (const Area& a : areas) sheet.data().restyle(a, change);
}
}  // namespace

// Reads only the style of the cell at row(), column().
bool Range::locked() const { return sheet_->data().styleAt(row(), column()).locked; }

void Range::setLocked(bool locked) {
  sheet_->checkFormatChange();
  restyleAll(*sheet_, areas_, [&](Style& s) { s.locked = locked; });
  sheet_->markDirty();
}

Variant Range::interiorColorIndex() const {
  const SheetData& data = sheet_->data();
  return uniform(data, areas_, [&](int r, int c) {
    std::int32_t rgb = data.styleAt(r, c).fillRgb;
    // A negative fillRgb means no fill and reads as xlNone. Any other colour reads as its nearest
    // palette index.
    return Variant(std::int32_t(rgb < 0 ? xl::kNone : nearestPaletteIndex(rgb)));
  });
}

void Range::setInteriorColorIndex(int index) {
  sheet_->checkFormatChange();
  std::int32_t rgb;
  // None, Automatic and 0 clear the fill to -1. Indexes 1 to 56 take their palette colour, and
  // anything else raises.
  if (index == xl::kNone || index == xl::kAutomatic || index == 0) rgb = -1;
  else if (index >= 1 && index <= 56) rgb = paletteColor(index);
  else fail("Unable to set the ColorIndex property of the Interior class");
  restyleAll(*sheet_, areas_, [&](Style& s) { s.fillRgb = rgb; });
  sheet_->markDirty();
}

Variant Range::interiorColor() const {
  const SheetData& data = sheet_->data();
  return uniform(data, areas_, [&](int r, int c) {
    std::int32_t rgb = data.styleAt(r, c).fillRgb;
    // A cell with no fill reads as white.
    return Variant(double(rgb < 0 ? xl::kWhiteRgb : rgb));
  });
}

void Range::setInteriorColor(std::int32_t rgb) {
  sheet_->checkFormatChange();
  // Only 0 to 0xFFFFFF is accepted, so "no fill" (-1) can only be set through the colour index.
  if (rgb < 0 || rgb > 0xFFFFFF) fail("Unable to set the Color property of the Interior class");
  restyleAll(*sheet_, areas_, [&](Style& s) { s.fillRgb = rgb; });
  sheet_->markDirty();
}

namespace {
template <typename Field>
Variant readBorder(const Worksheet& sheet, std::span<const Area> areas, int index, Field field) {
  const SheetData& data = sheet.data();
  std::optional<Variant> first;
  // Each target strip is read through uniform. A mixed strip, or two strips that disagree, gives
  // Null. An index with no targets, such as an inside line of a single-column area, gives xlNone.
  for (const Area& a : areas)
    for (const BorderTarget& t : borderTargets(a, index)) {
      Variant v = uniform(data, AreaList(t.area), [&](int r, int c) {
        return Variant(std::int32_t(field(data.styleAt(r, c).borders[t.slot])));
      });
      if (v.isNull()) return v;
      if (!first) first = v;
      else if (!first->sameAs(v)) return Variant::null();
    }
  return first.value_or(Variant(std::int32_t(xl::kNone)));
}

void writeBorder(Worksheet& sheet, std::span<const Area> areas, int index,
                 const std::function<void(BorderLine&)>& change) {
  // Each strip gets only its own slot changed, so an inside line updates both facing sides.
  for (const Area& a : areas)
    for (const BorderTarget& t : borderTargets(a, index))
      sheet.data().restyle(t.area, [&](Style& s) { change(s.borders[t.slot]); });
}
}  // namespace

Variant Range::borderLineStyle(int index) const {
  return readBorder(*sheet_, areas_, index, [](const BorderLine& b) { return b.lineStyle; });
}
void Range::setBorderLineStyle(int index, int lineStyle) {
  sheet_->checkFormatChange();
  writeBorder(*sheet_, areas_, index, [&](BorderLine& b) { b.lineStyle = std::int16_t(lineStyle); });
  sheet_->markDirty();
}
Variant Range::borderWeight(int index) const {
  return readBorder(*sheet_, areas_, index, [](const BorderLine& b) { return b.weight; });
}
void Range::setBorderWeight(int index, int weight) {
  sheet_->checkFormatChange();
  // Giving a weight to an absent line draws it, as the screen does.
  writeBorder(*sheet_, areas_, index, [&](BorderLine& b) {
    b.weight = std::int16_t(weight);
    if (b.lineStyle == xl::kNone) b.lineStyle = xl::kContinuous;
  });
  sheet_->markDirty();
}
Variant Range::borderColorIndex(int index) const {
  return readBorder(*sheet_, areas_, index, [](const BorderLine& b) { return b.colorIndex; });
}
void Range::setBorderColorIndex(int index, int colorIndex) {
  sheet_->checkFormatChange();
  writeBorder(*sheet_, areas_, index, [&](BorderLine& b) {
    b.colorIndex = std::int16_t(colorIndex);
    // As with weight, giving a colour to an absent line draws it continuous.
    if (b.lineStyle == xl::kNone) b.lineStyle = xl::kContinuous;
  });
  sheet_->markDirty();
}

Variant Range::numberFormat() const {
  const SheetData& data = sheet_->data();
  return uniform(data, areas_, [&](int r, int c) { return Variant(data.styleAt(r, c).numberFormat); });
}

void Range::setNumberFormat(const std::string& format) {
  sheet_->checkFormatChange();
  // Stores the canonical form of the format, so equal formats written differently compare equal in
  // uniform reads.
  std::string canonical = canonicalFormat(format);
  restyleAll(*sheet_, areas_, [&](Style& s) { s.numberFormat = canonical; });
  sheet_->markDirty();
}

Variant Range::numberFormatLocal() const {
  Variant v = numberFormat();
  // A Null result, meaning mixed formats, is returned unconverted.
  return v.isNull() ? v : Variant(localFormat(v.string()));
}

void Range::setNumberFormatLocal(const std::string& format) { setNumberFormat(canonicalFormat(format)); }

// ------------------------------------------------------------------ selection, search, sort

void Range::select() const {
  // The selection becomes all the areas, and the active cell becomes the first area's top-left
  // cell.
  sheet_->selection_.assign(areas_.begin(), areas_.end());
  sheet_->activeCell_ = firstArea().topLeft();
}

namespace {

CellValue searchValue(const Variant& what) {
  // An array raises a type mismatch. Null, Empty and "" search for an empty cell. Any other string
  // is searched as text, so "12" does not match the number 12.
  if (what.isArray()) raiseError(err::kTypeMismatch, "Range.Find");
  if (what.isNull() || what.isEmpty()) return {};
  if (what.isString()) return what.string().empty() ? CellValue{} : CellValue::text(what.string());
  return toCellValue(what);
}

FindOptions optionsFrom(const SearchSettings& s, bool previous) {
  FindOptions o;
  // Every lookIn other than xlFormulas, xlComments included, leaves lookInFormulas false.
  o.lookInFormulas = s.lookIn == xl::kFormulas;
  o.wholeCell = s.lookAt == xl::kWhole;
  o.byColumns = s.searchOrder == xl::kByColumns;
  o.matchCase = s.matchCase;
  o.previous = previous;
  return o;
}

std::optional<Range> searchFrom(const Range& range, const SearchSettings& settings, std::optional<CellRef> after,
                                bool previous) {
  auto hit = range.worksheet().data().find(range.areas(), searchValue(settings.what), after,
                                           optionsFrom(settings, previous));
  if (!hit) return std::nullopt;
  return Range(range.sheetPtr(), {Area::cell(hit->row, hit->column)});
}

SearchSettings& settingsOf(const Worksheet& sheet) {
  Application* app = applicationOf(sheet);
  if (!app) fail("The workbook of this sheet is closed");
  return app->search();
}

}  // namespace

std::optional<Range> Range::find(const FindArgs& args) const {
  // The settings are application-wide. lookIn, lookAt and searchOrder change only when given,
  // while matchCase falls back to false and what is always replaced. findNext and findPrevious
  // then reuse these settings.
  SearchSettings& s = settingsOf(*sheet_);
  if (args.lookIn) {
    if (*args.lookIn != xl::kValues && *args.lookIn != xl::kFormulas && *args.lookIn != -4144 /*xlComments*/)
      fail("Unable to get the Find property of the Range class");
    s.lookIn = *args.lookIn;
  }
  if (args.lookAt) s.lookAt = *args.lookAt;
  if (args.searchOrder) s.searchOrder = *args.searchOrder;
  s.matchCase = args.matchCase.value_or(false);
  s.what = args.what;
  // The settings are already updated when this raises.
  searchValue(args.what);  // 13 for an array, before anything else
  return searchFrom(*this, s, args.after, args.searchDirection == xl::kPrevious);
}

std::optional<Range> Range::findNext(std::optional<CellRef> after) const {
  return searchFrom(*this, settingsOf(*sheet_), after, false);
}

std::optional<Range> Range::findPrevious(std::optional<CellRef> after) const {
  return searchFrom(*this, settingsOf(*sheet_), after, true);
}

void Range::sort(const SortArgs& args) {
  const Area& block = firstArea();
  sheet_->checkContentWrite(block);
  SortOptions options;
  options.leftToRight = args.orientation == xl::kLeftToRight;
  options.matchCase = args.matchCase;
  options.stroke = args.sortMethod == xl::kStroke;
  auto addKey = [&](const std::optional<CellRef>& key, int order) {
    if (!key) return;
    // The key is stored as a row number for left-to-right sorts and as a column number otherwise.
    // Keys are kept in order 1 to 3, and absent keys are skipped.
    options.keys.push_back({options.leftToRight ? key->row : key->column, order == xl::kDescending});
  };
  addKey(args.key1, args.order1);
  addKey(args.key2, args.order2);
  addKey(args.key3, args.order3);
  if (options.keys.empty()) fail("The sort reference is not valid. Make sure that it's within the data you want to sort");
  SheetData& data = sheet_->data();
  if (args.header == xl::kYes) {
    options.header = true;
  } else if (args.header == xl::kGuess) {
    // A text title over a first line that is not text reads as a header.
    int line = options.leftToRight ? block.left : block.top;
    int key = options.keys.front().index;
    const CellValue& first = options.leftToRight ? data.valueAt(key, line) : data.valueAt(line, key);
    const CellValue& second = options.leftToRight ? data.valueAt(key, line + 1) : data.valueAt(line + 1, key);
    options.header = first.kind == ValueKind::Text && second.kind != ValueKind::Text && !second.isEmpty();
  }
  // An invalid_argument from SheetData::sort is reported as the sort reference error.
  try {
    data.sort(block, options);
  } catch (const std::invalid_argument&) {
    fail("The sort reference is not valid. Make sure that it's within the data you want to sort");
  }
  sheet_->changed(AreaList(block));
}

namespace {

// The application's progress service hears how far a copy of many rows has
// come, when the source knows how many it holds.
class CopyProgress {
 public:
  // The total is the source's row count, capped by a positive maxRows and by the rows left on the
  // sheet. A total of kProgressStep or less, any negative count included, turns reporting off.
  CopyProgress(Workbook* book, RecordSource& source, long maxRows, long room) {
    Application* app = book ? book->application() : nullptr;
    service_ = app ? app->progressService() : nullptr;
    if (!service_) return;
    total_ = source.rowCount();
    if (maxRows > 0 && total_ > maxRows) total_ = maxRows;
    total_ = std::min(total_, room);
    if (total_ <= kProgressStep) service_ = nullptr;  // short work needs no progress
  }
  void rowsDone(long done) {
    // Reports every kProgressStep rows, but not on the final row; finished() reports the end once.
    if (service_ && done % kProgressStep == 0 && done < total_) service_->progress(done, total_);
  }
  void finished(long done) {
    if (service_ && done > 0) service_->progress(std::min(done, total_), std::min(done, total_));
  }

 private:
  ProgressService* service_ = nullptr;
  long total_ = -1;
};

}  // namespace

long Range::copyFromRecordset(RecordSource& source, long maxRows, int maxColumns) {
  int fields = source.fieldCount();
  // Fields are capped by a positive maxColumns and by the columns left on the sheet. Ten fields
  // starting at column kMaxColumns - 2 give 3 columns.
  int columns = maxColumns > 0 ? std::min(fields, maxColumns) : fields;
  columns = std::min(columns, kMaxColumns - column() + 1);
  long written = 0;
  SheetData& data = sheet_->data();
  int top = row(), left = column();
  // Announces only the rows actually written, so a failure mid-copy still reports the partial
  // block before rethrowing.
  auto flush = [&] {
    if (written == 0 || columns == 0) return;
    sheet_->changed(AreaList(Area{top, left, top + int(written) - 1, left + columns - 1}));
  };
  std::vector<Variant> values;
  CopyProgress progress(sheet_->workbook(), source, maxRows, kMaxRows - top + 1);
  try {
    data.batch(
        [&] {
          // Stops at the end of the source, at a positive maxRows, or at the sheet's last row.
          // Each row is checked before it is written, so a refused row leaves the rows above it in
          // place.
          while (!source.atEnd() && (maxRows <= 0 || written < maxRows) && top + written <= kMaxRows) {
            int r = top + int(written);
            if (columns > 0) sheet_->checkContentWrite(Area{r, left, r, left + columns - 1});
            // takeRow is called even with zero columns, which still moves the source on by one
            // row.
            source.takeRow(values, std::max(columns, 0));
            for (int f = 0; f < columns; ++f) data.putValue(r, left + f, toCellValue(values[std::size_t(f)]));
            progress.rowsDone(++written);
          }
          progress.finished(written);
        },
        AreaList(Area{top, left, kMaxRows, std::max(left, left + columns - 1)}));
  } catch (...) {
    flush();
    throw;
  }
  flush();
  return written;
}

}  // namespace till::sheet
