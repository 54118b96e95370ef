// The select statement of a query page, built from its marked criteria cells.
//
// Contract
//   buildQueryStatement(page, dz, kinds, bm, Wbm) reads the criteria area
//   `dz` of `page` (row 3 first values, row 4 second values, row 7 field
//   names; a cell counts when its fill has colour index 3) and returns the
//   Jet statement over `bm`:
//   - a marked "全部" with "*" directly below it, or a marked "*" with
//     "全部" directly above it, anywhere in the area (the first such cell in
//     the area's order, row by row): every record, ordered by 编码 on "汇总"
//     and by 序号 elsewhere; no field is named then;
//   - otherwise at most two conditions, from the first marked cell that
//     yields one and the next marked cell after it that yields one, by the
//     rule tables of each column kind (numeric, text, date), with the order
//     clause they grow. With no condition the text is empty or an order
//     clause only, which the store then refuses.
//   Values never change what the statement does: a text goes in as a
//   literal (its quotes doubled; "%" and "_" keep their meaning inside
//   "like"), a number must be a number (or a text holding one) and a date a
//   date (or a text holding one); anything else throws CriteriaRefused with
//   a message naming the cell, before any statement is run. A field name is
//   written as the rules write it, bare or in brackets; a bare name that is
//   not one word ("出价/元", "a b") goes in brackets, so that it still names
//   the field. `fields` lists every field name the statement uses, with its
//   row-7 cell, for the caller to check against the source's columns
//   (checkFields) before the statement runs.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/automation/variant.h"
#include "platform/spreadsheet/worksheet.h"

namespace till::tillkit::queries {

// The column numbers (1 = A) of each kind, as Qsql's arr, arr2 and arr3 give them.
struct ColumnKinds {
  std::vector<long> numeric, text, date;
};

// The column numbers held by an array argument (any bounds; a single number
// counts as a list of one; Empty as none).
std::vector<long> columnList(const Variant& list);

struct UsedField {
  std::string cell;  // its title cell in row 7, "E7"
  std::string name;
};

struct QueryStatement {
  std::string text;
  std::vector<UsedField> fields;
};

// Criteria that cannot be put into a statement; `what()` is the user's message.
class CriteriaRefused : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

QueryStatement buildQueryStatement(sheet::Worksheet& page, const std::string& dz, const ColumnKinds& kinds,
                                   const std::string& bm, const std::string& Wbm);

// Throws CriteriaRefused naming the first used field that is not among
// `columns` (compared as the store compares names, without regard to case).
void checkFields(const std::vector<UsedField>& used, const std::vector<std::string>& columns, const std::string& bm);

}  // namespace till::tillkit::queries
