#include "platform/ado/internal/jet_tokenizer.h"

#include "platform/ado/internal/sql_value.h"

#include <array>

namespace till::ado::jet {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
// Non-ASCII bytes belong to words: Jet names may be written in any script.
bool isWordStart(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}
bool isWordChar(char c) { return isWordStart(c) || isDigit(c); }

class Scanner {
 public:
  // Statements run to about one token in four bytes; reserving that saves
  // growing the list token by token.
  explicit Scanner(std::string_view text) : text_(text) { tokens_.reserve(text.size() / 4 + 8); }

  TokenizeResult run() {
    while (pos_ < text_.size()) {
      char c = text_[pos_];
      if (isSpace(c)) {
        scanWhile(TokenKind::Space, isSpace);
      } else if (isWordStart(c)) {
        scanWhile(TokenKind::Word, isWordChar);
      } else if (isDigit(c) || (c == '.' && pos_ + 1 < text_.size() && isDigit(text_[pos_ + 1]))) {
        scanNumber();
      } else if (c == '\'' || c == '"') {
        if (!scanQuoted(c)) return TokenizeError{"Unterminated text literal starting at: " + excerpt()};
      } else if (c == '[') {
        if (!scanDelimited(TokenKind::Bracketed, ']'))
          return TokenizeError{"Missing ] in name starting at: " + excerpt()};
      } else if (c == '#') {
        if (!scanDelimited(TokenKind::Date, '#'))
          return TokenizeError{"Syntax error in date starting at: " + excerpt()};
      } else if (c == '!') {
        push(TokenKind::Bang, 1);
      } else if (!scanSymbol()) {
        return TokenizeError{std::string("Invalid character '") + c + "' in statement at: " + excerpt()};
      }
    }
    return std::move(tokens_);
  }

 private:
  std::string excerpt() const { return std::string(text_.substr(start_, 40)); }

  void push(TokenKind kind, std::size_t length, std::string value = {}) {
    tokens_.push_back(Token{kind, std::string(text_.substr(pos_, length)), std::move(value)});
    pos_ += length;
  }

  template <typename Pred>
  void scanWhile(TokenKind kind, Pred pred) {
    std::size_t end = pos_;
    while (end < text_.size() && pred(text_[end])) ++end;
    push(kind, end - pos_, std::string(text_.substr(pos_, end - pos_)));
  }

  void scanNumber() {
    std::size_t end = pos_;
    while (end < text_.size() && isDigit(text_[end])) ++end;
    if (end < text_.size() && text_[end] == '.') {
      ++end;
      while (end < text_.size() && isDigit(text_[end])) ++end;
    }
    // An exponent only when digits follow it: "1e3" is a number, "1e" is not.
    if (end < text_.size() && (text_[end] == 'e' || text_[end] == 'E')) {
      std::size_t exp = end + 1;
      if (exp < text_.size() && (text_[exp] == '+' || text_[exp] == '-')) ++exp;
      if (exp < text_.size() && isDigit(text_[exp])) {
        while (exp < text_.size() && isDigit(text_[exp])) ++exp;
        end = exp;
      }
    }
    push(TokenKind::Number, end - pos_, std::string(text_.substr(pos_, end - pos_)));
  }

  // 'it''s' holds it's: a doubled quote stands for one.
  bool scanQuoted(char quote) {
    start_ = pos_;
    std::string value;
    std::size_t i = pos_ + 1;
    while (i < text_.size()) {
      if (text_[i] == quote) {
        if (i + 1 < text_.size() && text_[i + 1] == quote) {
          value += quote;
          i += 2;
          continue;
        }
        push(TokenKind::Text, i + 1 - pos_, std::move(value));
        tokens_.back().doubleQuoted = quote == '"';
        return true;
      }
      value += text_[i++];
    }
    return false;
  }

  bool scanDelimited(TokenKind kind, char close) {
    start_ = pos_;
    std::size_t end = text_.find(close, pos_ + 1);
    if (end == std::string_view::npos) return false;
    push(kind, end + 1 - pos_, std::string(text_.substr(pos_ + 1, end - pos_ - 1)));
    return true;
  }

  bool scanSymbol() {
    start_ = pos_;
    static constexpr std::string_view kTwoChar[] = {"<=", ">=", "<>", "!=", "||"};
    std::string_view rest = text_.substr(pos_);
    for (auto op : kTwoChar) {
      if (rest.starts_with(op)) {
        push(TokenKind::Symbol, 2, std::string(op));
        return true;
      }
    }
    static constexpr std::string_view kOneChar = "()+-*/\\=<>,;.&^%?:";
    if (kOneChar.find(text_[pos_]) == std::string_view::npos) return false;
    push(TokenKind::Symbol, 1, std::string(1, text_[pos_]));
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::size_t start_ = 0;
  std::vector<Token> tokens_;
};

}  // namespace

TokenizeResult tokenizeJet(std::string_view text) {
  if (holdsNul(text)) return TokenizeError{kNulRefused};
  return Scanner(text).run();
}

namespace {
// The four bytes that open a literal, a name or a date, as a table: the
// skeleton scan tests every byte of every lookup against it.
constexpr std::array<bool, 256> kOpensLiteral = [] {
  std::array<bool, 256> table{};
  for (unsigned char c : {'[', '#', '\'', '"'}) table[c] = true;
  return table;
}();
bool opensLiteral(char c) { return kOpensLiteral[static_cast<unsigned char>(c)]; }
}  // namespace

std::optional<LiteralSkeleton> skeletonOf(std::string_view text) {
  LiteralSkeleton out;
  if (!skeletonInto(text, out)) return std::nullopt;
  return out;
}

bool skeletonInto(std::string_view text, LiteralSkeleton& out) {
  // The same delimiters as the scanner: a quote, "[" or "#" where a token may
  // start opens a literal, a name or a date; nothing else can hold them.
  out.skeleton.clear();
  out.skeleton.reserve(text.size());
  std::size_t texts = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '[' || c == '#') {
      std::size_t end = text.find(c == '[' ? ']' : '#', i + 1);
      if (end == std::string_view::npos) return false;
      out.skeleton.append(text.substr(i, end + 1 - i));
      i = end + 1;
    } else if (c == '\'' || c == '"') {
      if (texts == out.texts.size()) out.texts.emplace_back();
      std::string& value = out.texts[texts++];
      value.clear();
      // Runs up to the next quote are copied whole; a doubled quote is one quote.
      std::size_t j = i + 1;
      while (true) {
        const std::size_t quote = text.find(c, j);
        if (quote == std::string_view::npos) return false;
        value.append(text.substr(j, quote - j));
        if (quote + 1 < text.size() && text[quote + 1] == c) {
          value += c;
          j = quote + 2;
          continue;
        }
        j = quote;
        break;
      }
      out.skeleton += c;
      out.skeleton += c;
      i = j + 1;
    } else {
      // A plain loop: find_first_of would search the delimiter set once per character.
      std::size_t next = i;
      while (next < text.size() && !opensLiteral(text[next])) ++next;
      out.skeleton.append(text.substr(i, next - i));
      i = next;
    }
  }
  out.texts.resize(texts);
  return true;
}

}  // namespace till::ado::jet
