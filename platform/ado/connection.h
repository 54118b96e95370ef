// Connection: an open session on a store, as the Jet provider's connection.
//
// Contract
//   A Connection is closed until Open. Open(connectionString, user, password,
//   options) parses the Jet connection string (connection_string.h), takes a
//   pooled handle on the store the Data Source names and checks the database
//   password; the user and password arguments are accepted and unused, as the
//   store has one database password. An empty connectionString argument uses
//   the ConnectionString property.
//
//   Errors (AutomationError, source kErrorSource):
//   - Open on an open connection: 3705 (err::kObjectAlreadyOpen), the
//     connection stays open; Close, Execute or a transaction call on a closed
//     one: 3704 (err::kObjectClosed);
//   - no Data Source, a missing file, not a store, a wrong password: the
//     provider errors of internal/store.h;
//   - a statement the dialect or the store refuses: a provider error naming
//     the problem (jet_translate.h, store.h).
//
//   Execute(statement, recordsAffected, options) runs one Jet statement. A
//   SELECT returns an open, read-only recordset on it; anything else returns
//   a closed recordset and sets recordsAffected to the number of rows it
//   inserted, changed or deleted. INSERT INTO t SELECT * FROM
//   [Excel 8.0;Database=f;HDR=YES].[sheet$B7:J12] reads that range of the
//   saved workbook (worksheet_source.h) and appends its rows to t, matching
//   the header row's names to t's fields (an unknown name fails, naming it).
//
//   The first Open of a store file in the process runs the upgrade the
//   schema owner registered (native.h, setStoreUpgrade) before it returns;
//   when that fails, Open fails with its error and the connection stays
//   closed.
//
//   Close closes the recordsets opened on the connection, rolls back an
//   unfinished transaction and returns the handle to the pool; a Connection
//   released while open closes itself. BeginTrans returns the new nesting
//   level (1: nested transactions are not supported: a second BeginTrans
//   fails with err::kOperationNotAllowed); CommitTrans / RollbackTrans
//   without one fail the same way.
//
//   IsolationLevel (adXactCursorStability by default) applies from the next
//   BeginTrans. At adXactSerializable the transaction holds the store's write
//   lock from BeginTrans to its end (waiting for another process's writer up
//   to the store's busy timeout, then failing with the store's busy error):
//   what it reads stays current until it commits, so a number it reads and
//   then writes cannot be written by anybody else in between. Other levels
//   take the lock at the transaction's first write.
//
//   By name ("ADODB.Connection"): ConnectionString, Open, Close, Execute,
//   State, BeginTrans, CommitTrans, RollbackTrans, IsolationLevel.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ado/ado_constants.h"
#include "platform/automation/dispatch_table.h"

namespace till::ado {

namespace store {
class Handle;
}
namespace jet {
struct Translation;
}
class Recordset;

class Connection : public DispatchObject<Connection> {
 public:
  static std::shared_ptr<Connection> create() { return std::make_shared<Connection>(); }
  ~Connection() override;

  std::string connectionString() const { return connectionString_; }
  void setConnectionString(std::string text);

  void open(const std::string& connectionString = {}, const std::string& user = {}, const std::string& password = {},
            int options = -1);
  void close();
  bool isOpen() const { return handle_ != nullptr; }
  int state() const;

  // recordsAffected, when given, receives the count for statements that change rows.
  std::shared_ptr<Recordset> execute(const std::string& statement, long* recordsAffected = nullptr, int options = -1);

  int beginTrans();
  void commitTrans();
  void rollbackTrans();
  bool inTransaction() const { return transactionLevel_ > 0; }
  int isolationLevel() const { return isolationLevel_; }
  void setIsolationLevel(int level) { isolationLevel_ = level; }

  // For the recordsets and the catalogue of this layer.
  store::Handle& handle() const;           // err::kObjectClosed when closed
  void adopt(const std::shared_ptr<Recordset>& recordset);
  // Runs a translated statement that returns no rows; the number of rows changed.
  long run(const jet::Translation& t);

  static const DispatchTable<Connection>& dispatchTable();

 private:
  // By-name forms.
  void openByName(std::optional<std::string> cs, std::optional<std::string> user, std::optional<std::string> password,
                  std::optional<std::int32_t> options);
  ObjectRef executeByName(std::string statement, Variant& recordsAffected, std::optional<std::int32_t> options);
  std::int32_t stateByName() const { return state(); }
  std::int32_t beginTransByName() { return beginTrans(); }
  std::int32_t isolationLevelByName() const { return isolationLevel_; }
  void setIsolationLevelByName(std::int32_t level) { isolationLevel_ = level; }

  long importWorksheet(const jet::Translation& t);
  // The schema owner's upgrade (native.h), on the first open of a store file.
  void runStoreUpgrade();

  std::string connectionString_;
  std::shared_ptr<store::Handle> handle_;
  int transactionLevel_ = 0;
  int isolationLevel_ = adXactCursorStability;
  std::vector<std::weak_ptr<Recordset>> recordsets_;
};

}  // namespace till::ado
