// JKxgsj: saved purchase lines loaded onto the sheet written back: each is
// rewritten with the amendment stamp in its remarks, or deleted when its code
// was erased. All lines or none: the writes run in one transaction.
#include <cmath>
#include <string>

#include "library/core/sheets.h"
#include "library/core/store_schema.h"
#include "library/purchasing/purchase_call.h"
#include "library/purchasing/purchase_sheet.h"
#include "platform/ado/ado_constants.h"
#include "platform/ado/connection.h"
#include "platform/spreadsheet/application.h"

namespace till::tillkit {

namespace purchasing {

namespace {

// Working columns of the block: AE to AJ from B to G, AK to AY from I to W.
constexpr int kAmendSecondPart = col::kAmendFirst + col::kAmount - col::kLineNumber;  // AK
constexpr int kRecordNumber = col::kAmendFirst;                                      // AE
constexpr int kAmendedCode = col::kAmendFirst + sql::kFirstAmendedField;             // AF

void copyToWorkingBlock(const PurchaseCall& call, int last) {
  call.block(layout::kFirstLine, col::kAmendFirst, last, kAmendSecondPart - 1)
      .setValue(call.block(layout::kFirstLine, col::kLineNumber, last, col::kQuantity).value());
  call.block(layout::kFirstLine, kAmendSecondPart, last, col::kAmendLast)
      .setValue(call.block(layout::kFirstLine, col::kMarkup, last, col::kRemarks).value());
}

bool isWholeNumber(const Variant& v) {
  if (!v.isNumber() || v.type() == VarType::Boolean || v.type() == VarType::Date) return false;
  const double number = v.toDouble();
  return std::isfinite(number) && number == std::floor(number);
}

// Every loaded line names its saved record by a whole number, checked
// before anything is written.
void checkRecordNumbers(const PurchaseCall& call, int last) {
  for (int row = layout::kFirstLine; row <= last; ++row) {
    const Variant number = call.at(row, kRecordNumber);
    if (!isWholeNumber(number))
      throw AutomationError(err::kTypeMismatch, kProgId,
                            "The record number of the purchase line in row " + std::to_string(row) + " (B" +
                                std::to_string(row) + " = \"" + number.toText() +
                                "\") is not a whole number; no line was written");
  }
}

std::string savedLineStatement(const Variant& number) {
  return std::string(sql::kSavedLine) + Variant(number.toDouble()).toText();
}

void writeBack(const PurchaseCall& call, ado::Recordset& record, int row) {
  for (int field = sql::kFirstAmendedField; field <= sql::kLastAmendedField; ++field)
    record.setValue(field, call.at(row, col::kAmendFirst + field));
  const Variant stamped =
      concat(concat(record.value(sql::kRemarksField), Variant::date(call.app.now())), Variant(text::kAmendedMark));
  record.setValue(sql::kRemarksField, stamped);
  record.update();
}

// One loaded line: rewritten, or deleted when its code was erased; a line
// whose record is no longer saved is skipped.
void amendLine(const PurchaseCall& call, const std::shared_ptr<ado::Connection>& connection, int row) {
  auto record = ado::Recordset::create();
  record->open(savedLineStatement(call.at(row, kRecordNumber)), connection, ado::adOpenKeyset,
               ado::adLockOptimistic, ado::adCmdText);
  if (!record->eof()) {
    if (!isBlank(call.at(row, kAmendedCode))) writeBack(call, *record, row);
    else record->deleteRecord(ado::adAffectCurrent);
  }
  record->close();
}

void amendAll(const PurchaseCall& call, int last) {
  auto connection = ado::Connection::create();
  connection->open(connectionString(call.Pth), "", "", ado::adOptionUnspecified);
  connection->beginTrans();
  try {
    for (int row = layout::kFirstLine; row <= last; ++row) amendLine(call, connection, row);
    connection->commitTrans();
  } catch (...) {
    if (connection->inTransaction()) connection->rollbackTrans();
    connection->close();
    throw;
  }
  connection->close();
}

}  // namespace

}  // namespace purchasing

void Dy3::JKxgsj(std::string& Pth, std::int32_t& Jicount) {
  using namespace purchasing;
  // No loaded line: nothing to amend, nothing touched.
  if (Jicount < 1) return;
  bindWorkbook(Pth);
  const PurchaseCall call{*this, Pth, application(), sheetNamed(sheetname::kPurchase)};
  if (Jicount > layout::kLastRow - kTitleRow)
    throw AutomationError(err::kSubscriptOutOfRange, kProgId,
                          "Jicount " + std::to_string(Jicount) + " reaches beyond the sheet's last row");
  const int last = kTitleRow + Jicount;

  call.app.setEnableEvents(false);
  copyToWorkingBlock(call, last);
  checkRecordNumbers(call, last);
  amendAll(call, last);
  call.app.setEnableEvents(true);
}

}  // namespace till::tillkit
