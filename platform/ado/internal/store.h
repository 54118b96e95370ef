// The store: the files or servers that hold a till database, their pooled
// handles and prepared statements, on either of two engines.
//
// Contract
//   The engine is chosen in one place, by the Data Source of the connection
//   string (engineOf): a "postgresql://" or "postgres://" URI names a
//   database on a PostgreSQL server (pg_store.h); anything else is the path
//   of a SQLite file. Everything above this header speaks to a Handle and
//   its Statements and does not know which engine is behind them.
//
//   A SQLite store is a file in WAL mode holding, besides the user's tables,
//   the system table kStoreTable with the Argon2id verifier of its database
//   password (none when it was created without one). A PostgreSQL store is a
//   database holding the same table (pg_store.h).
//
//   acquire(dataSource, password) hands out a Handle on the store: from a
//   per-store pool when one is idle, else newly opened (SQLite: busy
//   timeout, SQLite's double-quoted-string fallback switched off, strcomp
//   and till_password_hash registered: native.h). The
//   password is checked against the verifier once per process, store and
//   password. Releasing the last reference returns the handle to the pool,
//   rolling back a transaction left open. Errors (AutomationError): no such
//   file (kProviderFailed, "Could not find file '...'"), a file that is not a
//   store (kProviderFailed, "Unrecognized database format '...'"), a wrong
//   password (kProviderAuthFailed, "Not a valid password."); a server that
//   cannot be reached or refuses the login (kProviderFailed, naming it).
//
//   Checkpoints (SQLite): a handle copies the WAL into the file (passively, never
//   waiting for readers) each time the WAL has grown by kCheckpointFrames
//   since its last checkpoint, not at every commit past a fixed length: a
//   keyset snapshot open while rows are added keeps the WAL from restarting,
//   and SQLite's own rule would then sync at every commit.
//
//   createStore(dataSource, password) makes a new, empty store; an existing
//   file (or a server database that already holds a store) is an error
//   (kProviderStoreExists).
//
//   Handle::prepare(sql) leases a prepared statement: the same text reuses
//   one prepared statement while it is not in use, so a statement shape is
//   compiled once per handle. `sql` is in the handle's dialect() with "?"
//   for each parameter. Statement::step throws provider errors translated
//   from the engine's (unknown table or field, duplicate key, required
//   field, text longer than its field (err::kProviderFieldTooSmall), locked
//   store, syntax) with messages that name the problem, the same numbers
//   and messages on both engines.
//
//   Rows are addressed by a key of 64 bits that the engine gives
//   (rowKeyOf / rowKeyIs): SQLite's rowid; on PostgreSQL the row's
//   physical address, which moves when the row is updated, so an UPDATE or
//   INSERT written with keyReturning() returns the row's new key as its one
//   result row (on SQLite it returns none and lastInsertKey() answers).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/ado/internal/jet_translate.h"
#include "platform/ado/internal/sql_value.h"
#include "platform/automation/variant.h"
#include "platform/security/password.h"

struct sqlite3;

namespace till::ado {
class Connection;
}

namespace till::ado::store {

// The page cache of each store handle, in KiB (SQLite's default is 2 MiB).
inline constexpr int kPageCacheKiB = 32 * 1024;

inline constexpr const char* kStoreTable = "till_store";
// The row of kStoreTable that holds the verifier of the database password.
inline constexpr const char* kVerifierName = "verifier";
// Tables whose names start so are the store's own (system tables), not the shop's.
inline constexpr const char* kSystemTablePrefix = "till_";
inline constexpr int kBusyTimeoutMs = 5000;
inline constexpr int kCheckpointFrames = 1000;  // SQLite's default auto-checkpoint length

class Handle;

enum class Engine { Sqlite, Postgres };

// The engine the Data Source names: Postgres for a postgresql:// or
// postgres:// URI, else Sqlite (a file path).
Engine engineOf(std::string_view dataSource);

// One result column as the store describes it: its name, the kind of value
// its declared type holds, and the base table and column it shows (both
// empty when the query computes it).
struct ResultColumn {
  std::string name;
  jet::ColumnKind kind;
  std::string table;
  std::string origin;
};
using ResultColumns = std::vector<ResultColumn>;

// One prepared statement of an engine, leased through a Statement.
// release() ends the lease: a statement kept in its handle's cache is reset
// and marked free; one prepared outside the cache deletes itself.
class PreparedStatement {
 public:
  virtual ~PreparedStatement() = default;
  virtual void bind(const std::vector<SqlValue>& params, std::size_t first, std::size_t count) = 0;
  virtual bool step() = 0;
  // Makes the statement ready to be bound and stepped again.
  virtual void reset() = 0;
  virtual int columnCount() const = 0;
  virtual SqlValue column(int i) const = 0;
  virtual std::int64_t integer(int i) const = 0;
  // Column i of the current row as the Variant a field of `kind` shows.
  virtual Variant variant(int i, jet::ColumnKind kind) const = 0;
  virtual std::shared_ptr<const ResultColumns> resultColumns() = 0;
  virtual void release() = 0;
};

// A leased prepared statement; handed back to its handle's cache on
// destruction (deleted when it was prepared outside the cache).
class Statement {
 public:
  Statement() = default;
  explicit Statement(PreparedStatement* prepared) : prepared_(prepared) {}
  Statement(Statement&& other) noexcept { *this = std::move(other); }
  Statement& operator=(Statement&& other) noexcept;
  ~Statement() { release(); }

  explicit operator bool() const { return prepared_ != nullptr; }
  // Binds params[first ...] to the statement's parameters in order; a text
  // holding NUL is refused (kProviderErrorsInCommand, kNulRefused),
  // whatever path it came by.
  void bind(const std::vector<SqlValue>& params, std::size_t first = 0, std::size_t count = SIZE_MAX) {
    prepared_->bind(params, first, count);
  }
  // One step: true when a row is ready, false when the statement is done.
  bool step() { return prepared_->step(); }
  void reset() { prepared_->reset(); }
  int columnCount() const { return prepared_->columnCount(); }
  SqlValue column(int i) const { return prepared_->column(i); }
  std::int64_t integer(int i) const { return prepared_->integer(i); }
  Variant variant(int i, jet::ColumnKind kind) const { return prepared_->variant(i, kind); }
  // All result columns, described once per cached statement shape.
  std::shared_ptr<const ResultColumns> resultColumns() const { return prepared_->resultColumns(); }
  void release() {
    if (prepared_) std::exchange(prepared_, nullptr)->release();
  }

 private:
  PreparedStatement* prepared_ = nullptr;
};

// A table's columns in order with their declared types (none for no such table).
struct DeclaredColumn {
  std::string name;
  std::string declared;
};

// A table or view of the store, as the catalogue lists it.
struct SchemaObject {
  std::string name;
  bool view;
};

class Handle {
 public:
  Handle(std::string dataSource, std::string poolKey) : path_(std::move(dataSource)), poolKey_(std::move(poolKey)) {}
  virtual ~Handle() = default;
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  virtual Engine engine() const = 0;
  const std::string& poolKey() const { return poolKey_; }
  // The Data Source: the file's path or the server's URI.
  const std::string& path() const { return path_; }
  virtual Statement prepare(const std::string& sql) = 0;
  // Runs statements without results (BEGIN, COMMIT, DDL), several separated
  // by ";"; throws provider errors.
  virtual void exec(const std::string& sql) = 0;
  virtual bool inTransaction() const = 0;
  // Begins a read transaction that sees one snapshot of the store throughout.
  virtual void beginSnapshot() = 0;
  // The rows the last INSERT, UPDATE or DELETE on this handle changed.
  virtual std::int64_t changes() const = 0;
  // The key of the row the last INSERT made (when keyReturning() is empty).
  virtual std::int64_t lastInsertKey() const = 0;
  // SQL for the key of a row of the table seen as `quotedAlias`, for the
  // condition "this row's key is ?", and the clause that makes an INSERT or
  // UPDATE return its row's new key ("" when the key cannot move).
  virtual std::string rowKeyOf(const std::string& quotedAlias) const = 0;
  virtual std::string rowKeyIs() const = 0;
  virtual std::string keyReturning() const = 0;
  // A name of the store quoted as this engine writes it (jet::Dialect: on
  // PostgreSQL ASCII letters in lower case, as the translator writes them).
  virtual std::string quoteName(std::string_view name) const = 0;
  // The schema in which temporary tables are made: "temp" or "pg_temp".
  virtual std::string tempSchema() const = 0;
  // A query that returns the first `rows` rows of `sql` (a SELECT, with the
  // same parameters and columns, in the same order) and may stop there: a
  // look at the head of a result that must not cost the whole result.
  // SQLite steps lazily and takes `sql` as it is.
  virtual std::string firstRowsOf(const std::string& sql, std::int64_t rows) const {
    (void)rows;
    return sql;
  }
  // True when `name` is a table (not a view) of the store.
  virtual bool isTable(const std::string& name) = 0;
  virtual std::vector<DeclaredColumn> declaredColumns(const std::string& table) = 0;
  // Every table and view of the store, by name.
  virtual std::vector<SchemaObject> schemaObjects() = 0;
  // The password this handle last opened with, once it was checked.
  security::PasswordMemo& passwordPassed() { return passwordPassed_; }
  // Set once this handle's store had its first open in the process (claimFirstOpen).
  bool firstOpenClaimed = false;

 private:
  std::string path_;
  std::string poolKey_;
  security::PasswordMemo passwordPassed_;
};

std::shared_ptr<Handle> acquire(const std::string& dataSource, const std::string& password);
// Another handle on the same store as `open`, whose password was checked when it was acquired.
std::shared_ptr<Handle> acquireSibling(const Handle& open);
void createStore(const std::string& dataSource, const std::string& password);

// The dialect statements for `handle` are translated into.
inline jet::Dialect dialectOf(const Handle& handle) {
  return handle.engine() == Engine::Postgres ? jet::Dialect::Postgres : jet::Dialect::Sqlite;
}

inline std::vector<DeclaredColumn> declaredColumns(Handle& handle, const std::string& table) {
  return handle.declaredColumns(table);
}

// True exactly once per store file (its identity) and process: the opener
// that gets it runs the schema owner's upgrade (native.h). forgetFirstOpen
// gives the turn to the next opener, after a failed upgrade. A handle
// remembers that its file's turn is taken, so later opens ask no lock.
bool claimFirstOpen(Handle& handle);
void forgetFirstOpen(Handle& handle);
// The upgrade registered with setStoreUpgrade (native.h), or none.
std::function<void(Connection&)> registeredUpgrade();

// Makes `password` the database password of the store `handle` is on: its
// verifier is written anew (none for an empty password). In this process the
// cached verifier follows at once, the file's idle handles are closed (they
// remember the old password) and `handle` remembers the new one.
void replaceVerifier(Handle& handle, const std::string& password);

[[noreturn]] void raise(int number, std::string message);

// The SQLite connection under a handle on a SQLite store, for what only that
// engine does (its online backup: store_backup.h); nullptr on another engine.
sqlite3* sqliteConnection(Handle& handle);
// Throws the provider error for SQLite result `rc` on `db`.
[[noreturn]] void raiseSqliteError(sqlite3* db, int rc);

}  // namespace till::ado::store
