/*
 * Builds one quoted literal by doubling each inner quote, so it's becomes 'it''s'.
 */
#include "library/core/sql_text.h"

namespace till::tillkit {

std::string quotedText(std::string_view text, char quote) {
  std::string out(1, quote);
  for (char c : text) {
    if (c == quote) out += quote;
    out += c;
  }
  return out + quote;
}

}  // namespace till::tillkit
