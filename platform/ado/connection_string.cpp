/*
 * Turns a "key=value;key=value" connection string into ConnectionSettings and gives the store's
 * database password from the settings. parseConnectionString walks the text one entry at a time:
 * trim cleans each key, readValue reads each value and leaves the position on the ";" that ends
 * it, and the provider is checked once all entries are read. parsedConnectionString wraps the
 * parser with a per-thread memory of the last string and its result.
 */
#include "platform/ado/connection_string.h"

#include "platform/ado/ado_errors.h"
#include "platform/automation/automation_error.h"
#include "platform/automation/dispatch.h"
#include "platform/settings/settings.h"

namespace till::ado {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// Reads one value starting at `pos` (after "="); quoted values may hold ";".
std::string readValue(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  // A quoted value runs to its closing quote, and a doubled quote inside it stands for one quote.
  // Anything between the closing quote and the next ";" is dropped, so "'a;b' x;" gives a;b. With
  // no closing quote, the value runs to the end of the text.
  if (pos < text.size() && (text[pos] == '"' || text[pos] == '\'')) {
    char quote = text[pos++];
    std::string value;
    while (pos < text.size()) {
      if (text[pos] == quote) {
        if (pos + 1 < text.size() && text[pos + 1] == quote) {  // doubled quote
          value += quote;
          pos += 2;
          continue;
        }
        ++pos;
        break;
      }
      value += text[pos++];
    }
    while (pos < text.size() && text[pos] != ';') ++pos;
    return value;
  }
  // An unquoted value runs to the next ";" or to the end, and its blanks and tabs are trimmed.
  std::size_t end = text.find(';', pos);
  if (end == std::string_view::npos) end = text.size();
  std::string value(trim(text.substr(pos, end - pos)));
  pos = end;
  return value;
}

}  // namespace

const ConnectionSettings& parsedConnectionString(const std::string& text) {
  // The till opens a connection with the same string for every lookup: the
  // last string parsed on this thread is known without reading it again.
  thread_local std::string lastText;
  thread_local ConnectionSettings lastSettings;
  thread_local bool known = false;
  if (!known || text != lastText) {
    known = false;  // a string that fails to parse leaves nothing remembered
    lastSettings = parseConnectionString(text);
    lastText = text;
    known = true;
  }
  return lastSettings;
}

ConnectionSettings parseConnectionString(std::string_view text) {
  ConnectionSettings out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t eq = text.find('=', pos);
    std::size_t semi = text.find(';', pos);
    // A ";" that comes before any "=" ends an entry that has no "=". A blank entry such as the one
    // in ";;" is skipped, and any other such entry is refused.
    if (semi != std::string_view::npos && (eq == std::string_view::npos || semi < eq)) {
      if (!trim(text.substr(pos, semi - pos)).empty())
        throw AutomationError(err::kArgumentsWrongType, kErrorSource,
                              "Connection string entry without '=': " + std::string(trim(text.substr(pos, semi - pos))));
      pos = semi + 1;
      continue;
    }
    // When no "=" is left, only blanks may remain after the last ";".
    if (eq == std::string_view::npos) {
      if (!trim(text.substr(pos)).empty())
        throw AutomationError(err::kArgumentsWrongType, kErrorSource,
                              "Connection string entry without '=': " + std::string(trim(text.substr(pos))));
      break;
    }
    std::string_view key = trim(text.substr(pos, eq - pos));
    pos = eq + 1;
    std::string value = readValue(text, pos);
    if (pos < text.size()) ++pos;  // the ";"
    // Each match overwrites the field, so a later key wins. Keys not listed here fall through and
    // are ignored.
    if (namesEqual(key, "provider")) {
      out.provider = std::move(value);
    } else if (namesEqual(key, "data source")) {
      // For example, "a\b" becomes "a/b".
      for (auto& c : value)
        if (c == '\\') c = '/';
      out.dataSource = std::move(value);
    } else if (namesEqual(key, "jet oledb:database password")) {
      out.password = std::move(value);
    } else if (namesEqual(key, "user id")) {
      out.userId = std::move(value);
    } else if (namesEqual(key, "persist security info")) {
      // Only a value that matches "true" sets the flag, so "yes" or "1" leave it false.
      out.persistSecurityInfo = namesEqual(value, "true");
    }
  }
  // A string that names no provider is accepted. Only a provider that is named and differs from
  // kJetProvider is refused.
  if (!out.provider.empty() && !namesEqual(out.provider, kJetProvider))
    throw AutomationError(err::kProviderNotFound, kErrorSource,
                          "Provider cannot be found. It may not be properly installed: " + out.provider);
  return out;
}

std::string storePassword() { return settings::databasePassword(); }

}  // namespace till::ado
