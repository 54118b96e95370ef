#include "platform/ado/internal/store.h"

#include <sys/stat.h>


#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_set>

#include "platform/ado/ado_errors.h"
#include "platform/ado/internal/pg_store.h"
#include "platform/ado/internal/values.h"
#include "platform/ado/native.h"
#include "platform/automation/automation_error.h"
#include "platform/security/password.h"

namespace till::ado::store {

[[noreturn]] void raise(int number, std::string message) {
  throw AutomationError(number, kErrorSource, std::move(message));
}

Engine engineOf(std::string_view dataSource) {
  return dataSource.starts_with("postgresql://") || dataSource.starts_with("postgres://") ? Engine::Postgres
                                                                                          : Engine::Sqlite;
}

[[noreturn]] void raiseSqliteError(sqlite3* db, int rc);

namespace {

// Idle handles kept per store file; more are closed on release.
constexpr std::size_t kMaxIdlePerStore = 8;
// Prepared shapes kept per handle; the cache is emptied when it grows past this.
constexpr std::size_t kMaxCachedStatements = 512;

std::string after(const std::string& text, std::string_view prefix) { return text.substr(prefix.size()); }

// Jet's strcomp(a, b[, mode]): -1, 0 or 1; mode 0 compares bytes (case
// matters), mode 1 compares without regard to case; Null when a or b is Null.
void strcompFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  std::string a(reinterpret_cast<const char*>(sqlite3_value_text(argv[0])));
  std::string b(reinterpret_cast<const char*>(sqlite3_value_text(argv[1])));
  bool ignoreCase = argc > 2 && sqlite3_value_int(argv[2]) == 1;
  if (ignoreCase) {
    for (auto* s : {&a, &b})
      for (auto& c : *s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  int r = a.compare(b);
  sqlite3_result_int(ctx, r < 0 ? -1 : r > 0 ? 1 : 0);
}

// till_password_hash(text): the Argon2id hash of a clear password, the text
// itself when it is already a hash, NULL for NULL (native.h). Schema
// triggers call it so that no clear password is ever stored.
void passwordHashFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto* data = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  std::string_view text(data ? data : "", static_cast<std::size_t>(sqlite3_value_bytes(argv[0])));
  try {
    std::string result = security::looksHashed(text) ? std::string(text) : security::hashPassword(text);
    sqlite3_result_text(ctx, result.data(), static_cast<int>(result.size()), SQLITE_TRANSIENT);
  } catch (const std::exception& e) {
    sqlite3_result_error(ctx, e.what(), -1);
  }
}

void registerFunctions(sqlite3* db) {
  for (int argc : {2, 3})
    sqlite3_create_function(db, "strcomp", argc, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, strcompFunction, nullptr,
                            nullptr);
  // Not deterministic (a fresh salt each call); innocuous, so triggers may call it.
  sqlite3_create_function(db, kPasswordHashFunction, 1, SQLITE_UTF8 | SQLITE_INNOCUOUS, nullptr, passwordHashFunction,
                          nullptr, nullptr);
}

// Another process's write lock is waited for in short, even steps up to the
// busy timeout. SQLite's own busy timeout backs off to sleeps of 100 ms; with
// several tills on one file, whose checkouts hold the lock a few
// milliseconds each, a till would sleep through many free moments.
constexpr int kLockPollMs = 1;

int waitForLock(void*, int attempts) {
  if (attempts * kLockPollMs >= kBusyTimeoutMs) return 0;
  sqlite3_sleep(kLockPollMs);
  return 1;
}

sqlite3* openFile(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    raise(err::kProviderFailed, "Could not open file '" + path + "': " + message);
  }
  sqlite3_busy_handler(db, waitForLock, nullptr);
  // Jet's "text" literals are bound as values by the translator; a double
  // quote reaching SQLite is a name, never text.
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DML, 0, nullptr);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DQS_DDL, 0, nullptr);
  sqlite3_extended_result_codes(db, 1);
  // WAL with FULL sync: a committed sale survives a power cut, not only a
  // crash. A checkout is one transaction, so this is one sync per receipt.
  sqlite3_exec(db, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
  // A store with years of sales outgrows SQLite's default 2 MiB page cache;
  // the lookups of the counter then read their index pages from the file.
  sqlite3_exec(db, ("PRAGMA cache_size=-" + std::to_string(kPageCacheKiB)).c_str(), nullptr, nullptr, nullptr);
  registerFunctions(db);
  return db;
}

// The file's identity, appended to its path in a pool key as the raw bytes
// of its device and inode: the key is only compared, never shown.
struct FileIdentity {
  std::uint64_t device;
  std::uint64_t inode;
};

std::unique_ptr<Handle> openHandle(const std::string& dataSource, const std::string& key);

class Pool {
 public:
  static Pool& instance() {
    static Pool* pool = new Pool;  // outlives every handle released at exit
    return *pool;
  }

  std::shared_ptr<Handle> acquire(const std::string& path, const std::string& password) {
    auto shared = handleFor(path, poolKey(path));
    checkPassword(*shared, path, password);
    return shared;
  }

  std::shared_ptr<Handle> handleFor(const std::string& path, const std::string& key) {
    std::unique_ptr<Handle> handle = takeIdle(key);
    if (!handle) handle = openHandle(path, key);
    return std::shared_ptr<Handle>(handle.release(), [](Handle* h) { Pool::instance().giveBack(h); });
  }

  void replaceVerifier(Handle& handle, const std::string& password) {
    const std::string verifier = password.empty() ? std::string() : security::hashPassword(password);
    {
      Statement stmt = handle.prepare(
          handle.engine() == Engine::Sqlite
              ? std::string("INSERT OR REPLACE INTO ") + kStoreTable + " (name, value) VALUES (?, ?)"
              : std::string("INSERT INTO ") + kStoreTable +
                    " (name, value) VALUES (?, ?) ON CONFLICT (name) DO UPDATE SET value = EXCLUDED.value");
      stmt.bind({std::string(kVerifierName), verifier});
      stmt.step();
    }
    std::lock_guard lock(mutex_);
    verifiers_[handle.poolKey()] = verifier;
    idle_.erase(handle.poolKey());
    handle.passwordPassed().remember(password);
  }

 private:
  // The file's identity as well as its name: a store deleted and made anew
  // under the same name must not be served by handles on the old file.
  static std::string poolKey(const std::string& path) {
    if (engineOf(path) == Engine::Postgres) return path;  // a server's database has no file identity
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) raise(err::kProviderFailed, "Could not find file '" + path + "'.");
    // Built in place: a key is made at every connection open.
    const FileIdentity identity{std::uint64_t(st.st_dev), std::uint64_t(st.st_ino)};
    std::string key;
    key.reserve(path.size() + 1 + sizeof identity);
    key.append(path).append(1, '\n').append(reinterpret_cast<const char*>(&identity), sizeof identity);
    return key;
  }

  std::unique_ptr<Handle> takeIdle(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = idle_.find(key);
    if (it == idle_.end() || it->second.empty()) return nullptr;
    auto handle = std::move(it->second.back());
    it->second.pop_back();
    return handle;
  }

  void giveBack(Handle* raw) {
    std::unique_ptr<Handle> handle(raw);
    if (handle->inTransaction()) {
      try {
        handle->exec("ROLLBACK");
      } catch (const AutomationError&) {
        return;  // a handle in an unknown state is closed, not pooled
      }
    }
    std::lock_guard lock(mutex_);
    auto& list = idle_[handle->poolKey()];
    if (list.size() < kMaxIdlePerStore) list.push_back(std::move(handle));
  }

  // The verifier is read from the file once per file identity; the
  // (file, verifier, password) triple is verified once per process.
  // A pooled handle remembers the password it last passed with (its file's
  // verifier never changes), so reopening it with that one costs one digest.
  void checkPassword(Handle& handle, const std::string& path, const std::string& password) {
    if (handle.passwordPassed().matches(password)) return;
    std::optional<std::string> verifier = knownVerifier(handle.poolKey());
    if (!verifier) verifier = readVerifier(handle, path);
    if (!passes(handle, *verifier, password)) {
      // The store's password may have been changed since its verifier was
      // read (by another process too): read it again before refusing.
      const std::string known = *verifier;
      verifier = readVerifier(handle, path);
      if (*verifier == known || !passes(handle, *verifier, password))
        raise(err::kProviderAuthFailed, "Not a valid password.");
    }
    handle.passwordPassed().remember(password);
  }

  static bool passes(Handle& handle, const std::string& verifier, const std::string& password) {
    return verifier.empty() || security::VerifiedCache::verify(handle.poolKey(), verifier, password);
  }

  std::optional<std::string> knownVerifier(const std::string& key) {
    std::lock_guard lock(mutex_);
    auto it = verifiers_.find(key);
    if (it == verifiers_.end()) return std::nullopt;
    return it->second;
  }

  // The file's verifier ("" for a store made without a password, which opens with any).
  std::string readVerifier(Handle& handle, const std::string& path) {
    std::string verifier;
    {
      Statement stmt;
      try {
        stmt = handle.prepare(std::string("SELECT value FROM ") + kStoreTable + " WHERE name = ?");
      } catch (const AutomationError&) {
        raise(err::kProviderFailed, "Unrecognized database format '" + path + "'.");
      }
      stmt.bind({std::string(kVerifierName)});
      if (stmt.step()) {
        auto value = stmt.column(0);
        if (auto* text = std::get_if<std::string>(&value)) verifier = *text;
      }
    }
    std::lock_guard lock(mutex_);
    verifiers_[handle.poolKey()] = verifier;
    return verifier;
  }

  std::mutex mutex_;
  std::unordered_map<std::string, std::vector<std::unique_ptr<Handle>>> idle_;
  std::unordered_map<std::string, std::string> verifiers_;  // by pool key: the file's identity
};

}  // namespace

[[noreturn]] void raiseSqliteError(sqlite3* db, int rc) {
  std::string message = sqlite3_errmsg(db);
  int primary = rc & 0xff;
  if (message.starts_with("no such table: "))
    raise(err::kProviderNoSuchTable, "Cannot find the input table or query '" + after(message, "no such table: ") +
                                         "'. Make sure it exists and that its name is spelled correctly.");
  if (message.starts_with("no such column: "))
    raise(err::kProviderErrorsInCommand, "Unknown field name '" + after(message, "no such column: ") + "'.");
  const std::string sizeCheck = std::string("CHECK constraint failed: ") + jet::kFieldSizePrefix;
  if (message.starts_with(sizeCheck))
    raise(err::kProviderFieldTooSmall,
          std::string(err::kFieldTooSmallMessage) + " Field: '" + after(message, sizeCheck) + "'.");
  if (message.starts_with("UNIQUE constraint failed: "))
    raise(err::kProviderIntegrity, "The changes were not made because they would create duplicate values in the index, "
                                   "primary key or relationship: " + after(message, "UNIQUE constraint failed: ") + ".");
  if (message.starts_with("NOT NULL constraint failed: "))
    raise(err::kProviderIntegrity, "The field '" + after(message, "NOT NULL constraint failed: ") +
                                       "' cannot contain a Null value.");
  if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
    raise(err::kProviderFailed, "The store is locked by another user: " + message + ".");
  if (primary == SQLITE_CONSTRAINT) raise(err::kProviderIntegrity, "The changes were not made: " + message + ".");
  if (message.find("syntax error") != std::string::npos || message.find("incomplete input") != std::string::npos)
    raise(err::kProviderErrorsInCommand, "Syntax error in statement: " + message + ".");
  if (primary == SQLITE_ERROR) raise(err::kProviderErrorsInCommand, "Error in statement: " + message + ".");
  raise(err::kProviderFailed, "The store reported: " + message + ".");
}

Statement& Statement::operator=(Statement&& other) noexcept {
  if (this != &other) {
    release();
    prepared_ = std::exchange(other.prepared_, nullptr);
  }
  return *this;
}

namespace {

std::shared_ptr<const ResultColumns> describeColumns(sqlite3_stmt* stmt) {
  auto out = std::make_shared<ResultColumns>();
  const int count = sqlite3_column_count(stmt);
  out->reserve(static_cast<std::size_t>(count));
  auto text = [](const char* s) { return s ? std::string(s) : std::string(); };
  for (int c = 0; c < count; ++c) {
    const char* declared = sqlite3_column_decltype(stmt, c);
    out->push_back({text(sqlite3_column_name(stmt, c)), jet::columnKindOfDeclaredType(declared ? declared : ""),
                    text(sqlite3_column_table_name(stmt, c)), text(sqlite3_column_origin_name(stmt, c))});
  }
  return out;
}

// A SQLite prepared statement. One kept in its handle's cache (cached) is
// only reset when its lease ends; its result columns are described once and
// kept until SQLite prepares the statement again (after a schema change),
// when they may have changed.
class SqliteStatement final : public PreparedStatement {
 public:
  SqliteStatement(sqlite3_stmt* stmt, bool cached) : stmt_(stmt), cached_(cached) {}
  ~SqliteStatement() override { sqlite3_finalize(stmt_); }

  bool inUse = false;

  void bind(const std::vector<SqlValue>& params, std::size_t first, std::size_t count) override {
    int index = 1;
    for (std::size_t i = first; i < params.size() && i - first < count; ++i, ++index) {
      const auto& p = params[i];
      int rc = SQLITE_OK;
      if (std::holds_alternative<std::monostate>(p))
        rc = sqlite3_bind_null(stmt_, index);
      else if (auto* n = std::get_if<std::int64_t>(&p))
        rc = sqlite3_bind_int64(stmt_, index, *n);
      else if (auto* d = std::get_if<double>(&p))
        rc = sqlite3_bind_double(stmt_, index, *d);
      else {
        const auto& s = std::get<std::string>(p);
        if (holdsNul(s)) raise(err::kProviderErrorsInCommand, kNulRefused);
        rc = sqlite3_bind_text(stmt_, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
      }
      if (rc != SQLITE_OK) raiseSqliteError(sqlite3_db_handle(stmt_), rc);
    }
  }

  bool step() override {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    raiseSqliteError(sqlite3_db_handle(stmt_), rc);
  }

  void reset() override { sqlite3_reset(stmt_); }

  int columnCount() const override { return sqlite3_column_count(stmt_); }

  SqlValue column(int i) const override {
    switch (sqlite3_column_type(stmt_, i)) {
      case SQLITE_NULL:
        return std::monostate{};
      case SQLITE_INTEGER:
        return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, i));
      case SQLITE_FLOAT:
        return sqlite3_column_double(stmt_, i);
      default: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i));
        return std::string(text ? text : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, i)));
      }
    }
  }

  std::int64_t integer(int i) const override { return sqlite3_column_int64(stmt_, i); }

  Variant variant(int i, jet::ColumnKind kind) const override { return variantFromColumn(stmt_, i, kind); }

  std::shared_ptr<const ResultColumns> resultColumns() override {
    if (!cached_) return describeColumns(stmt_);
    const int reprepared = sqlite3_stmt_status(stmt_, SQLITE_STMTSTATUS_REPREPARE, 0);
    if (!columns_ || columnsAtReprepare_ != reprepared) {
      columns_ = describeColumns(stmt_);
      columnsAtReprepare_ = reprepared;
    }
    return columns_;
  }

  void release() override {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (cached_)
      inUse = false;
    else
      delete this;
  }

 private:
  sqlite3_stmt* stmt_;
  bool cached_;
  std::shared_ptr<const ResultColumns> columns_ = nullptr;
  int columnsAtReprepare_ = 0;
};

class SqliteHandle final : public Handle {
 public:
  SqliteHandle(sqlite3* db, std::string path, std::string poolKey)
      : Handle(std::move(path), std::move(poolKey)), db_(db), checkpointAtFrames_(kCheckpointFrames) {
    sqlite3_wal_hook(db_, &SqliteHandle::walCommitted, this);  // replaces SQLite's auto-checkpoint
  }

  ~SqliteHandle() override {
    cache_.clear();  // finalized before the database closes
    sqlite3_close_v2(db_);
  }

  Engine engine() const override { return Engine::Sqlite; }
  sqlite3* db() const { return db_; }

  Statement prepare(const std::string& sql) override {
    auto it = cache_.find(sql);
    if (it != cache_.end() && !it->second->inUse) {
      it->second->inUse = true;
      return Statement(it->second.get());
    }
    sqlite3_stmt* stmt = nullptr;
    int rc =
        sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK) raiseSqliteError(db_, rc);
    if (it != cache_.end()) return Statement(new SqliteStatement(stmt, false));  // the cached one is busy
    if (cache_.size() >= kMaxCachedStatements) std::erase_if(cache_, [](const auto& entry) { return !entry.second->inUse; });
    auto added = cache_.emplace(sql, std::make_unique<SqliteStatement>(stmt, true)).first;
    added->second->inUse = true;
    return Statement(added->second.get());
  }

  void exec(const std::string& sql) override {
    char* message = nullptr;
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message);
    sqlite3_free(message);
    if (rc != SQLITE_OK) raiseSqliteError(db_, rc);
  }

  bool inTransaction() const override { return sqlite3_get_autocommit(db_) == 0; }
  void beginSnapshot() override { exec("BEGIN"); }
  std::int64_t changes() const override { return sqlite3_changes64(db_); }
  std::int64_t lastInsertKey() const override { return sqlite3_last_insert_rowid(db_); }
  std::string rowKeyOf(const std::string& quotedAlias) const override { return quotedAlias + ".rowid"; }
  std::string rowKeyIs() const override { return "rowid = ?"; }
  std::string keyReturning() const override { return {}; }
  std::string tempSchema() const override { return "temp"; }
  std::string quoteName(std::string_view name) const override { return jet::quoteSqlName(name); }

  // Outside a transaction the answers are kept until the store's data
  // version moves (a commit by any connection, schema changes included).
  bool isTable(const std::string& name) override {
    auto ask = [&] {
      return sqlite3_table_column_metadata(db_, nullptr, name.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr) == SQLITE_OK;
    };
    // Inside a transaction this handle's own schema changes are not yet in the data version.
    if (inTransaction()) return ask();
    unsigned version = 0;
    sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, &version);
    if (version != isTableDataVersion_) {
      isTable_.clear();
      isTableDataVersion_ = version;
    }
    auto it = isTable_.find(name);
    if (it == isTable_.end()) it = isTable_.emplace(name, ask()).first;
    return it->second;
  }

  std::vector<DeclaredColumn> declaredColumns(const std::string& table) override {
    auto stmt = prepare("SELECT name, type FROM pragma_table_info(?)");
    stmt.bind({table});
    std::vector<DeclaredColumn> out;
    while (stmt.step()) out.push_back({std::get<std::string>(stmt.column(0)), std::get<std::string>(stmt.column(1))});
    return out;
  }

  std::vector<SchemaObject> schemaObjects() override {
    auto stmt = prepare("SELECT name, type FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY name");
    std::vector<SchemaObject> out;
    while (stmt.step())
      out.push_back({std::get<std::string>(stmt.column(0)), std::get<std::string>(stmt.column(1)) == "view"});
    return out;
  }

 private:
  static int walCommitted(void* self, sqlite3* db, const char* schema, int frames) {
    auto* handle = static_cast<SqliteHandle*>(self);
    // Shorter than at the last checkpoint: the WAL restarted from its start.
    if (frames < handle->checkpointAtFrames_ - kCheckpointFrames) handle->checkpointAtFrames_ = kCheckpointFrames;
    if (frames >= handle->checkpointAtFrames_) {
      sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
      handle->checkpointAtFrames_ = frames + kCheckpointFrames;
    }
    return SQLITE_OK;
  }

  sqlite3* db_;
  std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> cache_;
  std::unordered_map<std::string, bool> isTable_;
  unsigned isTableDataVersion_ = 0;
  int checkpointAtFrames_;  // the WAL length at which this handle next checkpoints
};

}  // namespace

namespace {
std::unique_ptr<Handle> openHandle(const std::string& dataSource, const std::string& key) {
  if (engineOf(dataSource) == Engine::Postgres) return pg::open(dataSource, key);
  return std::make_unique<SqliteHandle>(openFile(dataSource, SQLITE_OPEN_READWRITE), dataSource, key);
}
}  // namespace

std::shared_ptr<Handle> acquire(const std::string& path, const std::string& password) {
  return Pool::instance().acquire(path, password);
}


namespace {
struct FirstOpens {
  std::mutex mutex;
  std::unordered_set<std::string> claimed;  // pool keys: file identities
};
FirstOpens& firstOpens() {
  static FirstOpens* f = new FirstOpens;
  return *f;
}
}  // namespace

bool claimFirstOpen(Handle& handle) {
  if (handle.firstOpenClaimed) return false;
  auto& f = firstOpens();
  std::lock_guard lock(f.mutex);
  handle.firstOpenClaimed = true;
  return f.claimed.insert(handle.poolKey()).second;
}

void forgetFirstOpen(Handle& handle) {
  auto& f = firstOpens();
  std::lock_guard lock(f.mutex);
  f.claimed.erase(handle.poolKey());
  handle.firstOpenClaimed = false;
}

sqlite3* sqliteConnection(Handle& handle) {
  auto* sqlite = dynamic_cast<SqliteHandle*>(&handle);
  return sqlite ? sqlite->db() : nullptr;
}

std::shared_ptr<Handle> acquireSibling(const Handle& open) { return Pool::instance().handleFor(open.path(), open.poolKey()); }

void replaceVerifier(Handle& handle, const std::string& password) { Pool::instance().replaceVerifier(handle, password); }

void createStore(const std::string& path, const std::string& password) {
  if (engineOf(path) == Engine::Postgres) return pg::createStore(path, password);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) raise(err::kProviderStoreExists, "Database already exists: '" + path + "'.");
  sqlite3* db = openFile(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
  SqliteHandle handle(db, path, path);
  handle.exec("PRAGMA journal_mode=WAL");
  handle.exec(std::string("CREATE TABLE ") + kStoreTable + " (name TEXT PRIMARY KEY, value TEXT)");
  if (!password.empty()) {
    auto stmt = handle.prepare(std::string("INSERT INTO ") + kStoreTable + " (name, value) VALUES (?, ?)");
    stmt.bind({std::string(kVerifierName), security::hashPassword(password)});
    stmt.step();
  }
}

}  // namespace till::ado::store
