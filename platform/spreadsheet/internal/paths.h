// File paths as workbooks are named by: "\" taken as a separator, "." and
// ".." resolved, relative paths made absolute. (The same rule as the
// automation layer's running-object table.)
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace till::sheet {

inline std::string normalisedPath(std::string_view path) {
  std::string text(path);
  for (char& ch : text)
    if (ch == '\\') ch = '/';
  if (text.empty()) return text;
  std::string out = std::filesystem::absolute(std::filesystem::path(text)).lexically_normal().string();
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  return out;
}

}  // namespace till::sheet
