// Tokenizer of the Jet SQL dialect.
//
// Contract
//   tokenizeJet(text) splits a Jet statement into tokens, keeping every byte:
//   joining the `text` of all tokens gives the input back. It knows Jet's
//   lexical forms: 'text' and "text" (a doubled quote stands for itself),
//   [bracketed names] (which may hold blanks, "/", "$", ";", anything but "]"),
//   #date literals#, numbers, words (ASCII letters, digits, "_" and any
//   non-ASCII UTF-8 character, so Chinese names need no brackets), "!" between
//   names, and operators. A word is not classified further: keywords are
//   recognised by the rewrite, case-insensitively.
//
//   Errors (as a value): an unterminated quote, bracket or date literal, a
//   character Jet does not know, each with a message that names it; the
//   character NUL anywhere, even in a literal (kNulRefused, sql_value.h).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace till::ado::jet {

enum class TokenKind {
  Space,      // blanks, tabs, line breaks
  Word,       // identifier or keyword
  Bracketed,  // [name]; `value` holds the name without brackets
  Text,       // 'x' or "x"; `value` holds the text with quotes undoubled
  Number,     // 12, 1.5, .5, 1e3
  Date,       // #...#; `value` holds what stands between the # signs
  Bang,       // !
  Symbol,     // ( ) , ; . * + - / = < > <= >= <> & etc.
};

struct Token {
  TokenKind kind;
  std::string text;   // the token as written
  std::string value;  // the decoded content (see TokenKind)
  bool doubleQuoted = false;  // a Text token written between double quotes
};

struct TokenizeError {
  std::string message;
};

using TokenizeResult = std::variant<std::vector<Token>, TokenizeError>;

TokenizeResult tokenizeJet(std::string_view text);

// A statement with the contents of its text literals taken out: `skeleton`
// is the statement with every literal written empty ('x' becomes '', "it''s"
// becomes ""), `texts` the literals' values in order, as tokenizeJet decodes
// them. Two statements with one skeleton tokenize alike but for the values of
// their text literals. No value when tokenizeJet would refuse the statement's
// quotes, brackets or dates. It reads the text once and makes no tokens: the
// lookups the till makes on every key press are found by it.
struct LiteralSkeleton {
  std::string skeleton;
  std::vector<std::string> texts;
};
std::optional<LiteralSkeleton> skeletonOf(std::string_view text);
// The same into `out`, reusing its storage; false (and `out` unspecified)
// where skeletonOf has no value.
bool skeletonInto(std::string_view text, LiteralSkeleton& out);

}  // namespace till::ado::jet
