// Values put into Jet statements as literals.
//
// Contract
//   quotedText(text, quote) is `text` between two `quote` characters (' or
//   "), each `quote` inside it doubled, so that the value is one literal
//   whatever it holds and never changes what the statement does.
#pragma once

#include <string>
#include <string_view>

namespace till::tillkit {

std::string quotedText(std::string_view text, char quote = '\'');

}  // namespace till::tillkit
