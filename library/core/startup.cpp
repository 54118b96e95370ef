// Start-up (zucl) and the protection switch of three sheets (sb2).
#include "library/core/dy3.h"
#include "library/core/sheets.h"

namespace till::tillkit {

namespace {

// The administrator is the 操作员 row whose 序号 is 2.
constexpr const char* kAdministratorQuery = "SELECT 代码 FROM 操作员 where 序号 = 2";
constexpr const char* kAdministratorCodeCell = "as2";
constexpr const char* kStartedCell = "C1";
constexpr std::int16_t kStartedMark = 1;

// sb2's choice of sheet: b = 1, 2 or 5.
const char* switchableSheet(std::int16_t b) {
  // Any b other than 1, 2 or 5 gives nullptr, so sb2 switches nothing but still drops wb_.
  switch (b) {
    case 1: return sheetname::kSales;
    case 2: return sheetname::kPurchase;
    case 5: return sheetname::kDayEnd;
    default: return nullptr;
  }
}

}  // namespace

// Binds the application and workbook, caches and protects all nine sheets, marks the start in C1
// and copies the administrator's code to as2. It always returns false.
bool Dy3::zucl(std::string& Pth) {
  bindApplication();
  bindWorkbook(Pth);
  wsSales_ = sheetNamed(sheetname::kSales);
  wsPurchase_ = sheetNamed(sheetname::kPurchase);
  wsOutgoing_ = sheetNamed(sheetname::kOutgoing);
  wsDayEnd_ = sheetNamed(sheetname::kDayEnd);
  wsMembers_ = sheetNamed(sheetname::kMembers);
  wsPoints_ = sheetNamed(sheetname::kPoints);
  wsOperators_ = sheetNamed(sheetname::kOperators);
  wsQuery_ = sheetNamed(sheetname::kQuery);
  wsCodes_ = sheetNamed(sheetname::kCodes);
  // Protects the sheets in the same order as kSheetOrder.
  for (auto* ws : {&wsSales_, &wsPurchase_, &wsOutgoing_, &wsDayEnd_, &wsMembers_, &wsPoints_, &wsOperators_,
                   &wsQuery_, &wsCodes_})
    protectSheet(**ws);
  wsOperators_->range(kStartedCell).setValue(kStartedMark);

  std::string sql = kAdministratorQuery;
  // If the query fails, the protections and the C1 mark already made stay in place.
  A_Open(sql, Pth);
  wsOperators_->range(kAdministratorCodeCell).setValue(rs_->value(0));
  A_Close();

  // Only the application reference is dropped. wb_ and the nine sheet references stay cached.
  xlApp_ = nullptr;
  return false;
}

void Dy3::sb2(std::int16_t& b, std::int16_t& S, std::string& Pth) {
  bindWorkbook(Pth);
  if (const char* name = switchableSheet(b)) {
    auto ws = sheetNamed(name);
    // S of 0 protects the sheet, and any other value lifts the protection.
    if (S == 0) {
      protectSheet(*ws);
    } else {
      unprotectSheet(*ws);
    }
  }
  wb_ = nullptr;
}

}  // namespace till::tillkit
