#include "platform/ado/recordset.h"

#include <algorithm>

#include "platform/ado/ado_constants.h"
#include "platform/ado/ado_errors.h"
#include "platform/ado/connection.h"
#include "platform/ado/internal/store.h"
#include "platform/ado/internal/translation_cache.h"
#include "platform/ado/internal/values.h"
#include "platform/automation/dispatch.h"

namespace till::ado {
namespace {

[[noreturn]] void raise(int number, std::string message) {
  throw AutomationError(number, kErrorSource, std::move(message));
}

[[noreturn]] void noCurrentRecord() {
  raise(err::kNoCurrentRecord,
        "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current "
        "record.");
}

[[noreturn]] void readOnly(const std::string& what) {
  raise(err::kNotSupported, "Current Recordset does not support updating: " + what + ".");
}

constexpr const char* kRowidColumn = "till_rowid";
// Rows a recordset reads on its connection's handle before it takes a
// snapshot of its own: a result this short needs no read transaction.
constexpr std::int64_t kFirstBatchRows = 64;

// A table of the store (not a view, not the store's own table) that a keyset
// recordset may write to. Asked of the handle's loaded schema, without a query.
bool isWritableTable(store::Handle& h, const std::string& name) {
  if (namesEqual(name, store::kStoreTable)) return false;
  return h.isTable(name);
}

}  // namespace

struct Recordset::Impl {
  // A field: views into the statement's described columns (kept alive by `described`).
  struct Column {
    std::string_view name;
    jet::ColumnKind kind;
    std::string_view origin;  // the column of `table` it shows; empty when computed or from another table
  };
  // A row: one of the snapshot's (in query order) or one added through this recordset.
  struct Pos {
    bool added = false;
    std::int64_t i = 0;
    bool operator==(const Pos&) const = default;
  };
  enum class Place { Bof, Row, Eof };

  std::shared_ptr<const jet::Translation> t;
  bool writable = false;
  std::string table;
  std::shared_ptr<const store::ResultColumns> described;
  std::vector<Column> columns;
  int keyOffset = 0;  // 1 when column 0 of the cursor is the rowid
  std::string fetchSql;
  std::vector<SqlValue> fetchParams;

  // The snapshot: a read transaction on a handle of its own, stepped lazily.
  std::shared_ptr<store::Handle> reader;
  store::Statement cursor;
  bool exhausted = false;
  std::optional<std::int64_t> snapshotCount;

  std::vector<std::int64_t> keys;            // writable: rowid of each snapshot row read so far
  std::vector<std::vector<Variant>> rows;    // read-only: values of each snapshot row read so far
  std::vector<char> deleted;                 // per snapshot row read so far
  std::int64_t deletedCount = 0;
  std::vector<std::int64_t> addedKeys;
  std::vector<char> addedDeleted;
  std::int64_t addedLive = 0;

  Place place = Place::Eof;
  Pos pos;
  std::optional<std::vector<Variant>> current;      // values of `pos`
  // Writable: values the cursor read for snapshot rows not shown yet (the
  // first batch, and the row a move steps to), by row; a row shown once is
  // read again by its key.
  // A few rows at most: a linear search is cheapest.
  std::vector<std::pair<std::int64_t, std::vector<Variant>>> unshown;

  int editMode = adEditNone;
  std::map<int, Variant> pending;

  ~Impl() {
    cursor.release();
    endSnapshot();
  }

  std::int64_t fetched() const { return static_cast<std::int64_t>(deleted.size()); }

  // Steps up to `count` rows; true when the query ended within them.
  bool fetchBatch(std::int64_t count) {
    for (std::int64_t i = 0; i < count; ++i)
      if (!fetchNext()) return true;
    return false;
  }

  // The result's columns after the first `keyOffset`. A column shown from
  // the recordset's own table keeps its name there (its origin), so it can
  // be written. Asked after the cursor's first step: SQLite prepares a
  // statement again at a step when the schema changed since, and only then
  // describes its columns as they now are.
  void describeColumns(const store::Statement& stmt) {
    const std::string& ownTable = table;  // empty unless writable
    described = stmt.resultColumns();
    columns.clear();
    columns.reserve(described->size());
    for (std::size_t c = static_cast<std::size_t>(keyOffset); c < described->size(); ++c) {
      const store::ResultColumn& d = (*described)[c];
      const bool own = !ownTable.empty() && !d.origin.empty() && namesEqual(d.table, ownTable);
      columns.push_back({d.name, d.kind, own ? std::string_view(d.origin) : std::string_view()});
    }
  }

  // Forgets the rows read so far, to read them again from a snapshot.
  void restart() {
    cursor.release();
    keys.clear();
    rows.clear();
    deleted.clear();
    unshown.clear();
    exhausted = false;
    snapshotCount.reset();
  }

  void endSnapshot() {
    cursor.release();
    reader.reset();  // the pool ends the read transaction
  }

  std::vector<Variant> rowValues(const store::Statement& stmt, int offset) const {
    std::vector<Variant> values;
    values.reserve(columns.size());
    for (std::size_t c = 0; c < columns.size(); ++c)
      values.push_back(stmt.variant(static_cast<int>(c) + offset, columns[c].kind));
    return values;
  }

  // Steps the snapshot cursor once; false when it has no more rows. A
  // writable recordset keeps the row's values when `keepValues`.
  bool fetchNext(bool keepValues = true) {
    if (exhausted) return false;
    const bool stepped = cursor.step();
    if (!described) describeColumns(cursor);
    if (!stepped) {
      exhausted = true;
      snapshotCount = fetched();
      endSnapshot();
      return false;
    }
    if (writable) {
      keys.push_back(cursor.integer(0));
      if (keepValues) unshown.emplace_back(fetched(), rowValues(cursor, keyOffset));
    } else {
      rows.push_back(rowValues(cursor, 0));
    }
    deleted.push_back(0);
    return true;
  }

  auto unshownRow(Pos p) {
    if (p.added) return unshown.end();
    return std::find_if(unshown.begin(), unshown.end(), [&](const auto& row) { return row.first == p.i; });
  }

  // Reads up to row i; only row i's values are kept (it is about to be shown).
  bool ensure(std::int64_t i) {
    while (fetched() <= i && fetchNext(fetched() == i)) {
    }
    return i < fetched();
  }
  void exhaust() {
    while (fetchNext(false)) {
    }
  }

  std::optional<Pos> forwardFrom(Pos p) {
    while (true) {
      if (!p.added) {
        if (ensure(p.i)) {
          if (!deleted[static_cast<std::size_t>(p.i)]) return p;
          ++p.i;
          continue;
        }
        p = Pos{true, 0};
      }
      if (p.i >= static_cast<std::int64_t>(addedKeys.size())) return std::nullopt;
      if (!addedDeleted[static_cast<std::size_t>(p.i)]) return p;
      ++p.i;
    }
  }

  std::optional<Pos> backwardFrom(Pos p) {
    while (true) {
      if (p.added) {
        if (p.i < 0) {
          exhaust();
          p = Pos{false, fetched() - 1};
          continue;
        }
        if (!addedDeleted[static_cast<std::size_t>(p.i)]) return p;
        --p.i;
        continue;
      }
      if (p.i < 0) return std::nullopt;
      ensure(p.i);
      if (!deleted[static_cast<std::size_t>(p.i)]) return p;
      --p.i;
    }
  }

  bool hasRows() const { return !exhausted || fetched() - deletedCount > 0 || addedLive > 0; }

  bool isLive(Pos p) const {
    if (p.added) return !addedDeleted[static_cast<std::size_t>(p.i)];
    return !deleted[static_cast<std::size_t>(p.i)];
  }

  std::int64_t& keyOf(Pos p) {
    return p.added ? addedKeys[static_cast<std::size_t>(p.i)] : keys[static_cast<std::size_t>(p.i)];
  }

  void markDeleted(Pos p) {
    if (p.added) {
      addedDeleted[static_cast<std::size_t>(p.i)] = 1;
      --addedLive;
    } else {
      deleted[static_cast<std::size_t>(p.i)] = 1;
      ++deletedCount;
    }
    current.reset();
  }

  void place_at(std::optional<Pos> p, Place otherwise) {
    current.reset();
    if (p) {
      pos = *p;
      place = Place::Row;
    } else {
      place = otherwise;
    }
  }
};

Recordset::Recordset() = default;

Recordset::~Recordset() {
  if (isOpen()) {
    try {
      close();
    } catch (...) {  // nothing to report from a destructor
    }
  }
}

bool Recordset::isOpen() const { return impl_ != nullptr; }
int Recordset::state() const { return isOpen() ? adStateOpen : adStateClosed; }

void Recordset::requireOpen() const {
  if (!impl_) raise(err::kObjectClosed, "Operation is not allowed when the object is closed.");
}

void Recordset::open(const std::string& source, const Variant& activeConnection, int cursorType, int lockType,
                     int options) {
  Variant conn = activeConnection.resolved().isObject() ? activeConnection : activeConnection.resolved();
  if (conn.isObject() && !conn.isNothing()) {
    auto typed = std::dynamic_pointer_cast<Connection>(conn.object());
    if (!typed) raise(err::kArgumentsWrongType, "ActiveConnection is not a Connection.");
    open(source, typed, cursorType, lockType, options);
    return;
  }
  if (conn.isString() && !conn.string().empty()) {
    if (isOpen()) raise(err::kObjectAlreadyOpen, "Operation is not allowed when the object is open.");
    auto own = Connection::create();
    own->open(conn.string());
    open(source, own, cursorType, lockType, options);
    ownConnection_ = own;
    return;
  }
  open(source, connection_, cursorType, lockType, options);
}

void Recordset::open(const std::string& source, const std::shared_ptr<Connection>& connection, int cursorType,
                     int lockType, int) {
  if (isOpen()) raise(err::kObjectAlreadyOpen, "Operation is not allowed when the object is open.");
  if (!connection || !connection->isOpen())
    raise(err::kInvalidConnection, "The connection cannot be used to perform this operation. It is either closed or "
                                   "invalid in this context.");
  cursorType_ = cursorType;
  lockType_ = lockType;
  openTranslated(source, connection, translated(source, store::dialectOf(connection->handle())), lockType);
}

void Recordset::openTranslated(const std::string& source, const std::shared_ptr<Connection>& connection,
                               std::shared_ptr<const jet::Translation> t, int lockType) {
  if (isOpen()) raise(err::kObjectAlreadyOpen, "Operation is not allowed when the object is open.");
  connection_ = connection;
  source_ = source;
  lockType_ = lockType;
  if (t->kind != jet::StatementKind::Select) {
    connection->run(*t);  // a statement without rows leaves the recordset closed
    return;
  }
  if (t->external) raise(err::kProviderErrorsInCommand, "A worksheet range can only be appended with INSERT INTO.");

  auto impl = std::make_unique<Impl>();
  impl->t = t;
  store::Handle& h = connection->handle();
  // Preparing the query first brings the handle's schema up to date (another
  // handle may have made the table since), so the table check below is sound.
  store::Statement query = h.prepare(t->sql);
  impl->writable = lockType != adLockReadOnly && t->source && isWritableTable(h, t->source->table);
  std::string sql = t->sql;
  if (impl->writable) {
    const auto& s = *t->source;
    impl->table = s.table;
    impl->keyOffset = 1;
    sql = t->sql.substr(0, s.selectListAt) + " " + h.rowKeyOf(h.quoteName(s.alias)) + " AS " + kRowidColumn +
          "," + t->sql.substr(s.selectListAt);
    impl->fetchSql = "SELECT" + t->sql.substr(s.selectListAt, s.fromAt - s.selectListAt) + "FROM " +
                     h.quoteName(s.table) +
                     (s.alias != s.table ? " AS " + h.quoteName(s.alias) : std::string()) + " WHERE " +
                     h.rowKeyIs();
    impl->fetchParams.assign(t->params.begin(), t->params.begin() + static_cast<std::ptrdiff_t>(s.paramsInSelectList));
    query.release();
    query = h.prepare(sql);
  }

  // The rows are read on the connection's own handle first, with no
  // transaction of their own: a query that ends within the first batch (a
  // lookup) is then complete. Inside a transaction the rows must include its
  // own changes: all are read there. A longer result is read lazily from a
  // snapshot: a read transaction on a handle of its own, begun afresh so that
  // every row, the first batch too, comes from that one snapshot.
  if (connection->inTransaction()) {
    impl->cursor = std::move(query);
    impl->cursor.bind(t->params);
    impl->exhaust();
  } else {
    // Only the head of the result is asked for here: an engine that sends a
    // whole result at once would otherwise send all of a long one twice.
    query.release();
    impl->cursor = h.prepare(h.firstRowsOf(sql, kFirstBatchRows));
    impl->cursor.bind(t->params);
  }
  if (!connection->inTransaction() && !impl->fetchBatch(kFirstBatchRows)) {
    impl->restart();
    impl->reader = store::acquireSibling(h);
    impl->reader->beginSnapshot();
    impl->cursor = impl->reader->prepare(sql);
    impl->cursor.bind(t->params);
  }
  impl->place_at(impl->forwardFrom({false, 0}), Impl::Place::Eof);
  impl_ = std::move(impl);
  connection->adopt(std::static_pointer_cast<Recordset>(shared_from_this()));
}

void Recordset::close() {
  requireOpen();
  impl_.reset();
  if (ownConnection_) {
    auto own = std::move(ownConnection_);
    if (own->isOpen()) own->close();
  }
}

bool Recordset::eof() const {
  requireOpen();
  if (impl_->editMode == adEditAdd) return false;
  return impl_->place == Impl::Place::Eof || (impl_->place == Impl::Place::Bof && !impl_->hasRows());
}

bool Recordset::bof() const {
  requireOpen();
  if (impl_->editMode == adEditAdd) return false;
  return impl_->place == Impl::Place::Bof || (impl_->place == Impl::Place::Eof && !impl_->hasRows());
}

std::int32_t Recordset::recordCount() {
  requireOpen();
  auto& m = *impl_;
  if (!m.snapshotCount) {
    // Counted in the same read transaction as the cursor: exact as of Open.
    auto stmt = m.reader->prepare("SELECT count(*) FROM (" + m.t->sql + ") AS till_counted");
    stmt.bind(m.t->params);
    stmt.step();
    m.snapshotCount = std::get<std::int64_t>(stmt.column(0));
  }
  return static_cast<std::int32_t>(*m.snapshotCount - m.deletedCount + m.addedLive);
}

int Recordset::editMode() const {
  requireOpen();
  return impl_->editMode;
}

int Recordset::fieldCount() const {
  requireOpen();
  return static_cast<int>(impl_->columns.size());
}

std::string Recordset::fieldName(int index) const {
  requireOpen();
  if (index < 0 || index >= fieldCount())
    raise(err::kItemNotFound, "Item cannot be found in the collection: field " + std::to_string(index) + ".");
  return std::string(impl_->columns[static_cast<std::size_t>(index)].name);
}

int Recordset::fieldIndex(std::string_view name) const {
  requireOpen();
  for (std::size_t i = 0; i < impl_->columns.size(); ++i)
    if (namesEqual(impl_->columns[i].name, name)) return static_cast<int>(i);
  raise(err::kItemNotFound, "Item cannot be found in the collection corresponding to the requested name: '" +
                                std::string(name) + "'.");
}

Variant Recordset::value(int index) {
  requireOpen();
  auto& m = *impl_;
  if (index < 0 || index >= static_cast<int>(m.columns.size())) fieldName(index);  // 3265
  if (m.editMode != adEditNone) {
    auto it = m.pending.find(index);
    if (it != m.pending.end()) return it->second;
    if (m.editMode == adEditAdd) return Variant::null();
  }
  return currentRow()[static_cast<std::size_t>(index)];
}

std::vector<Variant>& Recordset::currentRow() {
  auto& m = *impl_;
  if (m.place != Impl::Place::Row || !m.isLive(m.pos)) noCurrentRecord();
  if (!m.writable) return m.rows[static_cast<std::size_t>(m.pos.i)];
  if (m.current) return *m.current;
  if (auto it = m.unshownRow(m.pos); it != m.unshown.end()) {
    m.current = std::move(it->second);
    m.unshown.erase(it);
    return *m.current;
  }
  // A row seen before is read again by its key, with its current values.
  auto stmt = connection_->handle().prepare(m.fetchSql);
  std::vector<SqlValue> params = m.fetchParams;
  params.push_back(m.keyOf(m.pos));
  stmt.bind(params);
  if (!stmt.step()) {
    m.markDeleted(m.pos);  // deleted behind this recordset's back
    noCurrentRecord();
  }
  m.current = m.rowValues(stmt, 0);
  return *m.current;
}

void Recordset::takeRow(std::vector<Variant>& out, int count) {
  requireOpen();
  auto& m = *impl_;
  if (m.editMode != adEditNone || count > static_cast<int>(m.columns.size())) {
    RecordSource::takeRow(out, count);  // pending values and the field check go through value()
    return;
  }
  std::vector<Variant>& row = currentRow();
  // A writable recordset reads a row again when it is shown again, so the
  // values it holds for this one may be handed over; a read-only one keeps them.
  if (m.writable) {
    out.swap(row);
    m.current.reset();
    out.resize(static_cast<std::size_t>(count));
  } else {
    out.assign(row.begin(), row.begin() + count);
  }
  moveNext();
}

// A read only caches the row it fetched; the recordset's state does not change.
Variant Recordset::value(int index) const { return const_cast<Recordset*>(this)->value(index); }

void Recordset::setValue(int index, const Variant& v) {
  std::string name = fieldName(index);
  auto& m = *impl_;
  if (!m.writable) readOnly("field '" + name + "'");
  const auto& column = m.columns[static_cast<std::size_t>(index)];
  if (column.origin.empty()) readOnly("field '" + name + "' is computed by the query");
  if (m.editMode == adEditNone && (m.place != Impl::Place::Row || !m.isLive(m.pos))) noCurrentRecord();
  storedFromVariant(v, column.kind, name);  // a value of the wrong kind fails at the assignment
  if (m.editMode == adEditNone) m.editMode = adEditInProgress;
  m.pending[index] = v.resolved();
}

void Recordset::addNew() {
  requireOpen();
  if (!impl_->writable) readOnly("AddNew");
  update();  // an edit in progress is saved first
  impl_->editMode = adEditAdd;
  impl_->pending.clear();
}

void Recordset::update() {
  requireOpen();
  auto& m = *impl_;
  if (m.editMode == adEditNone) return;
  store::Handle& h = connection_->handle();
  std::vector<SqlValue> params;
  std::string names, marks, sets;
  for (const auto& [index, v] : m.pending) {
    const auto& column = m.columns[static_cast<std::size_t>(index)];
    params.push_back(storedFromVariant(v, column.kind, column.name));
    std::string quoted = h.quoteName(column.origin);
    names += (names.empty() ? "" : ", ") + quoted;
    marks += marks.empty() ? "?" : ", ?";
    sets += (sets.empty() ? "" : ", ") + quoted + " = ?";
  }
  std::string table = h.quoteName(m.table);
  if (m.editMode == adEditAdd) {
    auto stmt = h.prepare((params.empty() ? "INSERT INTO " + table + " DEFAULT VALUES"
                                          : "INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")") +
                          h.keyReturning());
    stmt.bind(params);
    m.addedKeys.push_back(stmt.step() ? stmt.integer(0) : h.lastInsertKey());
    m.addedDeleted.push_back(0);
    ++m.addedLive;
    m.place_at(Impl::Pos{true, static_cast<std::int64_t>(m.addedKeys.size()) - 1}, Impl::Place::Eof);
  } else {
    if (!params.empty()) {
      params.push_back(m.keyOf(m.pos));
      auto stmt = h.prepare("UPDATE " + table + " SET " + sets + " WHERE " + h.rowKeyIs() + h.keyReturning());
      stmt.bind(params);
      if (stmt.step()) {
        m.keyOf(m.pos) = stmt.integer(0);  // the engine moved the row
      } else if (h.changes() == 0) {
        m.markDeleted(m.pos);
        m.pending.clear();
        m.editMode = adEditNone;
        raise(err::kProviderFailed, "The record was deleted by another user; the change could not be saved.");
      }
    }
    if (auto it = m.unshownRow(m.pos); it != m.unshown.end()) m.unshown.erase(it);
    m.current.reset();
  }
  m.pending.clear();
  m.editMode = adEditNone;
}

void Recordset::cancelUpdate() {
  requireOpen();
  impl_->pending.clear();
  impl_->editMode = adEditNone;
}

void Recordset::deleteRecord(int affect) {
  requireOpen();
  if (affect != adAffectCurrent) raise(err::kArgumentsWrongType, "Delete affects the current record only (1).");
  auto& m = *impl_;
  if (!m.writable) readOnly("Delete");
  if (m.editMode == adEditAdd) {
    cancelUpdate();
    return;
  }
  if (m.place != Impl::Place::Row || !m.isLive(m.pos)) noCurrentRecord();
  m.pending.clear();
  m.editMode = adEditNone;
  auto stmt =
      connection_->handle().prepare("DELETE FROM " + connection_->handle().quoteName(m.table) + " WHERE " + connection_->handle().rowKeyIs());
  stmt.bind({m.keyOf(m.pos)});
  stmt.step();
  m.markDeleted(m.pos);
}

void Recordset::moveFirst() {
  requireOpen();
  update();
  impl_->place_at(impl_->forwardFrom({false, 0}), Impl::Place::Eof);
}

void Recordset::moveLast() {
  requireOpen();
  update();
  impl_->exhaust();
  impl_->place_at(impl_->backwardFrom({true, static_cast<std::int64_t>(impl_->addedKeys.size()) - 1}),
                  Impl::Place::Bof);
}

void Recordset::moveNext() {
  requireOpen();
  auto& m = *impl_;
  if (m.place == Impl::Place::Eof && m.editMode != adEditAdd) noCurrentRecord();
  update();
  Impl::Pos start = m.place == Impl::Place::Bof ? Impl::Pos{false, 0} : Impl::Pos{m.pos.added, m.pos.i + 1};
  m.place_at(m.forwardFrom(start), Impl::Place::Eof);
}

void Recordset::movePrevious() {
  requireOpen();
  auto& m = *impl_;
  if (m.place == Impl::Place::Bof) noCurrentRecord();
  update();
  Impl::Pos start = m.place == Impl::Place::Eof ? Impl::Pos{true, static_cast<std::int64_t>(m.addedKeys.size()) - 1}
                                                : Impl::Pos{m.pos.added, m.pos.i - 1};
  m.place_at(m.backwardFrom(start), Impl::Place::Bof);
}

void Recordset::move(std::int32_t count) {
  requireOpen();
  if (count == 0) {
    update();
    impl_->current.reset();
    return;
  }
  if ((count > 0 && eof()) || (count < 0 && bof())) noCurrentRecord();
  for (std::int32_t i = 0; i < count && !eof(); ++i) moveNext();
  for (std::int32_t i = 0; i > count && !bof(); --i) movePrevious();
}

// ---- by-name face ----

void Recordset::openByName(std::optional<Variant> source, std::optional<Variant> connection,
                           std::optional<std::int32_t> cursor, std::optional<std::int32_t> lock,
                           std::optional<std::int32_t> options) {
  std::string text = source ? source->toText() : source_;
  Variant conn = connection ? *connection : (connection_ ? Variant(ObjectRef(connection_)) : Variant());
  open(text, conn, cursor.value_or(cursorType_), lock.value_or(lockType_), options.value_or(-1));
}

Variant Recordset::activeConnectionByName() const {
  return connection_ ? Variant(ObjectRef(connection_)) : Variant::nothing();
}

void Recordset::setActiveConnectionByName(Variant connection) {
  if (isOpen()) raise(err::kOperationNotAllowed, "Operation is not allowed when the object is open.");
  Variant v = connection.isObject() ? connection : connection.resolved();
  if (v.isObject()) {
    if (v.isNothing()) {
      connection_.reset();
      return;
    }
    auto typed = std::dynamic_pointer_cast<Connection>(v.object());
    if (!typed) raise(err::kArgumentsWrongType, "ActiveConnection is not a Connection.");
    connection_ = typed;
    return;
  }
  auto own = Connection::create();
  own->open(v.toText());
  connection_ = own;
  ownConnection_ = own;
}

Variant Recordset::fieldsByName(std::optional<Variant> index) {
  auto self = std::static_pointer_cast<Recordset>(shared_from_this());
  auto fields = std::make_shared<Fields>(self);
  if (!index) return Variant(ObjectRef(fields));
  return Variant(fields->item(*index));
}

void Recordset::deleteByName(std::optional<std::int32_t> affect) { deleteRecord(affect.value_or(adAffectCurrent)); }

void Recordset::moveByName(std::int32_t count, std::optional<Variant>) { move(count); }

const DispatchTable<Recordset>& Recordset::dispatchTable() {
  static const auto table =
      DispatchTable<Recordset>("_Recordset", "{5D1B7A20-3C4E-4F0A-9B61-7A11C0DE0002}")
          .method("Open", &Recordset::openByName, {"Source", "ActiveConnection", "CursorType", "LockType", "Options"})
          .method("Close", &Recordset::close)
          .property("State", &Recordset::stateByName)
          .property("ActiveConnection", &Recordset::activeConnectionByName, &Recordset::setActiveConnectionByName)
          .property("Source", &Recordset::sourceByName)
          .property("CursorType", &Recordset::cursorTypeByName)
          .property("LockType", &Recordset::lockTypeByName)
          .property("EditMode", &Recordset::editModeByName)
          .property("EOF", &Recordset::eofByName)
          .property("BOF", &Recordset::bofByName)
          .property("RecordCount", &Recordset::recordCount)
          .method("Fields", &Recordset::fieldsByName, {"Index"})
          .method("AddNew", &Recordset::addNew)
          .method("Update", &Recordset::update)
          .method("CancelUpdate", &Recordset::cancelUpdate)
          .method("Delete", &Recordset::deleteByName, {"AffectRecords"})
          .method("MoveFirst", &Recordset::moveFirst)
          .method("MoveLast", &Recordset::moveLast)
          .method("MoveNext", &Recordset::moveNext)
          .method("MovePrevious", &Recordset::movePrevious)
          .method("Move", &Recordset::moveByName, {"NumRecords", "Start"})
          .defaultMember("Fields");
  return table;
}

std::int32_t Fields::count() const { return rs_->fieldCount(); }

ObjectRef Fields::item(Variant index) {
  Variant v = index.resolved();
  int i = v.isString() ? rs_->fieldIndex(v.string()) : v.toLong();
  rs_->fieldName(i);  // 3265 for a position out of range
  return std::make_shared<Field>(rs_, i);
}

const DispatchTable<Fields>& Fields::dispatchTable() {
  static const auto table = DispatchTable<Fields>("Fields", "{5D1B7A20-3C4E-4F0A-9B61-7A11C0DE0003}")
                                .property("Count", &Fields::count)
                                .method("Item", &Fields::item, {"Index"})
                                .defaultMember("Item");
  return table;
}

Variant Field::value() const { return rs_->value(index_); }
void Field::setValue(Variant value) { rs_->setValue(index_, value); }
std::string Field::name() const { return rs_->fieldName(index_); }

const DispatchTable<Field>& Field::dispatchTable() {
  static const auto table = DispatchTable<Field>("Field", "{5D1B7A20-3C4E-4F0A-9B61-7A11C0DE0004}")
                                .property("Value", &Field::value, &Field::setValue)
                                .property("Name", &Field::name)
                                .defaultMember("Value");
  return table;
}

}  // namespace till::ado
