// The sales counter's arithmetic and the values it puts into statements.
//
// Contract
//   asShown(v): the decimal value a single-precision number shows (7
//   significant digits): 2.8f, stored as 2.7999999523, is 2.8.
//   roundToTenth(v): v rounded half to even to one decimal, taken at the
//   value asShown gives, so that 2.35 is a tie and gives 2.4 while 2.45
//   gives 2.4.
//   isBelow(value, limit): value < limit, both taken as asShown gives them,
//   so that an amount or discount typed exactly at its limit passes.
//   isBlank(v): an empty cell or an empty text, as the sheet's "" test.
//   isPositiveNumber(v): a number (not text, not a logical value) above 0;
//   the only content of J9 and K9 that starts a recall.
//   sqlText(v): v's text as a Jet text literal in single quotes, a quote in
//   it doubled, so that no value changes what a statement does.
//   sqlLikeContaining(text): a LIKE pattern (with its ESCAPE clause) that
//   matches the text anywhere, its % and _ taken literally.
//   sqlNumber(v): a number's text for a statement; error 13 when v is not a
//   number, error 6 (overflow) when it is NaN or infinite.
//   divided(a, b): a / b in single precision; error 11 when b is 0.
//   followingReceiptNumber(largest): the receipt number after the largest
//   stored one (largest + 1), kFirstReceiptNumber when none is stored
//   (largest Null).
#pragma once

#include <string>

#include "platform/automation/variant.h"

namespace till::tillkit::sales {

double asShown(float v);
double roundToTenth(float v);
bool isBelow(float value, float limit);
bool isBlank(const Variant& v);
bool isPositiveNumber(const Variant& v);
std::string sqlText(const Variant& v);
std::string sqlLikeContaining(const std::string& text);
std::string sqlNumber(const Variant& v);
float divided(float a, float b);
Variant followingReceiptNumber(const Variant& largest);

}  // namespace till::tillkit::sales
