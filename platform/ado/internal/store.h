// The store: SQLite files that hold a till database, their pooled handles and
// prepared statements.
//
// Contract
//   A store is a SQLite file in WAL mode holding, besides the user's tables,
//   the system table kStoreTable with the Argon2id verifier of its database
//   password (none when it was created without one).
//
//   acquire(path, password) hands out a Handle on the store at `path`: from a
//   per-file pool when one is idle, else newly opened (busy timeout, SQLite's
//   double-quoted-string fallback switched off, strcomp and
//   till_password_hash registered: native.h). The
//   password is checked against the verifier once per process, file and
//   password. Releasing the last reference returns the handle to the pool,
//   rolling back a transaction left open. Errors (AutomationError): no such
//   file (kProviderFailed, "Could not find file '...'"), a file that is not a
//   store (kProviderFailed, "Unrecognized database format '...'"), a wrong
//   password (kProviderAuthFailed, "Not a valid password.").
//
//   Checkpoints: a handle copies the WAL into the file (passively, never
//   waiting for readers) each time the WAL has grown by kCheckpointFrames
//   since its last checkpoint, not at every commit past a fixed length: a
//   keyset snapshot open while rows are added keeps the WAL from restarting,
//   and SQLite's own rule would then sync at every commit.
//
//   createStore(path, password) makes a new, empty store; an existing file is
//   an error (kProviderStoreExists).
//
//   Handle::prepare(sql) leases a prepared statement: the same SQLite text
//   reuses one prepared statement while it is not in use, so a statement
//   shape is compiled once per handle. Statement::step throws provider errors
//   translated from SQLite's (unknown table or field, duplicate key, required
//   field, locked file, syntax) with messages that name the problem.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ado/internal/jet_translate.h"
#include "platform/ado/internal/sql_value.h"
#include "platform/security/password.h"

namespace till::ado::store {

// The page cache of each store handle, in KiB (SQLite's default is 2 MiB).
inline constexpr int kPageCacheKiB = 32 * 1024;

inline constexpr const char* kStoreTable = "till_store";
// Tables whose names start so are the store's own (system tables), not the shop's.
inline constexpr const char* kSystemTablePrefix = "till_";
inline constexpr int kBusyTimeoutMs = 5000;
inline constexpr int kCheckpointFrames = 1000;  // SQLite's default auto-checkpoint length

class Handle;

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

// A prepared statement a Handle keeps for its SQL text; inUse while leased.
// Its result columns are described once and kept until SQLite prepares the
// statement again (after a schema change), when they may have changed.
struct CachedStatement {
  sqlite3_stmt* stmt;
  bool inUse;
  std::shared_ptr<const ResultColumns> columns = nullptr;
  int columnsAtReprepare = 0;
};

// A leased prepared statement; reset and handed back to its handle's cache
// on destruction (finalized when it was prepared outside the cache).
class Statement {
 public:
  Statement() = default;
  Statement(sqlite3_stmt* stmt, CachedStatement* cached) : stmt_(stmt), cached_(cached) {}
  Statement(Statement&& other) noexcept { *this = std::move(other); }
  Statement& operator=(Statement&& other) noexcept;
  ~Statement() { release(); }

  sqlite3_stmt* get() const { return stmt_; }
  explicit operator bool() const { return stmt_ != nullptr; }
  // Binds params[first ...] to ?1, ?2, ... in order; a text holding NUL is
  // refused (kProviderErrorsInCommand, kNulRefused), whatever path it came by.
  void bind(const std::vector<SqlValue>& params, std::size_t first = 0, std::size_t count = SIZE_MAX);
  // One step: true when a row is ready, false when the statement is done.
  bool step();
  int columnCount() const { return sqlite3_column_count(stmt_); }
  SqlValue column(int i) const;
  // All result columns, described once per cached statement (see CachedStatement).
  std::shared_ptr<const ResultColumns> resultColumns() const;
  void release();

 private:
  sqlite3_stmt* stmt_ = nullptr;
  CachedStatement* cached_ = nullptr;  // the cache entry, stable while the handle lives
};

class Handle {
 public:
  Handle(sqlite3* db, std::string path, std::string poolKey);
  ~Handle();
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  sqlite3* db() const { return db_; }
  const std::string& poolKey() const { return poolKey_; }
  const std::string& path() const { return path_; }
  Statement prepare(const std::string& sql);
  // Runs a statement without results (BEGIN, COMMIT, DDL); throws provider errors.
  void exec(const std::string& sql);
  bool inTransaction() const { return sqlite3_get_autocommit(db_) == 0; }
  // True when `name` is a table (not a view) in the handle's loaded schema.
  // Outside a transaction the answers are kept until the store's data
  // version moves (a commit by any connection, schema changes included).
  bool isTable(const std::string& name);
  // The password this handle last opened with, once it was checked.
  security::PasswordMemo& passwordPassed() { return passwordPassed_; }

 private:
  using Cached = CachedStatement;
  static int walCommitted(void* self, sqlite3* db, const char* schema, int frames);
  sqlite3* db_;
  std::string path_;
  std::string poolKey_;
  std::unordered_map<std::string, Cached> cache_;
  std::unordered_map<std::string, bool> isTable_;
  unsigned isTableDataVersion_ = 0;
  security::PasswordMemo passwordPassed_;
  int checkpointAtFrames_;  // the WAL length at which this handle next checkpoints
};

std::shared_ptr<Handle> acquire(const std::string& path, const std::string& password);
// Another handle on the same store as `open`, whose password was checked when it was acquired.
std::shared_ptr<Handle> acquireSibling(const Handle& open);
void createStore(const std::string& path, const std::string& password);

// Makes `password` the database password of the store `handle` is on: its
// verifier is written anew (none for an empty password). In this process the
// cached verifier follows at once, the file's idle handles are closed (they
// remember the old password) and `handle` remembers the new one.
void replaceVerifier(Handle& handle, const std::string& password);

// Throws the provider error for SQLite result `rc` on `db`.
[[noreturn]] void raiseSqliteError(sqlite3* db, int rc);

}  // namespace till::ado::store
