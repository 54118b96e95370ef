// The Jet dialect: tokenizer, rewrite into SQLite and the translation cache,
// fed any text. Besides "no crash, no undefined behaviour" it checks:
// - the tokenizer keeps every byte, and the literal skeleton agrees with it;
// - a translation never holds a comment opener (-- or /*) outside a quoted
//   literal or name, so no input can hide part of a statement from SQLite,
//   and it has one ? per bound parameter;
// - the cache gives what direct translation gives, for the statement and for
//   its siblings of the same shape (the same statement with other texts).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "platform/ado/internal/jet_tokenizer.h"
#include "platform/ado/internal/jet_translate.h"
#include "platform/ado/internal/translation_cache.h"
#include "platform/automation/automation_error.h"

namespace till::ado::jet {
namespace {

// Where in SQLite's text a quoted literal or name ends, from its opening quote.
std::size_t closingQuote(std::string_view sql, std::size_t open) {
  const char close = sql[open] == '[' ? ']' : sql[open];
  for (std::size_t i = open + 1; i < sql.size(); ++i) {
    if (sql[i] != close) continue;
    if (close != ']' && i + 1 < sql.size() && sql[i + 1] == close) {
      ++i;  // a doubled quote stands for itself
      continue;
    }
    return i;
  }
  return sql.size();
}

struct Outside {
  bool commentOpener = false;
  std::size_t placeholders = 0;
};

// What SQLite's own tokenizer sees outside literals and quoted names.
Outside scanOutsideLiterals(std::string_view sql) {
  Outside found;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      i = closingQuote(sql, i);
      continue;
    }
    const char next = i + 1 < sql.size() ? sql[i + 1] : '\0';
    if ((c == '-' && next == '-') || (c == '/' && next == '*')) found.commentOpener = true;
    if (c == '?') ++found.placeholders;
  }
  return found;
}

void checkTokenizer(std::string_view text) {
  auto tokenized = tokenizeJet(text);
  const auto* tokens = std::get_if<std::vector<Token>>(&tokenized);
  if (!tokens) return;
  std::string joined;
  std::size_t texts = 0;
  for (const Token& t : *tokens) {
    joined += t.text;
    if (t.kind == TokenKind::Text) ++texts;
  }
  FUZZ_CHECK(joined == text, "tokens do not give the input back");
  auto skeleton = skeletonOf(text);
  FUZZ_CHECK(skeleton.has_value(), "no skeleton for a statement the tokenizer reads");
  FUZZ_CHECK(skeleton->texts.size() == texts, "skeleton and tokenizer count different text literals");
}

void checkTranslation(const Translation& t) {
  const Outside outside = scanOutsideLiterals(t.sql);
  FUZZ_CHECK(!outside.commentOpener, "comment opener outside a literal: " + t.sql);
  FUZZ_CHECK(outside.placeholders == t.params.size(), "placeholders and parameters differ: " + t.sql);
  FUZZ_CHECK(t.paramTokens.size() == t.params.size(), "a parameter without its token: " + t.sql);
}

bool sameRange(const std::optional<ExternalRange>& a, const std::optional<ExternalRange>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->database == b->database && a->header == b->header && a->sheet == b->sheet && a->range == b->range);
}

bool sameSource(const std::optional<SingleSource>& a, const std::optional<SingleSource>& b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || (a->table == b->table && a->alias == b->alias && a->selectListAt == b->selectListAt &&
                a->fromAt == b->fromAt && a->paramsInSelectList == b->paramsInSelectList);
}

bool sameTranslation(const Translation& a, const Translation& b) {
  return a.kind == b.kind && a.sql == b.sql && a.params == b.params && sameRange(a.external, b.external) &&
         a.appendByName == b.appendByName && a.target == b.target && sameSource(a.source, b.source) &&
         a.paramTokens == b.paramTokens;
}

// The cache's answer must be the direct translation's, refusals included.
void checkCacheAgrees(const std::string& text) {
  const TranslateResult direct = translateJet(text);
  try {
    auto cached = translated(text);
    const auto* expected = std::get_if<Translation>(&direct);
    FUZZ_CHECK(expected != nullptr, "the cache translates what direct translation refuses: " + text);
    FUZZ_CHECK(sameTranslation(*cached, *expected), "the cache differs from direct translation: " + text);
    checkTranslation(*cached);
  } catch (const AutomationError& e) {
    const auto* expected = std::get_if<TranslateError>(&direct);
    FUZZ_CHECK(expected != nullptr, "the cache refuses what direct translation takes: " + text);
    FUZZ_CHECK(expected->number == e.number() && expected->message == e.description(),
               "the cache refuses differently: " + text);
  }
}

// The statement again with each text literal's content replaced.
std::string withTexts(const std::vector<Token>& tokens, std::string_view replacement) {
  std::string out;
  for (const Token& t : tokens) {
    if (t.kind != TokenKind::Text) {
      out += t.text;
      continue;
    }
    const char quote = t.doubleQuoted ? '"' : '\'';
    out += quote;
    for (char c : replacement) {
      if (c == quote) out += quote;
      out += c;
    }
    out += quote;
  }
  return out;
}

}  // namespace
}  // namespace till::ado::jet

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace till::ado::jet;
  const std::string text(reinterpret_cast<const char*>(data), size);
  checkTokenizer(text);
  const TranslateResult direct = translateJet(text);
  if (const auto* t = std::get_if<Translation>(&direct)) checkTranslation(*t);
  checkCacheAgrees(text);
  checkCacheAgrees(text);  // now from the cache
  if (auto tokenized = tokenizeJet(text); const auto* tokens = std::get_if<std::vector<Token>>(&tokenized)) {
    // Texts the rewrite might look at: none, a quote of each kind, a date, a range.
    for (std::string_view other : {"", "it's \"x\"", "2026-12-13", "Excel 8.0;HDR=NO", "--", "/*"})
      checkCacheAgrees(withTexts(*tokens, other));
  }
  return 0;
}
