// Small JSON helpers for the screen's messages: a writer of escaped strings
// and a reader of one flat object (string and number members only), which is
// all the browser sends.
//
// Contract
//   quoted(s) gives s as a JSON string literal (UTF-8 kept, control
//   characters escaped). readFlatObject(text) gives the members of a flat
//   object as texts (numbers as written); nested values, arrays and
//   malformed text give no value.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace till::host {

std::string quoted(std::string_view s);

using FlatObject = std::map<std::string, std::string>;
std::optional<FlatObject> readFlatObject(std::string_view text);

}  // namespace till::host
