// HYcckh: the value of a one-value query plus one, the next card or batch number.
#include "library/core/dy3.h"

namespace till::tillkit {

Variant Dy3::HYcckh(std::string& sql, std::string& Pth) {
  A_Open(sql, Pth);
  const Variant next = add(static_cast<ado::Recordset&>(*rs()).value(0), Variant(std::int32_t(1)));
  A_Close();
  return next;
}

}  // namespace till::tillkit
