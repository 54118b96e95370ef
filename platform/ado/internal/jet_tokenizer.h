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
//   Errors (as a value): an unterminated quote, bracket or date literal, or a
//   character Jet does not know, each with a message that names it.
#pragma once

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

}  // namespace till::ado::jet
