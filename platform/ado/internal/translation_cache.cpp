#include "platform/ado/internal/translation_cache.h"

#include <mutex>
#include <unordered_map>

#include "platform/ado/ado_errors.h"
#include "platform/automation/automation_error.h"

namespace till::ado {
namespace {

constexpr std::size_t kMaxCachedTranslations = 4096;

struct Cache {
  std::mutex mutex;
  std::unordered_map<std::string, std::shared_ptr<const jet::Translation>> entries;
};

Cache& cache() {
  static Cache* c = new Cache;
  return *c;
}

}  // namespace

std::shared_ptr<const jet::Translation> translated(const std::string& text) {
  auto& c = cache();
  {
    std::lock_guard lock(c.mutex);
    auto it = c.entries.find(text);
    if (it != c.entries.end()) return it->second;
  }
  auto result = jet::translateJet(text);
  if (auto* error = std::get_if<jet::TranslateError>(&result)) throw AutomationError(error->number, kErrorSource, error->message);
  auto entry = std::make_shared<const jet::Translation>(std::get<jet::Translation>(std::move(result)));
  std::lock_guard lock(c.mutex);
  if (c.entries.size() >= kMaxCachedTranslations) c.entries.clear();
  c.entries.emplace(text, entry);
  return entry;
}

}  // namespace till::ado
