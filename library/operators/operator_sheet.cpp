// The operator sheet 操作: CZsheet_Change (numbering, code check, emptied
// rows), cz_ACCESS (saving new operators) and CZxgsj (writing amendments back).
#include <cstdint>
#include <vector>

#include "library/core/layout.h"
#include "library/core/sheets.h"
#include "library/core/store_schema.h"
#include "library/members/entry_sheet.h"
#include "library/operators/operator_store.h"
#include "library/sales/sales_numbers.h"
#include "platform/ado/native.h"
#include "platform/ado/recordset.h"
#include "platform/security/password.h"

namespace till::tillkit {

namespace {

namespace sheetLayout = ::till::layout::operators;
using namespace operators;

// Columns of 操作, 1-based; B to J stand for fields 1 to 9 of 操作员.
namespace col {
constexpr int kSerial = 1;    // A
constexpr int kCode = 2;      // B
constexpr int kPassword = 3;  // C
constexpr int kFirstFlag = 4; // D
constexpr int kNewFlag = 8;   // H: set for a new operator
constexpr int kDate = 9;      // I
constexpr int kNote = 10;     // J
constexpr int kLastHandled = 4;
}  // namespace col

constexpr const char* kCodeInUse = "此代码已存在，请选择另一代码输入。";
constexpr const char* kImportPrefix = "INSERT INTO [操作员] SELECT * FROM [Excel 8.0;Database=";
constexpr const char* kImportSheet = ";HDR=YES].[操作$";
constexpr const char* kImportEnd = "];";
constexpr int kLastHeaderRow = layout::kTitleRow;

bool amending(sheet::Worksheet& ws) {
  return ws.control(sheetLayout::kSaveButton).caption == layout::kCaptionSaveAmendments;
}

// The statement that appends the sheet's rows 8 to `endline` (B to J, row 7
// the header) from the saved workbook.
std::string importStatement(sheet::Worksheet& ws, const std::string& Pth, std::int32_t endline) {
  const sheet::Range block = ws.range(ws.cells(kLastHeaderRow, col::kCode), ws.cells(endline, col::kNote));
  return std::string(kImportPrefix) + Pth + "\\" + kWorkbookFileName + kImportSheet + block.address(false, false) +
         kImportEnd;
}

// The same rows appended by the header's names from the sheet itself, the
// typed passwords hashed here: a store on a server takes no clear password
// (store_schema.h), so the rows cannot go through the workbook's import.
void appendHashedRows(sheet::Worksheet& ws, const std::shared_ptr<ado::Connection>& connection, std::int32_t endline) {
  auto added = entry::openRecords("SELECT * FROM 操作员", connection);
  for (std::int32_t row = kLastHeaderRow + 1; row <= endline; ++row) {
    added->addNew();
    for (int c = col::kCode; c <= col::kNote; ++c) {
      Variant typed = ws.cells(row, c).value();
      if (sales::isBlank(typed)) continue;
      if (c == col::kPassword) typed = Variant(security::hashPassword(typed.toText()));
      added->setValue(ws.cells(kLastHeaderRow, c).value().toText(), typed);
    }
    added->update();
  }
  added->close();
}

void rewriteOperator(sheet::Worksheet& ws, sheet::Application& app, ado::Recordset& op, int row) {
  for (int position = field::kCode; position <= field::kLastSheetField; ++position) {
    const Variant typed = ws.cells(row, col::kCode + position - field::kCode).value();
    if (position == field::kPassword) {
      // A loaded operator shows no password: an empty cell keeps the stored
      // one, a typed one replaces it, hashed.
      if (!sales::isBlank(typed)) op.setValue(position, Variant(security::hashPassword(typed.toText())));
      continue;
    }
    op.setValue(position, typed);
  }
  op.setValue(field::kNote, entry::amendmentStamp(op.value(field::kNote), app));
}

}  // namespace

void Dy3::CZsheet_Change(std::string& dz, std::string& Pth) {
  bindWorkbook(Pth);
  wsOperators_ = sheetNamed(sheetname::kOperators);
  sheet::Worksheet& ws = *wsOperators_;
  const sheet::Range edited = ws.range(dz);
  const int r = edited.row();
  const int c = edited.column();
  if (r < layout::kFirstDataRow || c == col::kSerial || c > col::kLastHandled) return;

  sheet::Application& app = application();
  app.setEnableEvents(false);
  const bool amend = amending(ws);
  sheet::Range code = ws.cells(r, col::kCode);

  if (c == col::kPassword) {
    const bool typed = !sales::isBlank(ws.cells(r, col::kPassword).value());
    if (typed && !amend) {
      ws.cells(r, col::kSerial).setValue(std::int32_t(r - kLastHeaderRow));
      ws.cells(r, col::kDate).setValue(entry::today(app));
    } else if (!typed) {
      entry::rowPart(ws, r, amend ? col::kCode : col::kSerial, col::kDate).setValue(Variant(""));
    }
  } else if (c == col::kCode && !sales::isBlank(code.value())) {
    std::string lookup = byCode(code.value().toText());
    A_Open(lookup, Pth);
    const bool inStore = !sharedRecords(*this).eof();
    if (inStore || entry::heldByAnotherCell(ws, sheetLayout::kCodeSearchArea, code)) {
      entry::refuse(app, code, kCodeInUse);
    } else if (!amend) {
      entry::rowPart(ws, r, col::kFirstFlag, col::kNewFlag).setValue(Variant(""));
      ws.cells(r, col::kNewFlag).setValue(kFlagSet);
      ws.cells(r, col::kDate).setValue(entry::today(app));
      ws.cells(r, col::kSerial).setValue(std::int32_t(r - kLastHeaderRow));
    }
    A_Close();
  } else if (c == col::kCode) {
    entry::rowPart(ws, r, amend ? col::kCode : col::kSerial, col::kNote).setValue(Variant(""));
  }

  wsOperators_ = nullptr;
  app.setEnableEvents(true);
}

bool Dy3::cz_ACCESS(std::string& Pth, std::int32_t& endline) {
  bindWorkbook(Pth);
  auto ws = sheetNamed(sheetname::kOperators);
  sheet::Application& app = application();
  // Rows below the first one cannot be formed; there is nothing to save.
  if (endline < 1) return false;
  auto connection = entry::openStore(Pth);

  const sheet::Range codes = ws->range(ws->cells(layout::kFirstDataRow, col::kCode), ws->cells(endline, col::kCode));
  const sheet::Area area = codes.firstArea();
  for (int row = area.top; row <= area.bottom; ++row) {
    const sheet::Range cell = ws->cells(row, col::kCode);
    auto found = entry::openRecords(byCode(cell.value().toText()), connection);
    if (!found->eof()) {
      cell.select();
      app.msgBox(kCodeInUse, vb::kOKOnly);
      found->close();
      connection->close();
      return true;
    }
    found->close();
  }
  if (endline > kLastHeaderRow) {
    if (ado::storeOnServer(*connection))
      entry::inOneTransaction(*connection, [&] { appendHashedRows(*ws, connection, endline); });
    else
      connection->execute(importStatement(*ws, Pth, endline));
  }
  connection->close();
  return false;
}

void Dy3::CZxgsj(std::string& Pth, std::int32_t& Cicount) {
  bindWorkbook(Pth);
  auto ws = sheetNamed(sheetname::kOperators);
  sheet::Application& app = application();
  const std::vector<std::int32_t> serials = entry::recordNumbers(*ws, Cicount);

  auto connection = entry::openStore(Pth);
  entry::inOneTransaction(*connection, [&] {
    for (std::size_t i = 0; i < serials.size(); ++i) {
      const int row = layout::kFirstDataRow + int(i);
      auto op = entry::openRecords(sql::kBySerial + Variant(serials[i]).toText(), connection);
      if (op->eof()) continue;
      if (!sales::isBlank(ws->cells(row, col::kCode).value())) {
        rewriteOperator(*ws, app, *op, row);
        op->update();
      } else if (op->value(field::kSerial).toLong() != kAdministratorSerial) {
        op->deleteRecord(1);
      }
      op->close();
    }
  });
  connection->close();
}

}  // namespace till::tillkit
