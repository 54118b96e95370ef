/*
 * Runs statements in the engine's own dialect on a connection's handle, upgrades the text columns
 * of SQLite stores, and keeps the one registered store upgrade. upgradeTextFields reads each user
 * table's stored CREATE text from sqlite_schema and splits its column list at top-level commas. It
 * gives each text column the collation and size rules it lacks, then writes the changed
 * definitions back in one transaction and reindexes. setStoreUpgrade and registeredUpgrade share a
 * single slot guarded by a mutex.
 */
#include "platform/ado/native.h"

#include <mutex>
#include <optional>
#include <vector>

#include "platform/ado/connection.h"
#include "platform/ado/internal/jet_tokenizer.h"
#include "platform/ado/internal/jet_translate.h"
#include "platform/ado/internal/store.h"
#include "platform/automation/dispatch.h"

namespace till::ado {

// Goes straight to the handle, so several statements separated by ";" may be run at once.
void executeNative(Connection& connection, const std::string& sqliteStatement) {
  connection.handle().exec(sqliteStatement);
}

// Returns the first column of the first row as text; no row, or NULL, gives "". Reals go through
// std::to_string, so 2.5 gives "2.500000".
std::string nativeValue(Connection& connection, const std::string& sqliteQuery) {
  auto stmt = connection.handle().prepare(sqliteQuery);
  if (!stmt.step()) return {};
  const SqlValue value = stmt.column(0);
  if (const auto* text = std::get_if<std::string>(&value)) return *text;
  if (const auto* whole = std::get_if<std::int64_t>(&value)) return std::to_string(*whole);
  if (const auto* real = std::get_if<double>(&value)) return std::to_string(*real);
  return {};
}

namespace {

using TableColumn = store::DeclaredColumn;

// An entry of the column list that starts with one of these words is a table constraint, not a
// column.
bool isTableConstraint(const jet::Token& t) {
  if (t.kind != jet::TokenKind::Word) return false;
  for (std::string_view word : {"CONSTRAINT", "PRIMARY", "UNIQUE", "CHECK", "FOREIGN"})
    if (namesEqual(t.value, word)) return true;
  return false;
}

// One entry of a column list with the rules of Jet's text it lacks appended
// (a column's constraints may stand in any order).
std::string withTextRules(const std::vector<jet::Token>& item, const std::vector<TableColumn>& columns) {
  std::string text;
  for (const auto& t : item) text += t.text;
  auto first = std::find_if(item.begin(), item.end(), [](const jet::Token& t) { return t.kind != jet::TokenKind::Space; });
  // Empty entries, table constraints, unknown columns and columns not of the text kind are kept
  // unchanged.
  if (first == item.end() || isTableConstraint(*first)) return text;
  auto column = std::find_if(columns.begin(), columns.end(),
                             [&](const TableColumn& c) { return namesEqual(c.name, first->value); });
  if (column == columns.end() || jet::columnKindOfDeclaredType(column->declared) != jet::ColumnKind::Text) return text;
  bool collated = false, sized = false;
  const std::string sizeName = jet::fieldSizeConstraintName(column->name);
  // A column counts as collated when COLLATE appears anywhere in it, and as sized when a text
  // token equals its size constraint's name.
  for (const auto& t : item) {
    collated = collated || (t.kind == jet::TokenKind::Word && namesEqual(t.value, "COLLATE"));
    sized = sized || (t.kind == jet::TokenKind::Text && t.value == sizeName);
  }
  while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\t')) text.pop_back();
  if (!collated) text += jet::kTextCollationRule;
  if (!sized) text += jet::fieldSizeRule(column->name, jet::textSizeOfDeclaredType(column->declared));
  return text;
}

// A table's stored definition with every text column given Jet's rules, or
// no value when it needs none (or is not a definition this can read).
std::optional<std::string> upgradedDefinition(const std::string& sql, const std::vector<TableColumn>& columns) {
  auto tokenized = jet::tokenizeJet(sql);
  if (!std::holds_alternative<std::vector<jet::Token>>(tokenized)) return std::nullopt;
  const auto& tokens = std::get<std::vector<jet::Token>>(tokenized);
  const auto isSymbol = [&](std::size_t i, const char* s) {
    return tokens[i].kind == jet::TokenKind::Symbol && tokens[i].value == s;
  };
  // The first "(" opens the column list.
  std::size_t open = 0;
  while (open < tokens.size() && !isSymbol(open, "(")) ++open;
  if (open == tokens.size()) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i <= open; ++i) out += tokens[i].text;
  int depth = 0;
  std::vector<jet::Token> item;
  std::size_t i = open + 1;
  for (; i < tokens.size(); ++i) {
    if (isSymbol(i, "(")) ++depth;
    // Nested parentheses, such as a type's size or a CHECK, raise and lower depth, so commas
    // inside them do not split an entry. Only a ")" at depth 0 closes the list.
    if (isSymbol(i, ")") && depth-- == 0) break;
    if (depth == 0 && isSymbol(i, ",")) {
      out += withTextRules(item, columns) + ",";
      item.clear();
    } else {
      item.push_back(tokens[i]);
    }
  }
  // A list with no closing ")" is not a definition this can read.
  if (i == tokens.size()) return std::nullopt;
  out += withTextRules(item, columns);
  for (; i < tokens.size(); ++i) out += tokens[i].text;
  // No value when nothing changed, so the caller rewrites only tables that need it.
  if (out == sql) return std::nullopt;
  return out;
}

struct Upgrades {
  std::mutex mutex;
  StoreUpgrade upgrade;
};
// Allocated once and never destroyed, so it can still be reached while the process exits.
Upgrades& upgrades() {
  static Upgrades* u = new Upgrades;
  return *u;
}

}  // namespace

bool storeOnServer(Connection& connection) { return connection.handle().engine() == store::Engine::Postgres; }

int upgradeTextFields(Connection& connection) {
  store::Handle& h = connection.handle();
  // Stores on PostgreSQL have nothing to upgrade, and report 0 tables.
  if (h.engine() != store::Engine::Sqlite) return 0;
  std::vector<std::pair<std::string, std::string>> changed;  // name, new definition
  {
    // Skips SQLite's own tables (the ESCAPE makes "_" literal), tables with no stored SQL, and the
    // store's system table, which is bound as the parameter.
    auto tables = h.prepare("SELECT name, sql FROM sqlite_schema WHERE type = 'table' AND sql IS NOT NULL "
                            "AND name NOT LIKE 'sqlite\\_%' ESCAPE '\\' AND name <> ?");
    tables.bind({std::string(store::kStoreTable)});
    while (tables.step()) {
      const std::string name = std::get<std::string>(tables.column(0));
      if (auto sql = upgradedDefinition(std::get<std::string>(tables.column(1)), store::declaredColumns(h, name)))
        changed.emplace_back(name, std::move(*sql));
    }
  }
  if (changed.empty()) return 0;
  // SQLite cannot alter a column's collation: the stored definitions are
  // rewritten in one transaction, the schema version moved on so that every
  // connection reads them again, and the indexes rebuilt in the new order.
  const bool own = !h.inTransaction();
  if (own) h.exec("BEGIN IMMEDIATE");
  try {
    // Read inside the transaction and raised by one (12 becomes 13), so every connection reads the
    // rewritten definitions again.
    const std::string version = nativeValue(connection, "PRAGMA schema_version");
    h.exec("PRAGMA writable_schema = ON");
    for (const auto& [name, sql] : changed) {
      auto update = h.prepare("UPDATE sqlite_schema SET sql = ? WHERE type = 'table' AND name = ?");
      update.bind({sql, name});
      update.step();
    }
    h.exec("PRAGMA schema_version = " + std::to_string(std::stoll(version) + 1));
    h.exec("PRAGMA writable_schema = OFF");
    h.exec("REINDEX");
    if (own) h.exec("COMMIT");
  } catch (...) {
    // writable_schema is always switched off again, but the rollback happens only for a
    // transaction begun here; the error is then rethrown.
    h.exec("PRAGMA writable_schema = OFF");
    if (own) h.exec("ROLLBACK");
    throw;
  }
  // The count of tables whose definitions were rewritten.
  return static_cast<int>(changed.size());
}

void setStoreUpgrade(StoreUpgrade upgrade) {
  auto& u = upgrades();
  std::lock_guard lock(u.mutex);
  u.upgrade = std::move(upgrade);
}

// Returns a copy taken under the lock, so the caller runs the upgrade without holding the mutex.
StoreUpgrade store::registeredUpgrade() {
  auto& u = upgrades();
  std::lock_guard lock(u.mutex);
  return u.upgrade;
}

}  // namespace till::ado
