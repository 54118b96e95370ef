#include "platform/ado/internal/translation_cache.h"

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "platform/ado/ado_errors.h"
#include "platform/automation/automation_error.h"

namespace till::ado {
namespace {

constexpr std::size_t kMaxCachedTranslations = 4096;
constexpr int kNotAText = -1;

// A translation that serves every statement of one skeleton (the statement
// with its text literals emptied, jet_tokenizer.h). The till runs the same
// lookup with a new code each time ("... where 编码= "X""): those statements
// share one translation, each with its own texts as parameters.
struct ShapeEntry {
  std::shared_ptr<const jet::Translation> translation;
  std::vector<int> textOfParam;  // per parameter: which text literal it is, or kNotAText
  // The copy handed out last. Once its holders have let it go it is handed
  // out again with the next statement's texts: a lookup then copies no
  // statement and allocates nothing here.
  std::shared_ptr<jet::Translation> spare = nullptr;
};

// Which text literal each parameter is, when every text literal became
// exactly one parameter, in order and unchanged: then the rewrite did not
// look at the texts, and another statement of the skeleton takes its own.
// No value when the translation is not of that kind.
std::optional<std::vector<int>> textsAsParameters(const jet::Translation& t, const std::vector<jet::Token>& tokens,
                                                  const std::vector<std::string>& texts) {
  std::vector<int> ordinal(tokens.size(), kNotAText);
  int count = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i)
    if (tokens[i].kind == jet::TokenKind::Text) {
      if (count >= static_cast<int>(texts.size()) || tokens[i].value != texts[static_cast<std::size_t>(count)])
        return std::nullopt;
      ordinal[i] = count++;
    }
  if (count != static_cast<int>(texts.size())) return std::nullopt;

  std::vector<int> textOfParam;
  int next = 0;
  for (std::size_t k = 0; k < t.params.size(); ++k) {
    int text = ordinal[t.paramTokens[k]];
    if (text != kNotAText) {
      const auto* value = std::get_if<std::string>(&t.params[k]);
      if (text != next || !value || *value != texts[static_cast<std::size_t>(text)]) return std::nullopt;
      ++next;
    }
    textOfParam.push_back(text);
  }
  if (next != count) return std::nullopt;
  return textOfParam;
}

// Called with the cache locked. The spare's only other holders are callers
// that were handed it: when it has none, nobody can reach it but the cache.
std::shared_ptr<const jet::Translation> withTexts(ShapeEntry& entry, const std::vector<std::string>& texts) {
  if (entry.spare && entry.spare.use_count() == 1) {
    // Pairs with the release of the last holder's reference: its reads of
    // the old texts happen before they are overwritten.
    std::atomic_thread_fence(std::memory_order_acquire);
  } else {
    entry.spare = std::make_shared<jet::Translation>(*entry.translation);
  }
  jet::Translation& t = *entry.spare;
  for (std::size_t k = 0; k < t.params.size(); ++k)
    if (int text = entry.textOfParam[k]; text != kNotAText)
      std::get<std::string>(t.params[k]).assign(texts[static_cast<std::size_t>(text)]);
  return entry.spare;
}

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const jet::Translation>> byText;
  std::unordered_map<std::string, ShapeEntry> byShape;
};

Cache& cache(jet::Dialect dialect) {
  static Cache* sqlite = new Cache;
  static Cache* postgres = new Cache;
  return dialect == jet::Dialect::Postgres ? *postgres : *sqlite;
}

template <typename Map, typename Value>
void keep(Map& map, std::string key, Value value) {
  if (map.size() >= kMaxCachedTranslations) map.clear();
  map.emplace(std::move(key), std::move(value));
}

[[noreturn]] void refuse(int number, const std::string& message) { throw AutomationError(number, kErrorSource, message); }

}  // namespace

std::shared_ptr<const jet::Translation> translated(const std::string& text, jet::Dialect dialect) {
  auto& c = cache(dialect);
  // Reused by every lookup of the thread, so that finding a shape allocates nothing.
  thread_local jet::LiteralSkeleton skeleton;
  const bool hasTexts = jet::skeletonInto(text, skeleton) && !skeleton.texts.empty();
  {
    std::lock_guard lock(c.mutex);
    if (hasTexts)
      if (auto it = c.byShape.find(skeleton.skeleton); it != c.byShape.end()) return withTexts(it->second, skeleton.texts);
    if (auto it = c.byText.find(text); it != c.byText.end()) return it->second;
  }

  auto tokenized = jet::tokenizeJet(text);
  if (auto* error = std::get_if<jet::TokenizeError>(&tokenized)) refuse(err::kProviderErrorsInCommand, error->message);
  const auto& tokens = std::get<std::vector<jet::Token>>(tokenized);
  auto result = jet::translateTokens(tokens, dialect);
  if (auto* error = std::get_if<jet::TranslateError>(&result)) refuse(error->number, error->message);
  auto entry = std::make_shared<const jet::Translation>(std::get<jet::Translation>(std::move(result)));

  std::lock_guard lock(c.mutex);
  std::optional<std::vector<int>> textOfParam;
  if (hasTexts) textOfParam = textsAsParameters(*entry, tokens, skeleton.texts);
  if (textOfParam) keep(c.byShape, skeleton.skeleton, ShapeEntry{entry, std::move(*textOfParam)});
  else keep(c.byText, text, entry);
  return entry;
}

}  // namespace till::ado
