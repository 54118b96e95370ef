// Precision: numbers as a spreadsheet's users read them.
//
// A double carries about 17 significant digits, and binary fractions spoil
// the last of them: ten lines of 0.10 add up to 0.99999999999999989 and
// 0.1+0.2 is 0.30000000000000004. A sheet shows and keeps 15 significant
// digits, so its results are read to 15 digits, its sums drop what cancels
// below the 15th digit, and its comparisons look no further than that: a
// total of tenths is 1 and 0.1+0.2 equals 0.3.
#pragma once

namespace till::sheet {

inline constexpr int kSignificantDigits = 15;

// The double nearest to `v` written with 15 significant digits
// (0.30000000000000004 -> 0.3, as "%.15g" and back would give);
// 0, infinities and NaN unchanged.
double toSignificantDigits(double v);

// True when `total`, the result of adding or subtracting terms whose largest
// magnitude is `largest`, is only the noise below the 15th significant digit
// of that term (0.1+0.2-0.3 is 5.55e-17 next to 0.3).
bool isCancellationNoise(double total, double largest);

// Adds numbers as the sheet's SUM does: compensated, so that the error of
// thousands of lines does not pile up; the total is read to 15 significant
// digits, and a total that is cancellation noise is 0.
class SheetSum {
 public:
  void add(double v);
  double total() const;

 private:
  double sum_ = 0, compensation_ = 0, largest_ = 0;
};

// The order of two numbers as the sheet compares them: -1, 0 or 1, each read
// to 15 significant digits first.
int compareNumbers(double a, double b);

}  // namespace till::sheet
