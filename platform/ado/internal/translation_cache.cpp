#include "platform/ado/internal/translation_cache.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/ado/ado_errors.h"
#include "platform/automation/automation_error.h"

namespace till::ado {
namespace {

constexpr std::size_t kMaxCachedTranslations = 4096;

// A statement's shape: its tokens with every text literal left out. The till
// runs the same lookup with a new code each time ("... where 编码= "X""):
// statements of one shape share one translation, with the new texts as its
// parameters. Each token is written with its kind and length, so two token
// lists never give the same key.
std::string shapeKey(const std::vector<jet::Token>& tokens) {
  std::string key;
  for (const auto& t : tokens) {
    key += static_cast<char>('A' + static_cast<int>(t.kind));
    if (t.kind == jet::TokenKind::Text) continue;
    key += std::to_string(t.text.size());
    key += ':';
    key += t.text;
  }
  return key;
}

bool hasTexts(const std::vector<jet::Token>& tokens) {
  return std::any_of(tokens.begin(), tokens.end(), [](const jet::Token& t) { return t.kind == jet::TokenKind::Text; });
}

// A shape's translation may serve other texts when each text literal became
// exactly one parameter, in order and unchanged: then the rewrite did not
// look at the texts, and the parameters of another statement of the shape
// are its own texts.
bool servesItsShape(const jet::Translation& t, const std::vector<jet::Token>& tokens) {
  std::vector<std::size_t> texts;
  for (std::size_t i = 0; i < tokens.size(); ++i)
    if (tokens[i].kind == jet::TokenKind::Text) texts.push_back(i);
  std::size_t next = 0;
  for (std::size_t k = 0; k < t.params.size(); ++k) {
    std::size_t token = t.paramTokens[k];
    if (tokens[token].kind != jet::TokenKind::Text) continue;
    if (next >= texts.size() || texts[next] != token) return false;
    const auto* value = std::get_if<std::string>(&t.params[k]);
    if (!value || *value != tokens[token].value) return false;
    ++next;
  }
  return next == texts.size();
}

// The shape's translation with the texts of `tokens` as its text parameters.
std::shared_ptr<const jet::Translation> withTexts(const jet::Translation& shape,
                                                  const std::vector<jet::Token>& tokens) {
  auto t = std::make_shared<jet::Translation>(shape);
  for (std::size_t k = 0; k < t->params.size(); ++k) {
    const jet::Token& token = tokens[t->paramTokens[k]];
    if (token.kind == jet::TokenKind::Text) t->params[k] = token.value;
  }
  return t;
}

using Entries = std::unordered_map<std::string, std::shared_ptr<const jet::Translation>>;

struct Cache {
  std::mutex mutex;
  Entries byText;
  Entries byShape;
};

Cache& cache() {
  static Cache* c = new Cache;
  return *c;
}

std::shared_ptr<const jet::Translation> find(Cache& c, const Entries& entries, const std::string& key) {
  std::lock_guard lock(c.mutex);
  auto it = entries.find(key);
  return it == entries.end() ? nullptr : it->second;
}

void keep(Entries& entries, std::string key, std::shared_ptr<const jet::Translation> entry) {
  if (entries.size() >= kMaxCachedTranslations) entries.clear();
  entries.emplace(std::move(key), std::move(entry));
}

[[noreturn]] void refuse(int number, const std::string& message) { throw AutomationError(number, kErrorSource, message); }

}  // namespace

std::shared_ptr<const jet::Translation> translated(const std::string& text) {
  auto& c = cache();
  if (auto hit = find(c, c.byText, text)) return hit;

  auto tokenized = jet::tokenizeJet(text);
  if (auto* error = std::get_if<jet::TokenizeError>(&tokenized)) refuse(err::kProviderErrorsInCommand, error->message);
  const auto& tokens = std::get<std::vector<jet::Token>>(tokenized);
  std::string shape = shapeKey(tokens);
  if (auto hit = find(c, c.byShape, shape)) return withTexts(*hit, tokens);

  auto result = jet::translateTokens(tokens);
  if (auto* error = std::get_if<jet::TranslateError>(&result)) refuse(error->number, error->message);
  auto entry = std::make_shared<const jet::Translation>(std::get<jet::Translation>(std::move(result)));
  std::lock_guard lock(c.mutex);
  // A statement without texts is found by its text, before any tokenizing.
  if (hasTexts(tokens) && servesItsShape(*entry, tokens)) keep(c.byShape, std::move(shape), entry);
  else keep(c.byText, text, entry);
  return entry;
}

}  // namespace till::ado
