#include "library/core/dy3.h"

namespace till::tillkit {

Dy3::Dy3() = default;
Dy3::~Dy3() = default;

void Dy3::notYet(const char* member) const {
  throw AutomationError(err::kNotImplemented, kProgId, std::string(member) + " is not implemented yet");
}

void Dy3::JKWsheet_C(std::string&, std::string&) { notYet("JKWsheet_C"); }
Variant Dy3::Qsql(std::string&, Variant&, Variant&, Variant&, std::string&, std::string&, std::string&,
                  std::string&) {
  notYet("Qsql");
}
void Dy3::JKxgsj(std::string&, std::int32_t&) { notYet("JKxgsj"); }
void Dy3::bzqbj(std::string&) { notYet("bzqbj"); }
void Dy3::qksjk(std::string&, std::string&) { notYet("qksjk"); }
void Dy3::Qmb(std::string&, std::string&) { notYet("Qmb"); }
bool Dy3::zl(std::string&, std::int32_t&) { notYet("zl"); }
void Dy3::sjyxx(std::int16_t&, std::int16_t&, std::string&, std::string&) { notYet("sjyxx"); }
bool Dy3::cfs(std::int32_t&, std::int16_t&, std::string&) { notYet("cfs"); }
std::int32_t Dy3::JLsql(std::string&, std::string&) { notYet("JLsql"); }

}  // namespace till::tillkit
