// HYcckh: the next number after the largest one a query finds. The member
// list proposes card numbers with it, the purchase book batch numbers.
#include "library/core/dy3.h"

namespace till::tillkit {

Variant Dy3::HYcckh(std::string& sql, std::string& Pth) {
  A_Open(sql, Pth);
  // Null (a Max over no rows) stays Null; no record at all fails with 3021
  // and leaves the connection open, as any member failing after A_Open does.
  Variant next = add(rs_->value(0), Variant(std::int16_t{1}));
  A_Close();
  return next;
}

}  // namespace till::tillkit
