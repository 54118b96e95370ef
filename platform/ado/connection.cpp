/*
 * Implements the connection. Open parses the connection string, takes a pooled store handle and,
 * on the first open of that store file in the process, runs the registered upgrade. Execute
 * translates a Jet statement for the handle's dialect, then opens a read-only recordset on a
 * SELECT or passes anything else to run, which sends worksheet sources to importWorksheet.
 * Transactions have one level, tracked in transactionLevel_, and the begin statement depends on
 * the isolation level and the engine. Recordsets register through adopt as weak references, so
 * close can close the ones still bound to this connection.
 */
#include "platform/ado/connection.h"

#include <algorithm>
#include <mutex>

#include "platform/ado/ado_constants.h"
#include "platform/ado/ado_errors.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/internal/store.h"
#include "platform/ado/internal/translation_cache.h"
#include "platform/ado/internal/values.h"
#include "platform/ado/recordset.h"
#include "platform/ado/worksheet_source.h"

namespace till::ado {
namespace {

[[noreturn]] void raise(int number, std::string message) {
  throw AutomationError(number, kErrorSource, std::move(message));
}

// A serializable transaction holds the store's write lock from its start.
// On SQLite IMMEDIATE takes it at once, waiting through the busy timeout (a
// deferred transaction that read first could not take it later, once
// another process had written). On PostgreSQL every serializable
// transaction takes one transaction-scoped advisory lock, so they run one
// after another and each statement, reading committed data, sees the last
// one's writes; the wait is bounded as on SQLite.
constexpr const char* kBeginSerializedInFile = "BEGIN IMMEDIATE";
// The advisory lock's key: any number the stores' own statements do not use.
constexpr long kSerializedTransactionsLock = 7335873;

// One string of three statements: BEGIN, a lock_timeout local to the transaction in milliseconds
// of the store's busy timeout, then a wait for the advisory lock, which PostgreSQL releases at
// COMMIT or ROLLBACK.
std::string beginSerializedOnServer() {
  return "BEGIN; SET LOCAL lock_timeout = " + std::to_string(store::kBusyTimeoutMs) +
         "; SELECT pg_advisory_xact_lock(" + std::to_string(kSerializedTransactionsLock) + ")";
}

// Any kind other than the four row statements counts as data definition, so a kind added later
// takes the exec path on PostgreSQL.
bool isDataDefinition(jet::StatementKind kind) {
  return kind != jet::StatementKind::Select && kind != jet::StatementKind::Insert &&
         kind != jet::StatementKind::Update && kind != jet::StatementKind::Delete;
}

// Only ASCII letters are folded; other bytes are compared as they are.
std::string lowerAscii(std::string s) {
  for (auto& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

struct ReaderSlot {
  std::mutex mutex;
  std::shared_ptr<WorksheetRangeReader> reader;
};
ReaderSlot& readerSlot() {
  // Allocated once and never destroyed, so the slot stays usable while other static objects are
  // torn down.
  static ReaderSlot* slot = new ReaderSlot;
  return *slot;
}

}  // namespace

std::shared_ptr<WorksheetRangeReader> setWorksheetRangeReader(std::shared_ptr<WorksheetRangeReader> reader) {
  auto& slot = readerSlot();
  std::lock_guard lock(slot.mutex);
  // The previous reader is handed back, so a caller can put it back afterwards.
  std::swap(slot.reader, reader);
  return reader;
}

std::shared_ptr<WorksheetRangeReader> worksheetRangeReader() {
  auto& slot = readerSlot();
  std::lock_guard lock(slot.mutex);
  return slot.reader;
}

Connection::~Connection() {
  if (isOpen()) {
    try {
      close();
    } catch (...) {  // a destructor reports nothing; the pool rolls back what is left
    }
  }
}

void Connection::setConnectionString(std::string text) {
  if (isOpen()) raise(err::kOperationNotAllowed, "Operation is not allowed when the object is open.");
  connectionString_ = std::move(text);
}

int Connection::state() const { return isOpen() ? adStateOpen : adStateClosed; }

void Connection::open(const std::string& connectionString, const std::string&, const std::string&, int) {
  if (isOpen()) raise(err::kObjectAlreadyOpen, "Operation is not allowed when the object is open.");
  // An empty argument falls back to the ConnectionString property. The text actually used is
  // stored only after acquire succeeds, so a failed open leaves the property unchanged.
  const std::string& text = connectionString.empty() ? connectionString_ : connectionString;
  const ConnectionSettings& settings = parsedConnectionString(text);
  if (settings.dataSource.empty()) raise(err::kProviderFailed, "The connection string names no Data Source.");
  handle_ = store::acquire(settings.dataSource, settings.password);
  connectionString_ = text;
  transactionLevel_ = 0;
  // The upgrade runs with this connection already open, so it can execute statements through it.
  if (store::claimFirstOpen(*handle_)) runStoreUpgrade();
}

void Connection::runStoreUpgrade() {
  auto upgrade = store::registeredUpgrade();
  if (!upgrade) return;
  try {
    upgrade(*this);
  } catch (...) {
    // The first-open claim is given up and the handle dropped, so the connection is closed again
    // when the error reaches the caller.
    store::forgetFirstOpen(*handle_);
    handle_.reset();  // back to the pool, which rolls back what the upgrade left open
    throw;
  }
}

void Connection::close() {
  if (!isOpen()) raise(err::kObjectClosed, "Operation is not allowed when the object is closed.");
  // Only recordsets still open and still bound to this connection are closed; one rebound to
  // another connection is left alone.
  for (auto& weak : recordsets_)
    if (auto rs = weak.lock(); rs && rs->isOpen() && rs->activeConnection().get() == this) rs->close();
  recordsets_.clear();
  transactionLevel_ = 0;
  handle_.reset();  // back to the pool, which rolls back an unfinished transaction
}

store::Handle& Connection::handle() const {
  if (!handle_) raise(err::kObjectClosed, "Operation is not allowed when the object is closed.");
  return *handle_;
}

void Connection::adopt(const std::shared_ptr<Recordset>& recordset) {
  std::erase_if(recordsets_, [](const auto& w) { return w.expired(); });
  recordsets_.push_back(recordset);
}

std::shared_ptr<Recordset> Connection::execute(const std::string& statement, long* recordsAffected, int) {
  // handle() raises 3704 on a closed connection before any translation.
  auto t = translated(statement, store::dialectOf(handle()));
  auto rs = Recordset::create();
  if (t->kind == jet::StatementKind::Select) {
    auto self = std::static_pointer_cast<Connection>(shared_from_this());
    // A SELECT never writes recordsAffected.
    rs->openTranslated(statement, self, t, adLockReadOnly);
    return rs;
  }
  // Any other statement runs here and returns the recordset unopened.
  long changed = run(*t);
  if (recordsAffected) *recordsAffected = changed;
  return rs;
}

long Connection::run(const jet::Translation& t) {
  store::Handle& h = handle();
  // An external worksheet source is checked first, so it never reaches the plain prepare path.
  if (t.external) return importWorksheet(t);
  if (h.engine() == store::Engine::Postgres && isDataDefinition(t.kind)) {
    h.exec(t.sql);  // several statements on this engine, with their literals written in
    return 0;
  }
  auto stmt = h.prepare(t.sql);
  stmt.bind(t.params);
  // Stepped until done, so the whole statement runs.
  while (stmt.step()) {
  }
  // Only INSERT, UPDATE and DELETE report changes(); data definition returns 0.
  return t.kind == jet::StatementKind::Insert || t.kind == jet::StatementKind::Update ||
                 t.kind == jet::StatementKind::Delete
             ? static_cast<long>(h.changes())
             : 0;
}

namespace {

struct TargetColumn {
  std::string name;
  jet::ColumnKind kind;
};

std::vector<TargetColumn> tableColumns(store::Handle& h, const std::string& table) {
  std::vector<TargetColumn> out;
  for (auto& column : store::declaredColumns(h, table))
    out.push_back({std::move(column.name), jet::columnKindOfDeclaredType(column.declared)});
  // declaredColumns finding no columns is taken to mean the table does not exist.
  if (out.empty())
    raise(err::kProviderNoSuchTable, "Cannot find the output table '" + table + "'.");
  return out;
}

// The grid is indexed from 1. Without a header, names are F1, F2, ... (three columns give F1, F2,
// F3).
std::vector<std::string> headerNames(const VariantArray& grid, bool header) {
  std::vector<std::string> names;
  for (std::int32_t c = 1; c <= grid.cols(); ++c)
    names.push_back(header ? grid.at(1, c).toText() : "F" + std::to_string(c));
  return names;
}

}  // namespace

// Reads the worksheet range and appends it (by name) or exposes it as a temporary table.
long Connection::importWorksheet(const jet::Translation& t) {
  store::Handle& h = handle();
  auto reader = worksheetRangeReader();
  if (!reader) raise(err::kProviderFailed, "No worksheet reader is installed: cannot read '" + t.external->database + "'.");
  VariantArray grid = reader->read(t.external->database, t.external->sheet, t.external->range);
  if (grid.dimensions() != 2) raise(err::kProviderFailed, "The worksheet range did not come as a table.");
  std::vector<std::string> names = headerNames(grid, t.external->header);
  // With a header, row 1 holds names, so data starts at row 2.
  std::int32_t firstRow = t.external->header ? 2 : 1;

  std::vector<std::string> sqlNames;
  std::vector<jet::ColumnKind> kinds;
  std::string targetSql;
  // Appending matches each header name to a target column without regard to ASCII case, then uses
  // that column's own spelling and kind. The worksheet's column order sets the INSERT's column
  // order.
  if (t.appendByName) {
    auto columns = tableColumns(h, t.target);
    for (const auto& name : names) {
      auto it = std::find_if(columns.begin(), columns.end(),
                             [&](const TargetColumn& c) { return lowerAscii(c.name) == lowerAscii(name); });
      if (it == columns.end())
        raise(err::kProviderErrorsInCommand, "The INSERT INTO statement contains the following unknown field name: '" +
                                                 name + "'. Make sure you have typed the name correctly.");
      sqlNames.push_back(it->name);
      kinds.push_back(it->kind);
    }
    targetSql = h.quoteName(t.target);
  } else {
    // Otherwise the range goes into a temporary import table with untyped columns named from the
    // header, and the translated statement then reads from it.
    std::string create = std::string("CREATE TEMP TABLE ") + h.quoteName(jet::kImportTable) + " (";
    for (std::size_t i = 0; i < names.size(); ++i) {
      create += (i ? ", " : "") + h.quoteName(names[i]);
      sqlNames.push_back(names[i]);
      kinds.push_back(jet::ColumnKind::Untyped);
    }
    const std::string temporary = h.tempSchema() + "." + h.quoteName(jet::kImportTable);
    // Drops a table left behind by an earlier import before making a new one.
    h.exec("DROP TABLE IF EXISTS " + temporary);
    h.exec(create + ")");
    targetSql = temporary;
  }
  std::string insert = "INSERT INTO " + targetSql + " (";
  std::string marks;
  for (std::size_t i = 0; i < sqlNames.size(); ++i) {
    insert += (i ? ", " : "") + h.quoteName(sqlNames[i]);
    marks += i ? ", ?" : "?";
  }
  insert += ") VALUES (" + marks + ")";

  // All rows or none, as one statement of the provider.
  bool ownTransaction = !h.inTransaction();
  // A transaction is begun only when none is active. Inside a caller's transaction, the rows
  // inserted before a failing row stay in that transaction for the caller to commit or roll back.
  if (ownTransaction) h.exec("BEGIN");
  long appended = 0;
  try {
    auto stmt = h.prepare(insert);
    for (std::int32_t r = firstRow; r <= grid.rows(); ++r) {
      std::vector<SqlValue> row;
      for (std::int32_t c = 1; c <= grid.cols(); ++c)
        row.push_back(storedFromVariant(grid.at(r, c), kinds[static_cast<std::size_t>(c - 1)], sqlNames[static_cast<std::size_t>(c - 1)]));
      stmt.bind(row);
      stmt.step();
      // Reset so the one prepared statement is reused for every row.
      stmt.reset();
      // Counts rows read: a six-row range with a header appends 5.
      ++appended;
    }
    stmt.release();
    if (!t.appendByName) {
      auto query = h.prepare(t.sql);
      query.bind(t.params);
      while (query.step()) {
      }
      // On the temporary-table path the result is what the translated statement changed, not the
      // number of rows read.
      appended = static_cast<long>(h.changes());
      query.release();
      h.exec("DROP TABLE " + targetSql);
    }
    if (ownTransaction) h.exec("COMMIT");
  } catch (...) {
    if (ownTransaction) h.exec("ROLLBACK");
    throw;
  }
  return appended;
}

// Raises 3704 if closed, before the nesting check.
int Connection::beginTrans() {
  store::Handle& h = handle();
  if (transactionLevel_ > 0) raise(err::kOperationNotAllowed, "Nested transactions are not supported.");
  // Every level other than adXactSerializable uses a plain BEGIN.
  if (isolationLevel_ != adXactSerializable)
    h.exec("BEGIN");
  else
    h.exec(h.engine() == store::Engine::Postgres ? beginSerializedOnServer() : kBeginSerializedInFile);
  // Set only after the begin statement succeeds, so a failed begin (such as a lock timeout) leaves
  // no transaction recorded.
  transactionLevel_ = 1;
  return transactionLevel_;
}

void Connection::commitTrans() {
  store::Handle& h = handle();
  if (transactionLevel_ == 0) raise(err::kOperationNotAllowed, "No transaction is active.");
  // A failing COMMIT raises before the level is reset, so RollbackTrans can still be called.
  h.exec("COMMIT");
  transactionLevel_ = 0;
}

void Connection::rollbackTrans() {
  store::Handle& h = handle();
  if (transactionLevel_ == 0) raise(err::kOperationNotAllowed, "No transaction is active.");
  h.exec("ROLLBACK");
  transactionLevel_ = 0;
}

void Connection::openByName(std::optional<std::string> cs, std::optional<std::string> user,
                            std::optional<std::string> password, std::optional<std::int32_t> options) {
  // Missing arguments become empty strings and options -1, so an empty string argument falls back
  // to the ConnectionString property.
  open(cs.value_or(""), user.value_or(""), password.value_or(""), options.value_or(-1));
}

ObjectRef Connection::executeByName(std::string statement, Variant& recordsAffected, std::optional<std::int32_t> options) {
  long affected = 0;
  auto rs = execute(statement, &affected, options.value_or(-1));
  // Written back as a Long only when the caller passed the argument.
  if (!recordsAffected.isMissing()) recordsAffected = Variant(static_cast<std::int32_t>(affected));
  return rs;
}

const DispatchTable<Connection>& Connection::dispatchTable() {
  static const auto table =
      DispatchTable<Connection>("_Connection", "{5D1B7A20-3C4E-4F0A-9B61-7A11C0DE0001}")
          .property("ConnectionString", &Connection::connectionString, &Connection::setConnectionString)
          .method("Open", &Connection::openByName, {"ConnectionString", "UserID", "Password", "Options"})
          .method("Close", &Connection::close)
          .custom(MemberInfo{"Execute",
                             0,
                             static_cast<unsigned>(InvokeKind::Method),
                             {{"CommandText", ParamType::String, false},
                              {"RecordsAffected", ParamType::Variant, true},
                              {"Options", ParamType::Long, true}},
                             ParamType::Object},
                  // RecordsAffected is optional and by reference: written back when given.
                  [](Connection& self, std::span<Variant* const> args) {
                    std::optional<std::int32_t> options;
                    // A missing or absent Options argument stays unset and becomes -1 in
                    // executeByName.
                    if (args.size() > 2 && !args[2]->isMissing()) options = args[2]->toLong();
                    Variant ignored = Variant::missing();
                    // Without a RecordsAffected argument, a local missing Variant stands in, so
                    // executeByName skips the write-back.
                    Variant& affected = args.size() > 1 ? *args[1] : ignored;
                    return Variant(self.executeByName(args[0]->toText(), affected, options));
                  })
          .property("State", &Connection::stateByName)
          .method("BeginTrans", &Connection::beginTransByName)
          .property("IsolationLevel", &Connection::isolationLevelByName, &Connection::setIsolationLevelByName)
          .method("CommitTrans", &Connection::commitTrans)
          .method("RollbackTrans", &Connection::rollbackTrans)
          .defaultMember("ConnectionString");
  return table;
}

}  // namespace till::ado
