/*
 * Defaulted construction and destruction, and the kNotImplemented failure that members not yet
 * built raise.
 */
#include "library/core/dy3.h"

namespace till::tillkit {

Dy3::Dy3() = default;
Dy3::~Dy3() = default;

void Dy3::notYet(const char* member) const {
  throw AutomationError(err::kNotImplemented, kProgId, std::string(member) + " is not implemented yet");
}


}  // namespace till::tillkit
