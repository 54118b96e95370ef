// Variant conversions and operators fed any values, raw bit patterns
// included (NaN, infinities, denormals, the edges of each integer type), and
// the date and number readers fed any text. Every operation either gives a
// value or raises AutomationError; anything else (a crash, undefined
// behaviour, another exception) is a finding.
//
// Dates converted from numbers or text lie in the years 100 to 9999, as the
// platform's dates do: anything beyond raises an error instead.
//
// Input: two values, each a kind byte and its bytes (see readValue), then
// the rest as text for parseDate, parseNumber and the String conversions.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "fuzz/fuzz_check.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/variant.h"

namespace till {
namespace {

class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

  template <typename T>
  T next() {
    T value{};
    const std::size_t n = std::min(sizeof(T), size_ - at_);
    std::memcpy(&value, data_ + at_, n);
    at_ += n;
    return value;
  }
  std::string text(std::size_t most) {
    const std::size_t n = std::min(most, size_ - at_);
    std::string out(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return out;
  }
  std::string rest() { return text(size_ - at_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

Variant readValue(Bytes& in) {
  switch (in.next<std::uint8_t>() % 11) {
    case 0: return Variant();
    case 1: return Variant::null();
    case 2: return Variant(in.next<std::int16_t>());
    case 3: return Variant(in.next<std::int32_t>());
    case 4: return Variant(in.next<float>());
    case 5: return Variant(in.next<double>());
    case 6: return Variant::date(in.next<double>());
    case 7: return Variant(in.text(in.next<std::uint8_t>()));
    case 8: return Variant(bool(in.next<std::uint8_t>() & 1));
    case 9: return Variant::error(in.next<std::int32_t>());
    default: {
      VariantArray list = VariantArray::list(in.next<std::uint8_t>() % 4);
      for (Variant& v : list.cells()) v = Variant(in.next<double>());
      return Variant(std::move(list));
    }
  }
}

constexpr int kFirstYear = 100;
constexpr int kLastYear = 9999;

void tolerated(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const AutomationError&) {
    // a refusal is an answer
  }
}

void convert(const Variant& v) {
  tolerated([&] { v.toInteger(); });
  tolerated([&] { v.toLong(); });
  tolerated([&] { v.toSingle(); });
  tolerated([&] { v.toDouble(); });
  tolerated([&] {
    const CivilTime t = civilTime(v.toDate());
    if (v.type() != VarType::Date)
      FUZZ_CHECK(t.year >= kFirstYear && t.year <= kLastYear, "a date in the year " + std::to_string(t.year));
  });
  tolerated([&] { v.toText(); });
  tolerated([&] { v.toBool(); });
  tolerated([&] { v.isNumeric(); });
  tolerated([&] { negate(v); });
}

void combine(const Variant& a, const Variant& b) {
  for (auto op : {add, subtract, multiply, divide, intDivide, modulo, concat})
    tolerated([&] { convert(op(a, b)); });
  tolerated([&] { compare(a, b, false); });
  tolerated([&] { compare(a, b, true); });
  tolerated([&] { equals(a, b); });
}

}  // namespace
}  // namespace till

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace till;
  Bytes in(data, size);
  const Variant a = readValue(in);
  const Variant b = readValue(in);
  convert(a);
  convert(b);
  combine(a, b);
  combine(b, a);
  const std::string text = in.rest();
  tolerated([&] {
    if (auto date = parseDate(text)) convert(Variant(*date));
  });
  tolerated([&] {
    if (auto number = parseNumber(text)) convert(Variant(*number));
  });
  convert(Variant(text));
  combine(Variant(text), a);
  return 0;
}
