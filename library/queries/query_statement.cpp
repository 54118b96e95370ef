/*
 * Turns the marked criteria cells of a query page into a select statement and the list of field
 * names it uses. buildQueryStatement scans each area of the criteria range row by row. A marked
 * all-records pair short-circuits to an unfiltered, ordered select; otherwise the collected marked
 * cells of listed columns go in order to a StatementBuilder. The builder writes the where clause
 * from the first cell it takes, adds one condition or order field from the next, then stops.
 * checkFields lets the caller test the names used against the source's columns.
 */
#include "library/queries/query_statement.h"

#include <algorithm>
#include <cctype>

#include "library/core/layout.h"
#include "library/core/sheets.h"
#include "library/queries/query_texts.h"
#include "platform/automation/dispatch.h"

namespace till::tillkit::queries {

namespace {

namespace page = ::till::layout;

enum class Kind { None, Numeric, Text, Date };

bool listed(const std::vector<long>& list, long column) {
  return std::find(list.begin(), list.end(), column) != list.end();
}

// The numeric list first, then the text list, then the date list.
Kind kindOf(const ColumnKinds& kinds, long column) {
  if (listed(kinds.numeric, column)) return Kind::Numeric;
  if (listed(kinds.text, column)) return Kind::Text;
  if (listed(kinds.date, column)) return Kind::Date;
  return Kind::None;
}

// Not equal to the empty string, as the sheet's <> "" test reads a cell.
bool filled(const Variant& v) { return !(v.isEmpty() || (v.isString() && v.string().empty())); }

// A fill reading that is not a number counts as unmarked; only the exact index kMarkedColorIndex
// marks a cell.
bool isMarked(sheet::Range cell) {
  const Variant fill = cell.interiorColorIndex();
  return fill.isNumber() && fill.toLong() == page::kMarkedColorIndex;
}

std::string cellName(sheet::Worksheet& ws, int row, int column) { return ws.cells(row, column).address(false, false); }

// A field name that is one word (letters, digits, "_", any non-ASCII
// character) reads the same bare and in brackets.
bool isOneWord(const std::string& name) {
  // An empty name is not one word, so bare() keeps it in brackets.
  if (name.empty()) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) || c == '_';
  });
}

// One marked cell with the values of its column.
struct Marked {
  // Row and column of the marked cell; the values below are read from the column's fixed rows
  // later, so the marked row only chooses which rule applies.
  int row, column;
  Variant first, second;  // rows 3 and 4
  std::string field;      // row 7
};

// text_ holds the select and where part and order_ the order clause, joined in result(); taken_ is
// set by the first cell a rule accepts, and the next accepted cell ends the pass.
class StatementBuilder {
 public:
  StatementBuilder(sheet::Worksheet& ws, const std::string& bm) : ws_(ws), from_("select * from " + bm) {}

  // Applies the rules of `kind` to one marked cell; true when the pass ends.
  bool add(const Marked& m, Kind kind) {
    switch (kind) {
      case Kind::Numeric: return addRange(m, false);
      case Kind::Date: return addRange(m, true);
      case Kind::Text: return addText(m);
      case Kind::None: return false;
    }
    return false;
  }

  // Moves fields_ out, so it is called once, after the last add.
  QueryStatement result() { return {text_ + order_, std::move(fields_)}; }

 private:
  // Numbers and dates share their tests; only the texts differ.
  bool addRange(const Marked& m, bool date) {
    const bool a = filled(m.first), b = filled(m.second);
    const std::string field = bracketed(m);
    const auto value = [&](const Variant& v, int row) {
      return date ? "#" + dateLiteral(v, row, m.column) + "#" : numberLiteral(v, row, m.column);
    };
    // A marked cell in row 3 with row 3 empty, or in row 4 with row 4 empty, asks for null fields;
    // both values filled take precedence and give Between.
    const bool asksNull = (m.row == page::kCriteriaFirstRow && !a) || (m.row == page::kCriteriaSecondRow && !b);
    if (!taken_) {
      taken_ = true;
      const std::string orderBy = " order by " + (date ? bare(m) : field);
      if (a && b) {
        text_ = from_ + " where (" + field + " Between " + value(m.first, page::kCriteriaFirstRow) + " and " +
                value(m.second, page::kCriteriaSecondRow) + ")";
        order_ = orderBy;
      } else if (asksNull) {
        text_ = from_ + " where ISNULL(" + field + ")";
      } else if (b) {
        const std::string bound = field + " <= " + value(m.second, page::kCriteriaSecondRow);
        text_ = from_ + " where " + (date ? bound : "(" + bound + ")");
        order_ = orderBy;
      } else if (a) {
        const std::string bound = field + " >= " + value(m.first, page::kCriteriaFirstRow);
        text_ = from_ + " where " + (date ? bound : "(" + bound + ")");
        order_ = orderBy;
      } else {
        // Neither value nor a null request: text_ stays empty and only the order clause is kept.
        order_ = orderBy;
      }
      return false;
    }
    if (a && b) {
      text_ += " and (" + field + " Between " + value(m.first, page::kCriteriaFirstRow) + " and " +
               value(m.second, page::kCriteriaSecondRow) + ")";
    } else if (asksNull) {
      // A second null test ends the pass without extending the order clause.
      text_ += " and (ISNULL(" + field + "))";
      return true;
    } else if (b) {
      text_ += " and (" + field + " <= " + value(m.second, page::kCriteriaSecondRow) + ")";
    } else if (a) {
      text_ += " and (" + field + " >= " + value(m.first, page::kCriteriaFirstRow) + ")";
    }
    // Example: a first cell [A] with both values gave order by [A]; a second numeric cell [B] with
    // only row 4 filled adds and ([B] <= value), and the order becomes order by [A], [B]. The
    // order grows even when the second cell added no condition.
    growOrder(field);
    return true;
  }

  // Only rows 3 (contains) and 4 (equals) count for text.
  bool addText(const Marked& m) {
    // A text cell marked outside rows 3 and 4 is passed over without being taken, so a later
    // marked cell can still be the first.
    if (m.row != page::kCriteriaFirstRow && m.row != page::kCriteriaSecondRow) return false;
    const bool contains = m.row == page::kCriteriaFirstRow;
    const Variant& v = contains ? m.first : m.second;
    const std::string field = bracketed(m);
    if (!taken_) {
      taken_ = true;
      if (!filled(v)) {
        // Two blanks after "where" in row 3, one in row 4, as the page has always written them.
        text_ = from_ + (contains ? " where  ISNULL(" : " where ISNULL(") + field + ")";
      } else {
        // Example: field Name with ab in row 3 gives where (Name like '%ab%') order by [Name]; in
        // row 4 it gives where (Name = 'ab').
        text_ = from_ + " where (" + bare(m) + (contains ? " like '%" + textLiteral(v) + "%')"
                                                         : " = '" + textLiteral(v) + "')");
        order_ = " order by " + field;
      }
      return false;
    }
    if (!filled(v)) {
      text_ += " and (ISNULL(" + field + "))";
      return true;
    }
    text_ += " and (" + field + (contains ? " like '%" + textLiteral(v) + "%')" : " = '" + textLiteral(v) + "')");
    growOrder(field);
    return true;
  }

  void growOrder(const std::string& field) { order_ += order_.empty() ? " order by " + field : ", " + field; }

  std::string bracketed(const Marked& m) {
    use(m);
    return "[" + m.field + "]";
  }
  // The rules that write a field bare; a name of more than one word keeps its brackets.
  std::string bare(const Marked& m) {
    use(m);
    return isOneWord(m.field) ? m.field : "[" + m.field + "]";
  }
  // Each field is recorded once, keyed by its row-7 title cell, so a column used twice is checked
  // once.
  void use(const Marked& m) {
    const std::string cell = cellName(ws_, page::kTitleRow, m.column);
    for (const auto& f : fields_)
      if (f.cell == cell) return;
    fields_.push_back({cell, m.field});
  }

  std::string numberLiteral(const Variant& v, int row, int column) {
    // Booleans and dates are numbers to Variant but are refused here; a text passes when
    // parseNumber reads it, and the error names the row-3 or row-4 cell.
    if (v.isNumber() && v.type() != VarType::Boolean && v.type() != VarType::Date) return Variant(v.toDouble()).toText();
    if (v.isString())
      if (auto n = parseNumber(v.string())) return Variant(*n).toText();
    throw CriteriaRefused(text::notANumber(cellName(ws_, row, column)));
  }

  std::string dateLiteral(const Variant& v, int row, int column) {
    // Only a Date value or a text that parseDate reads passes; value() wraps the result in #
    // signs.
    if (v.type() == VarType::Date) return v.toText();
    if (v.isString())
      if (auto d = parseDate(v.string())) return Variant(*d).toText();
    throw CriteriaRefused(text::notADate(cellName(ws_, row, column)));
  }

  // A text value inside quotes: its quotes doubled, so it stays one literal.
  static std::string textLiteral(const Variant& v) {
    std::string out;
    for (char c : v.toText()) {
      if (c == '\'') out += '\'';
      out += c;
    }
    return out;
  }

  sheet::Worksheet& ws_;
  std::string from_;
  std::string text_, order_;
  bool taken_ = false;
  std::vector<UsedField> fields_;
};

// Whether a marked cell of `area` asks for every record; the marked cells
// passed on the way are collected for the criteria pass.
bool asksForAll(sheet::Worksheet& ws, const sheet::Area& area, std::vector<Marked>& marked) {
  // The row > 1 and row < kMaxRows tests keep the neighbour lookups on the sheet; returning true
  // stops the scan before later marked cells are collected, and the caller then ignores them.
  const Variant all(page::query::kAllRecords), mark(page::query::kAllRecordsMark);
  for (int row = area.top; row <= area.bottom; ++row)
    for (int column = area.left; column <= area.right; ++column) {
      sheet::Range cell = ws.cells(row, column);
      if (!isMarked(cell)) continue;
      const Variant v = cell.value();
      if (equals(v, mark) && row > 1 && equals(ws.cells(row - 1, column).value(), all)) return true;
      if (equals(v, all) && row < sheet::kMaxRows && equals(ws.cells(row + 1, column).value(), mark)) return true;
      marked.push_back({row, column, {}, {}, {}});
    }
  return false;
}

}  // namespace

std::vector<long> columnList(const Variant& list) {
  // Only numeric, non-empty values count: failing array elements are dropped, a single such value
  // is a list of one, and anything else gives no columns.
  const Variant v = list.resolved();
  std::vector<long> columns;
  if (v.isArray()) {
    for (const Variant& element : v.array().cells())
      if (element.isNumeric() && !element.isEmpty()) columns.push_back(element.toLong());
  } else if (v.isNumeric() && !v.isEmpty()) {
    columns.push_back(v.toLong());
  }
  return columns;
}

QueryStatement buildQueryStatement(sheet::Worksheet& ws, const std::string& dz, const ColumnKinds& kinds,
                                   const std::string& bm, const std::string& Wbm) {
  const sheet::Range criteria = ws.range(dz);
  std::vector<Marked> marked;
  for (const sheet::Area& area : criteria.areas()) {
    if (asksForAll(ws, area, marked)) {
      // The summary sheet orders by kSummaryOrderField, every other page by kOrderField; no fields
      // are listed for checking.
      const char* key = Wbm == sheetname::kQuery ? page::query::kSummaryOrderField : page::query::kOrderField;
      return {"select * from " + bm + " order by " + key, {}};
    }
  }
  StatementBuilder builder(ws, bm);
  for (Marked& m : marked) {
    const Kind kind = kindOf(kinds, m.column);
    if (kind == Kind::None) continue;
    m.first = ws.cells(page::kCriteriaFirstRow, m.column).value();
    m.second = ws.cells(page::kCriteriaSecondRow, m.column).value();
    m.field = ws.cells(page::kTitleRow, m.column).value().toText();
    // add returns true on the second accepted cell, which ends the loop.
    if (builder.add(m, kind)) break;
  }
  return builder.result();
}

void checkFields(const std::vector<UsedField>& used, const std::vector<std::string>& columns, const std::string& bm) {
  for (const auto& field : used) {
    // The first used field with no namesEqual match among the columns throws, naming its title
    // cell and the source.
    const bool known = std::any_of(columns.begin(), columns.end(),
                                   [&](const std::string& column) { return namesEqual(column, field.name); });
    if (!known) throw CriteriaRefused(text::unknownField(field.cell, field.name, bm));
  }
}

}  // namespace till::tillkit::queries
