// Translation of one Jet SQL statement into SQLite.
//
// Contract
//   translateJet(text) tokenizes a Jet statement, rewrites it into SQLite's
//   dialect and checks that the result is one statement of a kind the store
//   runs. It is pure text to text: the store is not consulted, so the same
//   Jet text always gives the same Translation (which is why translations can
//   be cached by their text).
//
//   Rewrites:
//   - [name] -> "name"; [t]![c] and t!c -> "t"."c";
//   - 'text' and "text" (Jet's two forms of text literal), numbers and
//     #date# literals become bound parameters (`params`, in order), so that
//     statements differing only in their values share one prepared shape.
//     Inside data definition (CREATE TABLE / VIEW / PROCEDURE ...) and in
//     ORDER BY / GROUP BY, where SQLite takes no parameters or gives a number
//     another meaning, they are written inline as SQLite literals instead;
//   - #date# literals in the forms users type (2026-12-13, 2026/12/13,
//     2026-12-13 8:05, 12/13/2026, 8:05 PM) become ISO text
//     'YYYY-MM-DD HH:MM:SS', the form dates are stored in;
//   - ISNULL(x) -> ((x) IS NULL) (ISNULL is a postfix operator in SQLite);
//     & -> ||; Mod -> %; True -> -1, False -> 0; DISTINCTROW -> DISTINCT;
//     DELETE * FROM t and DELETE t.* FROM t -> DELETE FROM t;
//   - a derived table without an alias, FROM (SELECT ... FROM t ...), gets the
//     alias of its single source table (t), so that the outer query may name
//     its columns as t.c, as Jet allows; with several sources, derived1, ...;
//   - strcomp(a, b, mode) stays a call: the store registers strcomp;
//   - [Excel 8.0;Database=file;HDR=YES].[sheet$B7:J12] becomes the temporary
//     table kImportTable, described by `external` for the caller to fill; the
//     form INSERT INTO t SELECT * FROM <that> sets `appendByName`: the caller
//     appends the rows matching the header's names to t's columns;
//   - data definition: CREATE TABLE with Jet types (COUNTER / AUTOINCREMENT,
//     TEXT(n), MEMO, LONG, INTEGER, SHORT, BYTE, SINGLE, DOUBLE, CURRENCY,
//     DATETIME, YESNO, ...), declared so that the column's kind can be read
//     back from its declared type (see columnKindOfDeclaredType); a text
//     field gets the rules of Jet's text (textFieldRules): it compares
//     without regard to case, and a sized one refuses longer text;
//     CREATE [UNIQUE] INDEX i ON t (...) (index names are per table in Jet:
//     stored as "t$i"); DROP INDEX i ON t; CREATE VIEW / CREATE PROCEDURE v AS
//     SELECT ... -> a view; DROP TABLE / VIEW / PROCEDURE; ALTER TABLE t ADD /
//     DROP [COLUMN].
//
//   Operators written side by side are kept apart: Jet has no comments, so
//   its x--y (x minus minus y) and a/*b never become SQLite comments; no
//   translation holds a comment opener outside a literal (commentOpenerAt).
//
//   Errors (as a value, with the provider number the caller reports): text
//   after the end of the statement ("Characters found after end of SQL
//   statement."), an unknown statement kind, an unterminated literal or name,
//   a date literal that is not a date, an unknown field type, constructs the
//   store does not run (TOP, parameters, TRANSFORM, \), parentheses nested
//   more than 100 levels deep ("Query is too complex"). Each message names
//   what is wrong. The rewrite takes time in proportion to the statement's
//   length, however it nests.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/ado/internal/jet_tokenizer.h"
#include "platform/ado/internal/sql_value.h"

namespace till::ado::jet {

enum class StatementKind {
  Select,
  Insert,
  Update,
  Delete,
  CreateTable,
  CreateIndex,
  CreateView,
  Drop,
  AlterTable,
};

// The name under which a statement sees a worksheet range it reads.
inline constexpr const char* kImportTable = "till_import";

// A worksheet range a statement reads: [Excel 8.0;Database=...;HDR=YES].[sheet$B7:J12].
struct ExternalRange {
  std::string database;   // the workbook file, "\" turned into "/"
  bool header = true;     // HDR=YES: the range's first row names the columns
  std::string sheet;      // "操作"
  std::string range;      // "B7:J12", empty for the whole sheet
};

// A SELECT over one table, whose rows can be written back through their rowid.
struct SingleSource {
  std::string table;          // as written, without brackets
  std::string alias;          // the name its columns are qualified with (the table's own when none)
  std::size_t selectListAt;   // offset in `sql` just after the top-level SELECT
  std::size_t fromAt;         // offset in `sql` of the top-level FROM
  std::size_t paramsInSelectList;  // parameters bound before FROM
};

struct Translation {
  StatementKind kind = StatementKind::Select;
  std::string sql;                 // SQLite text with ? for each parameter
  std::vector<SqlValue> params;
  std::optional<ExternalRange> external;
  bool appendByName = false;       // INSERT INTO target SELECT * FROM <external>
  std::string target;              // table of INSERT / UPDATE / DELETE, else empty
  std::optional<SingleSource> source;  // a SELECT from exactly one named source, no DISTINCT / GROUP / UNION
  std::vector<std::size_t> paramTokens;  // for each parameter, the index of the literal token it was read from
};

struct TranslateError {
  int number;
  std::string message;
};

using TranslateResult = std::variant<Translation, TranslateError>;

// The SQL dialect a translation is written in: SQLite's, or PostgreSQL's
// (temporary tables in pg_temp; data definition in the server's types:
// text as citext, the Jet type kept as each column's comment, a counter as
// a sequence of its own with a trigger that lets a given value through,
// several statements joined with "; ").
enum class Dialect { Sqlite, Postgres };

TranslateResult translateJet(std::string_view text, Dialect dialect = Dialect::Sqlite);
// The same for a statement already split by tokenizeJet.
TranslateResult translateTokens(std::vector<Token> tokens, Dialect dialect = Dialect::Sqlite);

// Where SQLite text holds "--" or "/*" outside its literals and quoted names
// (a comment would start there), or no value.
std::optional<std::size_t> commentOpenerAt(std::string_view sqliteText);

// The kind of value a column holds, read from its declared type.
enum class ColumnKind { Untyped, Boolean, Integer, Long, Single, Double, Date, Text };
ColumnKind columnKindOfDeclaredType(std::string_view declaredType);

// The days of a month (1 to 12) of the Gregorian calendar.
int daysInMonth(int year, int month);

// Text in the Jet dialect compares without regard to case (=, <, LIKE, IN,
// ORDER BY, GROUP BY, DISTINCT; strcomp(a, b, 0) stays exact), and a TEXT(n)
// field holds at most n characters. textFieldRules(field, size) is what a
// text column's definition carries for that: SQLite's NOCASE collation
// (which folds ASCII letters) and, with a size, a CHECK constraint named
// fieldSizeConstraintName(field), whose failure the store reports as Jet's
// "field is too small" error.
// textFieldRules is kTextCollationRule followed by fieldSizeRule.
inline constexpr const char* kFieldSizePrefix = "till_size:";
inline constexpr const char* kTextCollationRule = " COLLATE NOCASE";
std::string fieldSizeConstraintName(std::string_view field);
std::string fieldSizeRule(std::string_view field, std::optional<int> size);  // "" without a size
std::string textFieldRules(std::string_view field, std::optional<int> size);
// The n of a declared type "TEXT(n)", or no value.
std::optional<int> textSizeOfDeclaredType(std::string_view declaredType);

// A #date# literal's content as ISO text "YYYY-MM-DD HH:MM:SS", or no value.
std::optional<std::string> isoFromJetDate(std::string_view literal);

// 'text' with quotes doubled, and "name" likewise: SQLite's quoting.
std::string quoteSqlText(std::string_view text);
std::string quoteSqlName(std::string_view name);

}  // namespace till::ado::jet
