// Passwords, codes and operator checks: gmm1, gmm2, gdm1, gdm2, ckgb, qkczy.
#include <cstdint>

#include "library/core/store_schema.h"
#include "library/members/entry_sheet.h"
#include "library/operators/operator_store.h"
#include "library/sales/sales_numbers.h"
#include "platform/ado/recordset.h"
#include "platform/security/password.h"

namespace till::tillkit {

using namespace operators;

namespace {

// No flag is found when this stays 0; flag positions run from 3 to 7, so 0 can never be mistaken
// for one.
constexpr std::int16_t kNoFlag = 0;

}  // namespace

bool Dy3::gmm1(std::string& va1, std::string& va2, std::string& Pth) {
  // va2 is the code and va1 the password, so they are passed to passwordMatches in swapped order.
  return passwordMatches(*this, connectionString(Pth), va2, va1);
}

void Dy3::gmm2(std::string& va1, std::string& va2, std::string& Pth) {
  bindApplication();
  std::string statement = byCode(va2);
  A_Open(statement, Pth);
  ado::Recordset& op = sharedRecords(*this);
  // Hashed here, so that no clear password reaches the store whatever it
  // looks like (the store's own hashing leaves a text that looks hashed alone).
  op.setValue(field::kPassword, Variant(security::hashPassword(va1)));
  op.setValue(field::kNote, concat(entry::today(*xlApp_), Variant(text::kPasswordChanged)));
  op.update();
  A_Close();
}

std::int32_t Dy3::gdm1(std::string& va2, std::string& Pth) {
  std::string statement = byCode(va2);
  A_Open(statement, Pth);
  ado::Recordset& op = sharedRecords(*this);
  // Returns 0 when no operator has the code; when codes are shared, the first record's serial is
  // returned.
  const std::int32_t serial = op.eof() ? 0 : op.value(field::kSerial).toLong();
  A_Close();
  return serial;
}

void Dy3::gdm2(std::int32_t& vd, std::string& va2, std::string& Pth) {
  bindApplication();
  std::string statement = sql::kBySerial + Variant(vd).toText();
  A_Open(statement, Pth);
  ado::Recordset& op = sharedRecords(*this);
  op.setValue(field::kCode, Variant(va2));
  op.setValue(field::kNote, concat(Variant::date(xlApp_->now()), Variant(text::kCodeChanged)));
  op.update();
  A_Close();
}

std::int16_t Dy3::ckgb(std::string& f, std::string& Pth) {
  std::string statement = byCode(f);
  A_Open(statement, Pth);
  ado::Recordset& op = sharedRecords(*this);
  std::int16_t first = kNoFlag;
  if (!op.eof()) {
    // Stops at the first flag set to "y" and returns its field position: with 3 unset and 4 set to
    // "y", the result is 4.
    for (int position = field::kFirstFlag; position <= field::kLastFlag && first == kNoFlag; ++position) {
      const Variant flag = op.value(position);
      if (flag.isString() && flag.string() == kFlagSet) first = std::int16_t(position);
    }
  }
  A_Close();
  return first;
}

void Dy3::qkczy(std::string& Pth) {
  // Every operator except serial 2 is removed, and the shared recordset is closed straight after.
  std::string statement = sql::kDeleteAllButAdministrator;
  A_Open(statement, Pth);
  A_Close();
}

}  // namespace till::tillkit
