#include "library/core/dy3.h"

namespace till::tillkit {

Dy3::Dy3() = default;
Dy3::~Dy3() = default;

void Dy3::notYet(const char* member) const {
  throw AutomationError(err::kNotImplemented, kProgId, std::string(member) + " is not implemented yet");
}

void Dy3::CZsheet_Change(std::string&, std::string&) { notYet("CZsheet_Change"); }
void Dy3::hybh(std::string&, std::string&, std::int32_t&) { notYet("hybh"); }
std::int16_t Dy3::czydl(std::string&, std::string&, std::string&) { notYet("czydl"); }
void Dy3::hy_ACCESS(std::string&, std::string&, std::int32_t&) { notYet("hy_ACCESS"); }
void Dy3::HYxgsj(std::string&, std::int32_t&) { notYet("HYxgsj"); }
bool Dy3::cz_ACCESS(std::string&, std::int32_t&) { notYet("cz_ACCESS"); }
void Dy3::CZxgsj(std::string&, std::int32_t&) { notYet("CZxgsj"); }
void Dy3::tcdj(std::string&) { notYet("tcdj"); }
bool Dy3::ghczy(std::string&, std::string&, std::string&) { notYet("ghczy"); }
bool Dy3::gmm1(std::string&, std::string&, std::string&) { notYet("gmm1"); }
void Dy3::gmm2(std::string&, std::string&, std::string&) { notYet("gmm2"); }
std::int32_t Dy3::gdm1(std::string&, std::string&) { notYet("gdm1"); }
void Dy3::gdm2(std::int32_t&, std::string&, std::string&) { notYet("gdm2"); }
std::int16_t Dy3::ckgb(std::string&, std::string&) { notYet("ckgb"); }
void Dy3::qkczy(std::string&) { notYet("qkczy"); }

}  // namespace till::tillkit
