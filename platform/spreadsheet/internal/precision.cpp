#include "platform/spreadsheet/internal/precision.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace till::sheet {
namespace {

// Powers of ten that a double holds exactly: 10^0 .. 10^22.
constexpr int kLargestExactPower = 22;
constexpr double kExactPowers[kLargestExactPower + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
// A whole number below this has at most 15 digits: it is its own reading.
constexpr double kFifteenDigitBound = 1e15;
constexpr double kFourteenDigitBound = 1e14;
// A result smaller than this share of its largest term lies below its 15th digit.
constexpr double kNoiseRatio = 1e-15;

// The general way: print 15 significant digits and read them back.
double throughText(double v) {
  char text[40];
  std::snprintf(text, sizeof text, "%.*e", kSignificantDigits - 1, v);
  return std::strtod(text, nullptr);
}

// v * 10^shift, exactly, as the rounded product and its error: the scaled
// value whose whole part holds the 15 digits to keep.
struct Scaled {
  double product, error;
};
Scaled scale(double v, int shift) {
  const double power = kExactPowers[shift];
  const double product = v * power;
  return {product, std::fma(v, power, -product)};
}

}  // namespace

double toSignificantDigits(double v) {
  if (v == 0 || !std::isfinite(v)) return v;
  const double magnitude = std::fabs(v);
  if (magnitude < kFifteenDigitBound && v == std::trunc(v)) return v;
  // The shift that brings the first digit to the 15th place before the point;
  // log10 may miss by one next to a power of ten, which the loop corrects.
  int shift = kSignificantDigits - 1 - int(std::floor(std::log10(magnitude)));
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (shift < 0 || shift > kLargestExactPower) return throughText(v);
    const Scaled s = scale(v, shift);
    const double size = std::fabs(s.product);
    if (size >= kFifteenDigitBound) { --shift; continue; }
    if (size < kFourteenDigitBound) { ++shift; continue; }
    // Round the exact product (product + error) half to even, as printing does:
    // the error only matters when the product lies exactly half way.
    double whole = std::nearbyint(s.product);
    const double fraction = s.product - whole;
    if (fraction == 0.5 && s.error > 0) whole += 1;
    else if (fraction == -0.5 && s.error < 0) whole -= 1;
    // Both exact, so the quotient is the double nearest the 15-digit decimal.
    return whole / kExactPowers[shift];
  }
  return throughText(v);
}

bool isCancellationNoise(double total, double largest) {
  return total != 0 && std::fabs(total) < std::fabs(largest) * kNoiseRatio;
}

void SheetSum::add(double v) {
  // Neumaier's compensated summation: what each addition rounds away is kept.
  const double next = sum_ + v;
  if (std::fabs(sum_) >= std::fabs(v)) compensation_ += (sum_ - next) + v;
  else compensation_ += (v - next) + sum_;
  sum_ = next;
  largest_ = std::fmax(largest_, std::fabs(v));
}

double SheetSum::total() const {
  const double total = sum_ + compensation_;
  if (isCancellationNoise(total, largest_)) return 0;
  return toSignificantDigits(total);
}

int compareNumbers(double a, double b) {
  const double x = toSignificantDigits(a), y = toSignificantDigits(b);
  return x < y ? -1 : (x > y ? 1 : 0);
}

}  // namespace till::sheet
