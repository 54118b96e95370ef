/*
 * Writes strings as JSON string literals and parses one flat JSON object into a FlatObject of text
 * values. quoted escapes quotes, backslashes and control characters. Reader accepts string values,
 * number-like runs and the words true, false and null, and rejects nested objects and arrays, so
 * any error in the text gives nullopt.
 */
#include "host/screen_json.h"

#include <cctype>
#include <cstdio>

namespace till::host {

std::string quoted(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  // Reading bytes as unsigned keeps UTF-8 bytes of 0x80 and above from looking negative, so they
  // pass through unchanged.
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  out += '"';
  return out;
}

namespace {

class Reader {
 public:
  explicit Reader(std::string_view t) : t_(t) {}

  std::optional<FlatObject> object() {
    FlatObject members;
    skipSpace();
    if (!take('{')) return std::nullopt;
    skipSpace();
    if (take('}')) return finish(members);
    for (;;) {
      auto key = string();
      skipSpace();
      if (!key || !take(':')) return std::nullopt;
      skipSpace();
      // A value starting with '{' or '[' matches neither branch and fails, which rejects nesting.
      auto value = peek() == '"' ? string() : number();
      if (!value) return std::nullopt;
      // For a duplicate key, the later value replaces the earlier one.
      members[*key] = *value;
      skipSpace();
      if (take('}')) return finish(members);
      if (!take(',')) return std::nullopt;
      skipSpace();
    }
  }

 private:
  std::optional<FlatObject> finish(FlatObject& members) {
    skipSpace();
    // Any text after the closing brace, other than whitespace, makes the whole object fail.
    if (i_ != t_.size()) return std::nullopt;
    return std::move(members);
  }
  char peek() const { return i_ < t_.size() ? t_[i_] : '\0'; }
  bool take(char c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  void skipSpace() {
    while (i_ < t_.size() && std::isspace(static_cast<unsigned char>(t_[i_]))) ++i_;
  }
  std::optional<std::string> number() {
    const std::size_t start = i_;
    while (i_ < t_.size() && (std::isdigit(static_cast<unsigned char>(t_[i_])) || std::string_view("+-.eE").find(t_[i_]) != std::string_view::npos)) ++i_;
    if (i_ == start) {
      // These words are stored as their own text, so the literal true and the string "true" give
      // the same value.
      for (std::string_view word : {"true", "false", "null"})
        if (t_.substr(i_, word.size()) == word) {
          i_ += word.size();
          return std::string(word);
        }
      return std::nullopt;
    }
    return std::string(t_.substr(start, i_ - start));
  }
  std::optional<unsigned> hex4() {
    if (i_ + 4 > t_.size()) return std::nullopt;
    unsigned v = 0;
    for (int k = 0; k < 4; ++k) {
      const char c = t_[i_++];
      v <<= 4;
      if (c >= '0' && c <= '9') v |= unsigned(c - '0');
      else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
      else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
      else return std::nullopt;
    }
    return v;
  }
  // For example, U+00E9 is below 0x800 and becomes the two bytes C3 A9.
  static void appendUtf8(std::string& out, unsigned cp) {
    if (cp < 0x80) {
      out += char(cp);
    } else if (cp < 0x800) {
      out += char(0xC0 | (cp >> 6));
      out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += char(0xE0 | (cp >> 12));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    } else {
      out += char(0xF0 | (cp >> 18));
      out += char(0x80 | ((cp >> 12) & 0x3F));
      out += char(0x80 | ((cp >> 6) & 0x3F));
      out += char(0x80 | (cp & 0x3F));
    }
  }
  std::optional<std::string> string() {
    if (!take('"')) return std::nullopt;
    std::string out;
    while (i_ < t_.size()) {
      const char c = t_[i_++];
      if (c == '"') return out;
      if (c != '\\') {
        out += c;
        continue;
      }
      // A backslash at the very end of the input fails.
      if (i_ >= t_.size()) return std::nullopt;
      const char e = t_[i_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          auto cp = hex4();
          if (!cp) return std::nullopt;
          // A high surrogate followed by a low one is combined; for example, D83D then DE00 gives
          // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          if (*cp >= 0xD800 && *cp < 0xDC00 && take('\\') && take('u')) {
            auto low = hex4();
            if (!low || *low < 0xDC00 || *low >= 0xE000) return std::nullopt;
            *cp = 0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00);
          }
          appendUtf8(out, *cp);
          break;
        }
        default: return std::nullopt;
      }
    }
    // Reaching the end of the input without a closing quote fails.
    return std::nullopt;
  }

  std::string_view t_;
  std::size_t i_ = 0;
};

}  // namespace

std::optional<FlatObject> readFlatObject(std::string_view text) { return Reader(text).object(); }

}  // namespace till::host
