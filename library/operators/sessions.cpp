// Login periods: czydl (log in), tcdj (log out), ghczy (hand the till over).
#include <cstdint>

#include "library/core/sheets.h"
#include "library/core/store_schema.h"
#include "library/core/layout.h"
#include "library/operators/operator_store.h"
#include "platform/ado/recordset.h"

namespace till::tillkit {

namespace {

namespace salesLayout = ::till::layout::sales;
using namespace operators;

constexpr std::int16_t kNoSuchOperator = 0;
constexpr std::int16_t kLoggedIn = 1;
constexpr std::int16_t kDeclined = 2;

// Yes and No, No the default, no title of its own.
constexpr int kYesNoDefaultNo = vb::kYesNo + 256;
constexpr const char* kClockBehindPrefix = "现在电脑的时间晚于你上次登录的时间";
constexpr const char* kClockBehindSuffix = "，这不正常，若继续登录，时间会错乱。你要继续登录吗？";

// The latest period ends now when it still runs (saved with the next
// record); true when its end lies after now and the user declined to go on.
bool clockCheckDeclined(sheet::Application& app, ado::Recordset& latest, double now) {
  if (latest.eof()) return false;
  if (latest.value(field::kLogoutTime).isNull()) latest.setValue(field::kLogoutTime, Variant::date(now));
  const Variant last = latest.value(field::kLogoutTime);
  if (last.toDate().days <= now) return false;
  const std::string question = std::string(kClockBehindPrefix) + last.toText() + kClockBehindSuffix;
  return app.msgBox(question, kYesNoDefaultNo) != vb::kYes;
}

}  // namespace

std::int16_t Dy3::czydl(std::string& va1, std::string& va2, std::string& Pth) {
  bindApplication();
  sheet::Application& app = *xlApp_;
  const std::string connection = connectionString(Pth);
  if (!passwordMatches(*this, connection, va1, va2)) return kNoSuchOperator;

  const double now = app.now();
  ado::Recordset& latest = openLatestLogin(*this, connection);
  if (clockCheckDeclined(app, latest, now)) {
    A_Close();
    return kDeclined;
  }
  addPeriod(*this, latest, va1, now);
  A_Close();
  return kLoggedIn;
}

void Dy3::tcdj(std::string& Pth) {
  bindApplication();
  std::string latestQuery = sql::kLatestLogin;
  A_Open(latestQuery, Pth);
  ado::Recordset& latest = sharedRecords(*this);
  // With no login recorded there is no period to end.
  if (!latest.eof()) {
    latest.setValue(field::kLogoutTime, Variant::date(xlApp_->now()));
    latest.update();
  }
  A_Close();
}

bool Dy3::ghczy(std::string& va1, std::string& va2, std::string& Pth) {
  bindApplication();
  bindWorkbook(Pth);
  const std::string connection = connectionString(Pth);
  if (!passwordMatches(*this, connection, va2, va1)) return false;

  const double now = application().now();
  ado::Recordset& latest = openLatestLogin(*this, connection);
  // The outgoing operator's period ends as the incoming one's starts; with
  // no login recorded yet, the incoming operator's is the first.
  if (!latest.eof()) latest.setValue(field::kLogoutTime, Variant::date(now));
  addPeriod(*this, latest, va2, now);
  A_Close();

  // The till shows the new operator only once the hand-over is stored.
  auto sales = sheetNamed(sheetname::kSales);
  sales->range(salesLayout::kOperator).setValue(Variant(va2));
  sales->range(salesLayout::kOperatorShown).setValue(Variant(va2));
  return true;
}

}  // namespace till::tillkit
