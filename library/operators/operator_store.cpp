#include "library/operators/operator_store.h"

#include "library/members/entry_sheet.h"
#include "library/sales/sales_numbers.h"
#include "platform/ado/recordset.h"
#include "platform/security/password.h"

namespace till::tillkit::operators {

namespace {

// Verified when no operator has the typed code: the answer is false either
// way, but it takes as long as a real check.
const std::string& standInHash() {
  static const std::string hash = security::hashPassword("till stand-in password");
  return hash;
}

}  // namespace

ado::Recordset& sharedRecords(Dy3& till) { return static_cast<ado::Recordset&>(*till.rs()); }

std::string byCode(const std::string& code) {
  // The equality finds the code through the table's index (SQLite compares
  // text byte by byte); strcomp states the exact comparison in Jet's terms.
  const std::string quoted = sales::sqlText(Variant(code));
  return std::string(sql::kOperators) + "代码 = " + quoted + " And strcomp( 代码 , " + quoted + " , 0)=0";
}

bool passwordMatches(Dy3& till, const std::string& connection, const std::string& code, const std::string& password) {
  till.openWith(connection, byCode(code));
  ado::Recordset& operators = sharedRecords(till);
  bool matched = false;
  bool anyone = false;
  // Two operators may share a code (a code change does not check); any of
  // them whose password this is lets the user in.
  for (; !operators.eof() && !matched; operators.moveNext()) {
    anyone = true;
    const Variant hash = operators.value(field::kPassword);
    if (hash.isString()) matched = security::verifyPassword(hash.string(), password);
  }
  till.A_Close();
  if (!anyone) security::verifyPassword(standInHash(), password);
  return matched;
}

ado::Recordset& openLatestLogin(Dy3& till, const std::string& connection) {
  till.openWith(connection, sql::kLatestLogin);
  return sharedRecords(till);
}

void addPeriod(Dy3& till, ado::Recordset& latest, const std::string& code, double now) {
  auto& connection = static_cast<ado::Connection&>(*till.cnn());
  entry::inOneTransaction(connection, [&] {
    latest.addNew();  // saves the latest record's pending end
    latest.setValue(field::kLoginCode, Variant(code));
    latest.setValue(field::kLoginTime, Variant::date(now));
    latest.update();
  });
}

}  // namespace till::tillkit::operators
