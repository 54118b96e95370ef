#include "platform/ado/internal/pg_store.h"

#include <libpq-fe.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <map>
#include <unordered_map>

#include "platform/ado/ado_errors.h"
#include "platform/ado/internal/values.h"
#include "platform/automation/automation_error.h"
#include "platform/security/password.h"
#include "platform/settings/settings.h"

namespace till::ado::store::pg {
namespace {

// Type identifiers of the server's built-in types (pg_type.oid), fixed by PostgreSQL.
constexpr Oid kBoolOid = 16;
constexpr Oid kInt8Oid = 20;
constexpr Oid kInt2Oid = 21;
constexpr Oid kInt4Oid = 23;
constexpr Oid kFloat4Oid = 700;
constexpr Oid kFloat8Oid = 701;
constexpr Oid kNumericOid = 1700;
constexpr Oid kDateOid = 1082;
constexpr Oid kTimestampOid = 1114;
constexpr Oid kTimestampTzOid = 1184;

// Prepared shapes kept per handle; the cache is emptied when it grows past this.
constexpr std::size_t kMaxCachedStatements = 512;
// Rows a cursor reads from the server at a time.
constexpr int kCursorPageRows = 256;

// SQLSTATE classes and codes the provider errors are made from.
constexpr std::string_view kUndefinedTable = "42P01";
constexpr std::string_view kUndefinedColumn = "42703";
constexpr std::string_view kCheckViolation = "23514";
constexpr std::string_view kUniqueViolation = "23505";
constexpr std::string_view kNotNullViolation = "23502";
constexpr std::string_view kSyntaxError = "42601";
constexpr std::string_view kDuplicateObject = "42P07";
constexpr std::string_view kFeatureNotSupported = "0A000";  // among others: a cached plan whose result type changed
constexpr std::string_view kIntegrityClass = "23";
constexpr std::string_view kStatementClass = "42";
constexpr std::string_view kDataClass = "22";
constexpr std::string_view kLockNotAvailable = "55P03";
constexpr std::string_view kTransactionRollbackClass = "40";

std::string lowerAscii(std::string_view name) {
  std::string out(name);
  for (auto& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string field(const PGresult* result, int code) {
  const char* value = PQresultErrorField(result, code);
  return value ? value : "";
}

// The text between the first pair of double quotes of `message`, or "".
std::string quotedIn(const std::string& message) {
  auto open = message.find('"');
  if (open == std::string::npos) return {};
  auto close = message.find('"', open + 1);
  if (close == std::string::npos) return {};
  return message.substr(open + 1, close - open - 1);
}

[[noreturn]] void raiseResultError(const PGresult* result, const std::string& fallback) {
  const std::string state = result ? field(result, PG_DIAG_SQLSTATE) : "";
  std::string message = result ? field(result, PG_DIAG_MESSAGE_PRIMARY) : fallback;
  if (message.empty()) message = fallback;
  const std::string table = result ? field(result, PG_DIAG_TABLE_NAME) : "";
  const std::string constraint = result ? field(result, PG_DIAG_CONSTRAINT_NAME) : "";
  if (state == kUndefinedTable)
    raise(err::kProviderNoSuchTable, "Cannot find the input table or query '" + quotedIn(message) +
                                         "'. Make sure it exists and that its name is spelled correctly.");
  if (state == kUndefinedColumn) {
    std::string name = quotedIn(message);
    if (name.empty()) name = message;
    raise(err::kProviderErrorsInCommand, "Unknown field name '" + name + "'.");
  }
  if (state == kCheckViolation && constraint.starts_with(jet::kFieldSizePrefix))
    raise(err::kProviderFieldTooSmall, std::string(err::kFieldTooSmallMessage) + " Field: '" +
                                           constraint.substr(std::string_view(jet::kFieldSizePrefix).size()) + "'.");
  if (state == kUniqueViolation) {
    // "Key (a, b)=(x, y) already exists." names the fields.
    const std::string detail = result ? field(result, PG_DIAG_MESSAGE_DETAIL) : "";
    std::string fields;
    if (auto open = detail.find('('), close = detail.find(')'); open != std::string::npos && close != std::string::npos) {
      std::string list = detail.substr(open + 1, close - open - 1);
      std::size_t start = 0;
      while (start <= list.size()) {
        std::size_t comma = list.find(", ", start);
        std::string one = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (one.size() > 1 && one.front() == '"') one = one.substr(1, one.size() - 2);
        fields += (fields.empty() ? "" : ", ") + table + "." + one;
        if (comma == std::string::npos) break;
        start = comma + 2;
      }
    }
    raise(err::kProviderIntegrity, "The changes were not made because they would create duplicate values in the index, "
                                   "primary key or relationship: " + (fields.empty() ? constraint : fields) + ".");
  }
  if (state == kNotNullViolation)
    raise(err::kProviderIntegrity,
          "The field '" + table + "." + field(result, PG_DIAG_COLUMN_NAME) + "' cannot contain a Null value.");
  if (state == kLockNotAvailable || state.starts_with(kTransactionRollbackClass))
    raise(err::kProviderFailed, "The store is locked by another user: " + message + ".");
  if (state.starts_with(kIntegrityClass)) raise(err::kProviderIntegrity, "The changes were not made: " + message + ".");
  if (state == kSyntaxError) raise(err::kProviderErrorsInCommand, "Syntax error in statement: " + message + ".");
  if (state == kDuplicateObject || state.starts_with(kStatementClass))
    raise(err::kProviderErrorsInCommand, "Error in statement: " + message + ".");
  if (state.starts_with(kDataClass)) raise(err::kProviderTypeMismatch, "Data type mismatch: " + message + ".");
  raise(err::kProviderFailed, "The store reported: " + message + ".");
}

// A result that owns its PGresult.
struct Result {
  PGresult* r = nullptr;
  explicit Result(PGresult* result = nullptr) : r(result) {}
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  ~Result() { PQclear(r); }
};

// Fails with the provider error unless `result` came back as expected.
void check(PGconn* conn, const Result& result) {
  const ExecStatusType status = result.r ? PQresultStatus(result.r) : PGRES_FATAL_ERROR;
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY) return;
  raiseResultError(result.r, PQerrorMessage(conn));
}

// "?" parameters numbered $1, $2 ... outside quoted text and names.
std::string numberedParameters(const std::string& sql, int& count) {
  std::string out;
  out.reserve(sql.size() + 8);
  count = 0;
  char quote = 0;
  for (char c : sql) {
    if (quote) {
      if (c == quote) quote = 0;
      out += c;
    } else if (c == '\'' || c == '"') {
      quote = c;
      out += c;
    } else if (c == '?') {
      out += '$' + std::to_string(++count);
    } else {
      out += c;
    }
  }
  return out;
}

class PgHandle;

// A statement text of a PgHandle: bound values are kept as text with the
// kind of each, and the statement is prepared on the server for each
// pattern of kinds at its first execution.
class PgStatement final : public PreparedStatement {
 public:
  PgStatement(PgHandle& handle, std::string sql, bool cached);
  // Its statements on the server go with it.
  ~PgStatement() override;

  bool inUse = false;

  void bind(const std::vector<SqlValue>& params, std::size_t first, std::size_t count) override {
    for (std::size_t i = first, index = 0; i < params.size() && i - first < count; ++i, ++index) {
      if (index >= values_.size()) {
        values_.resize(index + 1);
        types_.resize(index + 1);
        nulls_.resize(index + 1);
      }
      const auto& p = params[i];
      nulls_[index] = std::holds_alternative<std::monostate>(p);
      types_[index] = 0;
      if (auto* n = std::get_if<std::int64_t>(&p)) {
        values_[index] = std::to_string(*n);
        types_[index] = kInt8Oid;
      } else if (auto* d = std::get_if<double>(&p)) {
        char buf[32];
        auto [end, ec] = std::to_chars(buf, buf + sizeof buf, *d);
        values_[index].assign(buf, end);
        types_[index] = kFloat8Oid;
      } else if (auto* s = std::get_if<std::string>(&p)) {
        if (holdsNul(*s)) raise(err::kProviderErrorsInCommand, kNulRefused);
        values_[index] = *s;
      }
    }
  }

  bool step() override;

  void reset() override {
    PQclear(result_);
    result_ = nullptr;
    row_ = -1;
    closeCursor();
  }

  int columnCount() const override;
  SqlValue column(int i) const override;
  std::int64_t integer(int i) const override {
    auto v = column(i);
    if (auto* n = std::get_if<std::int64_t>(&v)) return *n;
    if (auto* d = std::get_if<double>(&v)) return static_cast<std::int64_t>(*d);
    return 0;
  }
  Variant variant(int i, jet::ColumnKind kind) const override { return variantFromValue(column(i), kind); }
  std::shared_ptr<const ResultColumns> resultColumns() override;

  void release() override {
    reset();
    values_.clear();
    types_.clear();
    nulls_.clear();
    if (cached_)
      inUse = false;
    else
      delete this;
  }

 private:
  const std::string& preparedName();
  // Runs the statement with its bound values; result_ holds its rows.
  void execute();
  // Deallocates its statements on the server.
  void forgetPrepared();
  // The bound values as libpq takes them (null for NULL), one per parameter.
  std::vector<const char*> boundValues() const {
    std::vector<const char*> values(static_cast<std::size_t>(parameterCount_), nullptr);
    for (std::size_t i = 0; i < values.size() && i < values_.size(); ++i)
      values[i] = nulls_[i] ? nullptr : values_[i].c_str();
    return values;
  }
  // The kind of each bound value (0: the server infers it), one per parameter.
  std::vector<Oid> parameterTypes() const {
    std::vector<Oid> types(types_.begin(), types_.end());
    types.resize(static_cast<std::size_t>(parameterCount_), 0);
    return types;
  }
  // In a read snapshot a query is read through a cursor of its own, a page
  // of kCursorPageRows at a time, so that a long result costs only the rows
  // read from it. Opens the cursor and reads its first page into result_.
  void openCursor();
  // Reads the cursor's next page into result_; false at the end.
  bool fetchPage();
  // Closes the cursor while its snapshot lasts (its end closes it anyway).
  void closeCursor();

  PgHandle& handle_;
  std::string sql_;
  int parameterCount_ = 0;
  bool cached_;
  std::vector<std::string> values_;
  std::vector<Oid> types_;
  std::vector<char> nulls_;
  std::map<std::vector<Oid>, std::string> prepared_;  // by parameter types: the server's statement name
  PGresult* result_ = nullptr;
  int row_ = -1;
  std::string cursor_;  // the open cursor's name; empty when the rows came whole
  std::shared_ptr<const ResultColumns> columns_;
};

class PgHandle final : public Handle {
 public:
  PgHandle(PGconn* conn, std::string uri, std::string poolKey)
      : Handle(std::move(uri), std::move(poolKey)), conn_(conn) {}
  ~PgHandle() override {
    PQfinish(conn_);
    conn_ = nullptr;  // the statements' server side ended with the connection
    cache_.clear();
  }

  PGconn* conn() const { return conn_; }

  Engine engine() const override { return Engine::Postgres; }

  Statement prepare(const std::string& sql) override {
    auto it = cache_.find(sql);
    if (it != cache_.end() && !it->second->inUse) {
      it->second->inUse = true;
      return Statement(it->second.get());
    }
    if (it != cache_.end()) return Statement(new PgStatement(*this, sql, false));  // the cached one is busy
    if (cache_.size() >= kMaxCachedStatements)
      std::erase_if(cache_, [](const auto& entry) { return !entry.second->inUse; });
    auto added = cache_.emplace(sql, std::make_unique<PgStatement>(*this, sql, true)).first;
    added->second->inUse = true;
    return Statement(added->second.get());
  }

  void exec(const std::string& sql) override {
    inSnapshot_ = false;  // whatever runs here (the end of the snapshot, a new transaction) ends it
    Result result(PQexec(conn_, sql.c_str()));
    check(conn_, result);
    // Only a statement that counts rows moves changes() (not BEGIN, SAVEPOINT, DDL).
    if (const char* tuples = PQcmdTuples(result.r); tuples && *tuples) recordChanges(result.r);
  }

  bool inTransaction() const override {
    const auto status = PQtransactionStatus(conn_);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
  }
  void beginSnapshot() override {
    exec("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    inSnapshot_ = true;
  }
  // In a read snapshot begun by beginSnapshot and not ended since: its
  // queries are read through cursors, a page at a time.
  bool inSnapshot() const { return inSnapshot_ && PQtransactionStatus(conn_) == PQTRANS_INTRANS; }
  std::int64_t changes() const override { return changes_; }
  std::int64_t lastInsertKey() const override { return 0; }
  std::string rowKeyOf(const std::string& quotedAlias) const override { return "till_key(" + quotedAlias + ".ctid)"; }
  std::string rowKeyIs() const override { return "ctid = till_tid(?)"; }
  std::string keyReturning() const override { return " RETURNING till_key(ctid)"; }
  std::string tempSchema() const override { return "pg_temp"; }
  // The server sends a whole result at once: the limit is what makes it short.
  std::string firstRowsOf(const std::string& sql, std::int64_t rows) const override {
    return "SELECT * FROM (" + sql + ") AS till_first LIMIT " + std::to_string(rows);
  }
  std::string quoteName(std::string_view name) const override { return jet::quoteSqlName(lowerAscii(name)); }

  bool isTable(const std::string& name) override {
    auto stmt = prepare("SELECT c.relkind::text FROM pg_class AS c WHERE c.oid = to_regclass(quote_ident(?))");
    stmt.bind({lowerAscii(name)});
    if (!stmt.step()) return false;
    auto kind = stmt.column(0);
    auto* text = std::get_if<std::string>(&kind);
    return text && (*text == "r" || *text == "p");
  }

  std::vector<DeclaredColumn> declaredColumns(const std::string& table) override {
    auto stmt = prepare(
        "SELECT a.attname::text, COALESCE(col_description(a.attrelid, a.attnum), format_type(a.atttypid, a.atttypmod)) "
        "FROM pg_attribute AS a WHERE a.attrelid = to_regclass(quote_ident(?)) AND a.attnum > 0 AND NOT a.attisdropped "
        "ORDER BY a.attnum");
    stmt.bind({lowerAscii(table)});
    std::vector<DeclaredColumn> out;
    while (stmt.step()) out.push_back({std::get<std::string>(stmt.column(0)), std::get<std::string>(stmt.column(1))});
    return out;
  }

  std::vector<SchemaObject> schemaObjects() override {
    auto stmt = prepare(
        "SELECT c.relname::text, c.relkind::text FROM pg_class AS c JOIN pg_namespace AS n ON n.oid = c.relnamespace "
        "WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p', 'v') ORDER BY c.relname");
    std::vector<SchemaObject> out;
    while (stmt.step())
      out.push_back({std::get<std::string>(stmt.column(0)), std::get<std::string>(stmt.column(1)) == "v"});
    return out;
  }

  void recordChanges(const PGresult* result) {
    const char* tuples = PQcmdTuples(const_cast<PGresult*>(result));
    changes_ = tuples && *tuples ? std::atoll(tuples) : 0;
  }

  std::string nextStatementName() { return "till" + std::to_string(++statements_); }
  std::string nextCursorName() { return "till_cursor" + std::to_string(++cursors_); }

  // The table and column a result column shows, and its declared type
  // (the Jet type kept as the column's comment), by table and column number.
  struct Origin {
    std::string table;
    std::string column;
    std::string declared;
  };
  const Origin& origin(Oid table, int column) {
    const auto key = (static_cast<std::uint64_t>(table) << 16) | static_cast<std::uint64_t>(column);
    auto it = origins_.find(key);
    if (it != origins_.end()) return it->second;
    Origin found;
    const std::string sql =
        "SELECT c.relname::text, a.attname::text, COALESCE(col_description(a.attrelid, a.attnum), '') "
        "FROM pg_attribute AS a JOIN pg_class AS c ON c.oid = a.attrelid WHERE a.attrelid = " +
        std::to_string(table) + " AND a.attnum = " + std::to_string(column);
    Result result(PQexec(conn_, sql.c_str()));
    check(conn_, result);
    if (PQntuples(result.r) == 1)
      found = {PQgetvalue(result.r, 0, 0), PQgetvalue(result.r, 0, 1), PQgetvalue(result.r, 0, 2)};
    return origins_.emplace(key, std::move(found)).first->second;
  }

 private:
  PGconn* conn_;
  std::unordered_map<std::string, std::unique_ptr<PgStatement>> cache_;
  std::unordered_map<std::uint64_t, Origin> origins_;
  std::int64_t changes_ = 0;
  std::uint64_t statements_ = 0;
  std::uint64_t cursors_ = 0;
  bool inSnapshot_ = false;
};

PgStatement::PgStatement(PgHandle& handle, std::string sql, bool cached)
    : handle_(handle), cached_(cached) {
  sql_ = numberedParameters(sql, parameterCount_);
}

PgStatement::~PgStatement() {
  PQclear(result_);
  forgetPrepared();
}

void PgStatement::forgetPrepared() {
  for (const auto& [types, name] : prepared_) PQclear(PQexec(handle_.conn(), ("DEALLOCATE " + name).c_str()));
  prepared_.clear();
}

const std::string& PgStatement::preparedName() {
  std::vector<Oid> types = parameterTypes();
  auto it = prepared_.find(types);
  if (it != prepared_.end()) return it->second;
  std::string name = handle_.nextStatementName();
  Result result(PQprepare(handle_.conn(), name.c_str(), sql_.c_str(), parameterCount_, types.data()));
  check(handle_.conn(), result);
  return prepared_.emplace(std::move(types), std::move(name)).first->second;
}

// A statement that returns rows and nothing else: what a cursor can read.
bool isQuery(const std::string& sql) {
  const auto start = sql.find_first_not_of(" \t\r\n(");
  return start != std::string::npos && sql.size() - start >= 6 &&
         std::equal(sql.begin() + static_cast<std::ptrdiff_t>(start),
                    sql.begin() + static_cast<std::ptrdiff_t>(start) + 6, "SELECT",
                    [](char a, char b) { return std::toupper(static_cast<unsigned char>(a)) == b; });
}

bool PgStatement::step() {
  if (!result_ && handle_.inSnapshot() && isQuery(sql_)) {
    openCursor();
  } else if (!result_) {
    if (!handle_.inTransaction()) {
      execute();
    } else {
      // A statement that fails inside a transaction undoes itself and leaves
      // the transaction going, as on SQLite; the server would otherwise
      // refuse everything up to the rollback.
      handle_.exec("SAVEPOINT till_statement");
      try {
        execute();
      } catch (const till::AutomationError&) {
        handle_.exec("ROLLBACK TO SAVEPOINT till_statement; RELEASE SAVEPOINT till_statement");
        throw;
      }
      handle_.exec("RELEASE SAVEPOINT till_statement");
    }
  }
  if (++row_ < PQntuples(result_)) return true;
  return !cursor_.empty() && PQntuples(result_) == kCursorPageRows && fetchPage();
}

void PgStatement::openCursor() {
  const std::string name = handle_.nextCursorName();
  const std::vector<const char*> values = boundValues();
  const std::vector<Oid> types = parameterTypes();
  Result declared(PQexecParams(handle_.conn(), ("DECLARE " + name + " NO SCROLL CURSOR FOR " + sql_).c_str(),
                               parameterCount_, types.data(), values.data(), nullptr, nullptr, 0));
  check(handle_.conn(), declared);
  cursor_ = name;
  fetchPage();
  row_ = -1;  // step() moves to the page's first row
}

bool PgStatement::fetchPage() {
  PQclear(result_);
  result_ = nullptr;
  const std::string fetch = "FETCH FORWARD " + std::to_string(kCursorPageRows) + " FROM " + cursor_;
  PGresult* page = PQexec(handle_.conn(), fetch.c_str());
  if (!page || PQresultStatus(page) != PGRES_TUPLES_OK) {
    Result failed(page);
    raiseResultError(page, PQerrorMessage(handle_.conn()));
  }
  result_ = page;
  row_ = 0;
  return PQntuples(result_) > 0;
}

void PgStatement::closeCursor() {
  if (cursor_.empty()) return;
  if (handle_.inSnapshot()) PQclear(PQexec(handle_.conn(), ("CLOSE " + cursor_).c_str()));
  cursor_.clear();
}

void PgStatement::execute() {
  {
    const std::string& name = preparedName();
    const std::vector<const char*> values = boundValues();
    PGresult* result =
        PQexecPrepared(handle_.conn(), name.c_str(), parameterCount_, values.data(), nullptr, nullptr, 0);
    ExecStatusType status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    if (status == PGRES_FATAL_ERROR && field(result, PG_DIAG_SQLSTATE) == kFeatureNotSupported &&
        !handle_.inTransaction()) {
      // The statement's tables changed since it was prepared (another
      // connection altered them): prepared afresh, it runs as they are now.
      PQclear(result);
      forgetPrepared();
      columns_.reset();
      const std::string& fresh = preparedName();
      result = PQexecPrepared(handle_.conn(), fresh.c_str(), parameterCount_, values.data(), nullptr, nullptr, 0);
      status = result ? PQresultStatus(result) : PGRES_FATAL_ERROR;
    }
    if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
      Result failed(result);
      raiseResultError(result, PQerrorMessage(handle_.conn()));
    }
    handle_.recordChanges(result);
    result_ = result;
    row_ = -1;
  }
}

int PgStatement::columnCount() const { return result_ ? PQnfields(result_) : 0; }

SqlValue PgStatement::column(int i) const {
  if (!result_ || row_ < 0 || row_ >= PQntuples(result_) || PQgetisnull(result_, row_, i)) return std::monostate{};
  const char* text = PQgetvalue(result_, row_, i);
  const std::size_t length = static_cast<std::size_t>(PQgetlength(result_, row_, i));
  switch (PQftype(result_, i)) {
    case kBoolOid:
      return std::int64_t{text[0] == 't' ? -1 : 0};  // Jet's True is -1
    case kInt2Oid:
    case kInt4Oid:
    case kInt8Oid: {
      std::int64_t n = 0;
      std::from_chars(text, text + length, n);
      return n;
    }
    case kNumericOid: {
      std::int64_t n = 0;
      auto [end, ec] = std::from_chars(text, text + length, n);
      if (ec == std::errc() && end == text + length) return n;  // a whole sum stays whole, as on SQLite
      return std::strtod(text, nullptr);
    }
    case kFloat4Oid:
    case kFloat8Oid:
      return std::strtod(text, nullptr);
    default:
      return std::string(text, length);
  }
}

std::shared_ptr<const ResultColumns> PgStatement::resultColumns() {
  if (columns_ || !result_) return columns_ ? columns_ : std::make_shared<const ResultColumns>();
  auto out = std::make_shared<ResultColumns>();
  const int count = PQnfields(result_);
  for (int c = 0; c < count; ++c) {
    ResultColumn column{PQfname(result_, c), jet::ColumnKind::Untyped, {}, {}};
    const Oid table = PQftable(result_, c);
    const int number = PQftablecol(result_, c);
    std::string declared;
    if (table != InvalidOid && number > 0) {
      const auto& origin = handle_.origin(table, number);
      declared = origin.declared;
      column.table = origin.table;
      column.origin = origin.column;
    }
    if (!declared.empty()) {
      column.kind = jet::columnKindOfDeclaredType(declared);
    } else {
      switch (PQftype(result_, c)) {
        case kBoolOid:
          column.kind = jet::ColumnKind::Boolean;
          break;
        case kInt2Oid:
          column.kind = jet::ColumnKind::Integer;
          break;
        case kInt4Oid:
          column.kind = jet::ColumnKind::Long;
          break;
        case kFloat4Oid:
          column.kind = jet::ColumnKind::Single;
          break;
        case kFloat8Oid:
          column.kind = jet::ColumnKind::Double;
          break;
        case kDateOid:
        case kTimestampOid:
        case kTimestampTzOid:
          column.kind = jet::ColumnKind::Date;
          break;
        default:
          break;  // computed text and counts: read as SQLite reads a column without a type
      }
    }
    out->push_back(std::move(column));
  }
  // Kept while the statement's text is prepared: a schema change since makes a new statement text.
  if (cached_) columns_ = out;
  return out;
}

// The store's own objects on the server. Text compares without regard to
// case through citext; till_key / till_tid pack a row's address into 64
// bits and back; round(double, n), strcomp and till_password_hash stand in
// for the functions the dialect uses on SQLite.
const char* const kStoreFunctions =
    "CREATE EXTENSION IF NOT EXISTS citext;"
    "CREATE OR REPLACE FUNCTION till_key(t tid) RETURNS bigint LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS "
    "$$ SELECT (((t::text)::point)[0]::bigint << 16) | ((t::text)::point)[1]::bigint $$;"
    "CREATE OR REPLACE FUNCTION till_tid(k bigint) RETURNS tid LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS "
    "$$ SELECT ('(' || (k >> 16) || ',' || (k & 65535) || ')')::tid $$;"
    "CREATE OR REPLACE FUNCTION round(v double precision, places integer) RETURNS double precision "
    "LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS $$ SELECT round(v::numeric, places)::double precision $$;"
    "CREATE OR REPLACE FUNCTION strcomp(a text, b text, mode bigint DEFAULT 0) RETURNS integer "
    "LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE AS "
    "$$ SELECT CASE WHEN mode = 1 THEN sign(strcmp_bytes(lower(a), lower(b))) ELSE sign(strcmp_bytes(a, b)) END $$;";

// LIKE on numbers and dates compares their text, as SQLite and Jet do.
const char* const kLikeOnAnyValue =
    "DO $$ DECLARE t text; BEGIN FOREACH t IN ARRAY ARRAY['double precision', 'real', 'integer', 'smallint', "
    "'bigint', 'numeric', 'timestamp without time zone'] LOOP "
    "EXECUTE format('CREATE FUNCTION till_like(v %s, pattern text) RETURNS boolean LANGUAGE sql IMMUTABLE STRICT "
    "PARALLEL SAFE AS ''SELECT v::text LIKE pattern''', t); "
    "EXECUTE format('CREATE FUNCTION till_not_like(v %s, pattern text) RETURNS boolean LANGUAGE sql IMMUTABLE STRICT "
    "PARALLEL SAFE AS ''SELECT v::text NOT LIKE pattern''', t); "
    "EXECUTE format('CREATE OPERATOR ~~ (LEFTARG = %s, RIGHTARG = text, FUNCTION = till_like)', t); "
    "EXECUTE format('CREATE OPERATOR !~~ (LEFTARG = %s, RIGHTARG = text, FUNCTION = till_not_like)', t); "
    "END LOOP; END $$;";

// strcomp compares bytes, as on SQLite; defined first, as strcomp uses it.
const char* const kByteComparison =
    "CREATE OR REPLACE FUNCTION strcmp_bytes(a text, b text) RETURNS integer LANGUAGE sql IMMUTABLE STRICT "
    "PARALLEL SAFE AS $$ SELECT CASE WHEN a COLLATE \"C\" < b COLLATE \"C\" THEN -1 "
    "WHEN a COLLATE \"C\" > b COLLATE \"C\" THEN 1 ELSE 0 END $$;";

PGconn* connect(const std::string& uri) {
  const std::string password = settings::get(kServerPasswordSetting, "");
  const char* keys[] = {"dbname", "password", "client_encoding", nullptr};
  const char* values[] = {uri.c_str(), password.empty() ? nullptr : password.c_str(), "UTF8", nullptr};
  // dbname holding a URI is expanded into its parts; the setting's password, when set, comes after it and wins.
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    std::string message = conn ? PQerrorMessage(conn) : "out of memory";
    while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
    PQfinish(conn);
    raise(err::kProviderFailed, "Could not connect to the store's server: " + message);
  }
  // Dates as the store's text form ("YYYY-MM-DD HH:MM:SS"), whatever the server's defaults.
  Result result(PQexec(conn, "SET DateStyle = 'ISO, YMD'; SET IntervalStyle = 'sql_standard'"));
  if (!result.r || PQresultStatus(result.r) != PGRES_COMMAND_OK) {
    PQfinish(conn);
    raise(err::kProviderFailed, "Could not set up the connection to the store's server.");
  }
  return conn;
}

}  // namespace

std::unique_ptr<Handle> open(const std::string& uri, const std::string& poolKey) {
  return std::make_unique<PgHandle>(connect(uri), uri, poolKey);
}

void createStore(const std::string& uri, const std::string& password) {
  PgHandle handle(connect(uri), uri, uri);
  if (handle.isTable(kStoreTable)) raise(err::kProviderStoreExists, "Database already exists: '" + uri + "'.");
  handle.exec("BEGIN");
  try {
    handle.exec(kByteComparison);
    handle.exec(kStoreFunctions);
    handle.exec(kLikeOnAnyValue);
    handle.exec(std::string("CREATE TABLE ") + kStoreTable + " (name text PRIMARY KEY, value text)");
    if (!password.empty()) {
      auto stmt = handle.prepare(std::string("INSERT INTO ") + kStoreTable + " (name, value) VALUES (?, ?)");
      stmt.bind({std::string(kVerifierName), security::hashPassword(password)});
      stmt.step();
    }
    handle.exec("COMMIT");
  } catch (...) {
    handle.exec("ROLLBACK");
    throw;
  }
}

}  // namespace till::ado::store::pg
