#include "platform/ado/store_backup.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <variant>

#include "platform/ado/ado_errors.h"
#include "platform/ado/connection.h"
#include "platform/ado/internal/store.h"
#include "platform/automation/automation_error.h"

namespace till::ado {

namespace {

constexpr int kWholeStore = -1;   // sqlite3_backup_step: every page in one step
constexpr int kRetryPauseMs = 20;

// A plain SQLite connection on a file, closed with its scope.
class RawFile {
 public:
  RawFile(const std::string& path, int flags) {
    const int rc = sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
      const std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
      sqlite3_close(db_);
      throw AutomationError(err::kProviderFailed, kErrorSource, "Cannot open the file '" + path + "': " + message + ".");
    }
    sqlite3_busy_timeout(db_, store::kBusyTimeoutMs);
  }
  ~RawFile() { sqlite3_close(db_); }
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;
  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

// Copies every page of `from` into `to`. A lock that another process holds
// is waited for up to the busy timeout (the backup does not call the source's
// busy handler itself).
void copyPages(sqlite3* from, sqlite3* to) {
  sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
  if (!backup) store::raiseSqliteError(to, sqlite3_errcode(to));
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(store::kBusyTimeoutMs);
  int rc;
  while ((rc = sqlite3_backup_step(backup, kWholeStore)) == SQLITE_BUSY || rc == SQLITE_LOCKED) {
    if (std::chrono::steady_clock::now() > giveUp) break;
    sqlite3_sleep(kRetryPauseMs);
  }
  sqlite3_backup_finish(backup);
  if (rc != SQLITE_DONE) store::raiseSqliteError(to, rc);
}

// The SQLite connection of `connection`; the copy works on SQLite stores only.
sqlite3* sqliteOf(Connection& connection) {
  sqlite3* db = store::sqliteConnection(connection.handle());
  if (!db)
    throw AutomationError(err::kOperationNotAllowed, kErrorSource,
                          "The online backup copies SQLite store files; this store is on a server.");
  return db;
}

}  // namespace

void backupStore(Connection& connection, const std::string& path) {
  store::Handle& source = connection.handle();
  sqlite3* from = sqliteOf(connection);
  if (std::filesystem::exists(path))
    throw AutomationError(err::kProviderStoreExists, kErrorSource, "The file '" + path + "' already exists.");
  try {
    RawFile copy(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    struct stat original {};
    if (::stat(source.path().c_str(), &original) == 0) ::chmod(path.c_str(), original.st_mode & 07777);
    copyPages(from, copy.db());
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    throw;
  }
}

void restoreStore(Connection& connection, const std::string& path) {
  sqlite3* target = sqliteOf(connection);
  RawFile backup(path, SQLITE_OPEN_READONLY);
  copyPages(backup.db(), target);
}

std::string exportSnapshot(Connection& connection) {
  store::Handle& handle = connection.handle();
  if (handle.engine() != store::Engine::Postgres)
    throw AutomationError(err::kOperationNotAllowed, kErrorSource,
                          "A snapshot is exported by a store on a server; this store is a file.");
  // A prepared statement runs inside a savepoint of the transaction, where no
  // snapshot can be exported: the name is exported by the transaction itself
  // into a setting of the session, and read from there.
  handle.exec("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ, READ ONLY; "
              "SELECT set_config('till.exported_snapshot', pg_export_snapshot(), true)");
  auto statement = handle.prepare("SELECT current_setting('till.exported_snapshot')");
  std::string name;
  if (statement.step()) {
    const SqlValue value = statement.column(0);
    if (auto* text = std::get_if<std::string>(&value)) name = *text;
  }
  statement.release();
  if (name.empty())
    throw AutomationError(err::kProviderFailed, kErrorSource, "The store's server exported no snapshot.");
  return name;
}

}  // namespace till::ado
