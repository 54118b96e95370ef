// Speed of the database layer on a shop store.
//
// The store is built when the benchmark runs, in a temporary folder, with the
// store's own tables and stock view: TILL_BENCH_SALES sale lines (default
// 20,000 so that a quick run stays tiny), a tenth as many purchase lines and
// TILL_BENCH_SALES / 50 product codes. The full figures use
//   TILL_BENCH_SALES=1000000 build/bench/bin/ado_bench --benchmark_repetitions=3
// (1,000,000 sale lines, 100,000 purchase lines, 20,000 codes).
//
// Figures:
//   PointLookupRaw/Stock   SELECT 库存 FROM 数量库存 WHERE 编码 = ? as a raw prepared
//                          SQLite statement on an open handle
//   PointLookupLayer/Stock the A_Open / A_Close path: Connection.Open with the
//                          connection string, keyset/optimistic Recordset.Open of
//                          SELECT 库存 FROM 数量库存 where 编码= "X", read the field,
//                          Connection.Close; the counter x_raw is its CPU time
//                          per lookup over Raw's (goal: at most 1.5)
//   PointLookup.../Price   the same pair on a price read from the purchase
//                          lines, whose SQLite work is small: the layer's own cost
//   OpenAllAddNewUpdate    select * from the sale lines with a keyset cursor,
//                          AddNew + Update of one row, close (goal: under 1 ms)
//   CopyFromRecordset/65516  Range::copyFromRecordset of 65,516 sale lines (all
//                          19 fields) from a keyset recordset into a new sheet
//                          (goal: under 150 ms)
//   ReadRows/65516         the database side of it alone: every field of the
//                          same rows read through the same recordset, row by
//                          row as CopyFromRecordset reads them
//   TranslateNested/N      the Jet rewrite of a condition of N nested ISNULL(
//                          (N up to 99 translates; 20,000 is refused as too
//                          complex): time grows with N, not with its square
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ado/ado_constants.h"
#include "platform/ado/catalog.h"
#include "platform/ado/connection.h"
#include "platform/ado/internal/jet_translate.h"
#include "platform/ado/internal/store.h"
#include "platform/ado/recordset.h"
#include "platform/spreadsheet/application.h"

namespace {

using namespace till;
using namespace till::ado;

constexpr const char* kPassword = "bench-password";
constexpr long kDefaultSales = 20000;
constexpr int kSalesPerCode = 50;
constexpr int kSalesPerPurchase = 10;
constexpr long kCopyRows = 65516;

// The store's sale and purchase tables, their code indexes and the stock
// view, as the store schema declares them.
constexpr const char* kSchema[] = {
    "CREATE TABLE 出货 (序号 COUNTER PRIMARY KEY, 编码 TEXT(50), 名称 TEXT(100), 单位 TEXT(20), "
    "单价 DOUBLE, 数量 DOUBLE, 金额 DOUBLE, 折扣 DOUBLE, 说明 TEXT(100), 余库存 DOUBLE, "
    "合计 DOUBLE, 应收 DOUBLE, 实收 DOUBLE, 整单折扣 DOUBLE, 时间 DATETIME, 单号 LONG, "
    "操作员 TEXT(50), 会员卡号 DOUBLE, 备注 MEMO)",
    "CREATE INDEX 编码 ON 出货 (编码)",
    "CREATE TABLE 进货 (序号 COUNTER PRIMARY KEY, 编码 TEXT(50), 名称 TEXT(100), 单位 TEXT(20), "
    "进价 DOUBLE, 数量 DOUBLE, 加价率 DOUBLE, [出价/元] DOUBLE, 批单位 TEXT(20), 批单价 DOUBLE, "
    "批数量 DOUBLE, [零数量/批单位] DOUBLE, 时间 DATETIME, 供应商 TEXT(100), 生产日期 DATETIME, "
    "保质期 DOUBLE, 到期日 DATETIME, 到期提示 TEXT(100), 库存提示 TEXT(50), 批号 LONG, 备注 MEMO)",
    "CREATE INDEX 编码时间 ON 进货 (编码, 时间)",
    "CREATE VIEW 数量库存 AS SELECT p.编码 AS 编码, SUM(p.数量) - COALESCE((SELECT SUM(s.数量) FROM 出货 AS s "
    "WHERE s.编码 = p.编码), 0) AS 库存 FROM 进货 AS p GROUP BY p.编码",
};

std::string connectionString(const std::string& path) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path +
         ";Persist security info=false;Jet OLEDB:Database password=" + kPassword;
}

std::string code(long i) { return "P" + std::to_string(100000 + i); }

double threadCpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void check(int rc, sqlite3* db) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) throw std::runtime_error(sqlite3_errmsg(db));
}

struct Store {
  std::filesystem::path dir;
  std::string path;
  long sales = 0;
  long codes = 0;

  Store() {
    const char* env = std::getenv("TILL_BENCH_SALES");
    sales = env ? std::atol(env) : kDefaultSales;
    codes = std::max(1L, sales / kSalesPerCode);
    dir = std::filesystem::temp_directory_path() / ("till_ado_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    path = (dir / "shopdb.mdb").string();
    auto conn = Catalog::create()->createStore(connectionString(path));
    for (const char* ddl : kSchema) conn->execute(ddl);
    conn->close();
    fillRows();
  }
  ~Store() { std::filesystem::remove_all(dir); }

  // The rows go in through SQLite directly: filling is not what is measured.
  void fillRows() const {
    sqlite3* db = nullptr;
    check(sqlite3_open(path.c_str(), &db), db);
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
    insertMany(db,
               "INSERT INTO 出货 (编码, 名称, 单位, 单价, 数量, 金额, 余库存, 时间, 单号, 操作员) "
               "VALUES (?1, '商品', '个', 2.5, 2, 5, 100, '2026-12-13 10:00:00', ?2, 'op')",
               sales, 3);
    insertMany(db,
               "INSERT INTO 进货 (编码, 名称, 单位, 进价, 数量, 加价率, [出价/元], 时间, 批号) "
               "VALUES (?1, '商品', '个', 2, 100, 0.25, 2.5, '2026-12-01 09:00:00', ?2)",
               sales / kSalesPerPurchase, 1);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);
    sqlite3_close(db);
  }

  // `count` rows, row i with code(i % codes) and the number i / perNumber.
  void insertMany(sqlite3* db, const char* sql, long count, long perNumber) const {
    sqlite3_stmt* stmt = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), db);
    for (long i = 0; i < count; ++i) {
      std::string c = code(i % codes);
      sqlite3_bind_text(stmt, 1, c.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(stmt, 2, i / perNumber);
      check(sqlite3_step(stmt), db);
      sqlite3_reset(stmt);
    }
    sqlite3_finalize(stmt);
  }
};

Store& store() {
  static Store s;
  return s;
}

// A point lookup as the till makes them: the Jet text the layer receives
// (with the code as a double-quoted literal) and the same query in SQLite's
// text for the raw statement.
struct Lookup {
  const char* jetBefore;  // the Jet text up to the code
  const char* raw;
};
// The stock of one code through the stock view (the goal's figure).
constexpr Lookup kStockLookup{"SELECT 库存 FROM 数量库存 where 编码= \"", "SELECT 库存 FROM 数量库存 WHERE 编码 = ?"};
// A price read from the purchase lines: so little work in SQLite that it
// shows the layer's own cost per lookup.
constexpr Lookup kPriceLookup{"SELECT 名称,单位,[出价/元] FROM 进货 where 编码= \"",
                              "SELECT 名称,单位,\"出价/元\" FROM 进货 WHERE 编码 = ?"};

// CPU seconds per lookup of the last raw run of each lookup, for the ratio.
double rawCpuPerLookup[2] = {0, 0};

void PointLookupRaw(benchmark::State& state, const Lookup& lookup, int slot) {
  Store& s = store();
  sqlite3* db = nullptr;
  sqlite3_open_v2(s.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  // The page cache the store layer gives its handles, so both sides read alike.
  const std::string cacheSize = "PRAGMA cache_size=-" + std::to_string(ado::store::kPageCacheKiB);
  sqlite3_exec(db, cacheSize.c_str(), nullptr, nullptr, nullptr);
  sqlite3_stmt* stmt = nullptr;
  check(sqlite3_prepare_v2(db, lookup.raw, -1, &stmt, nullptr), db);
  long i = 0;
  double start = threadCpuSeconds();
  for (auto _ : state) {
    std::string c = code(i++ % s.codes);
    sqlite3_bind_text(stmt, 1, c.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) == SQLITE_ROW) benchmark::DoNotOptimize(sqlite3_column_double(stmt, 0));
    sqlite3_reset(stmt);
  }
  rawCpuPerLookup[slot] = (threadCpuSeconds() - start) / static_cast<double>(state.iterations());
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

// The A_Open / A_Close path: open the connection by its string, open a
// keyset/optimistic recordset on the Jet text, read a field, close.
void PointLookupLayer(benchmark::State& state, const Lookup& lookup, int slot) {
  Store& s = store();
  std::string cs = connectionString(s.path);
  long i = 0;
  double start = threadCpuSeconds();
  for (auto _ : state) {
    auto conn = Connection::create();
    conn->open(cs, "", "", -1);
    auto rs = Recordset::create();
    rs->open(lookup.jetBefore + code(i++ % s.codes) + "\"", conn, adOpenKeyset, adLockOptimistic, adCmdText);
    benchmark::DoNotOptimize(rs->value(0));
    conn->close();
  }
  double perLookup = (threadCpuSeconds() - start) / static_cast<double>(state.iterations());
  if (rawCpuPerLookup[slot] > 0) state.counters["x_raw"] = perLookup / rawCpuPerLookup[slot];
}

BENCHMARK_CAPTURE(PointLookupRaw, Stock, kStockLookup, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PointLookupLayer, Stock, kStockLookup, 0)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PointLookupRaw, Price, kPriceLookup, 1)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PointLookupLayer, Price, kPriceLookup, 1)->Unit(benchmark::kMicrosecond);

void OpenAllAddNewUpdate(benchmark::State& state) {
  Store& s = store();
  auto conn = Connection::create();
  conn->open(connectionString(s.path));
  for (auto _ : state) {
    auto rs = Recordset::create();
    rs->open("select * from 出货", conn, adOpenKeyset, adLockOptimistic, adCmdText);
    rs->addNew();
    rs->setValue("编码", Variant("P100000"));
    rs->setValue("单号", Variant(std::int32_t{999999}));
    rs->update();
    rs->close();
  }
  state.counters["rows"] = static_cast<double>(s.sales);
  conn->close();
}
BENCHMARK(OpenAllAddNewUpdate)->Unit(benchmark::kMicrosecond);

void CopyFromRecordset(benchmark::State& state) {
  Store& s = store();
  auto conn = Connection::create();
  conn->open(connectionString(s.path));
  long rows = std::min(kCopyRows, s.sales);
  std::string sql = "select * from 出货 where 序号 <= " + std::to_string(rows);
  auto app = sheet::Application::create();
  long copied = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto book = app->addWorkbook();
    auto target = book->worksheet(1)->range("A2");
    auto rs = Recordset::create();
    state.ResumeTiming();
    rs->open(sql, conn, adOpenKeyset, adLockOptimistic, adCmdText);
    copied = target.copyFromRecordset(*rs);
    rs->close();
    state.PauseTiming();
    app->closeWorkbook(*book);
    state.ResumeTiming();
  }
  state.counters["rows"] = static_cast<double>(copied);
  conn->close();
}
BENCHMARK(CopyFromRecordset)->Name("CopyFromRecordset/65516")->Unit(benchmark::kMillisecond);

// The database side of CopyFromRecordset alone: every field of the same rows
// read through the same recordset as the copy reads them, nothing written.
void ReadRows(benchmark::State& state) {
  Store& s = store();
  auto conn = Connection::create();
  conn->open(connectionString(s.path));
  long rows = std::min(kCopyRows, s.sales);
  std::string sql = "select * from 出货 where 序号 <= " + std::to_string(rows);
  long read = 0;
  for (auto _ : state) {
    auto rs = Recordset::create();
    rs->open(sql, conn, adOpenKeyset, adLockOptimistic, adCmdText);
    read = 0;
    std::vector<Variant> row;
    for (; !rs->atEnd(); ++read) {
      rs->takeRow(row, rs->fieldCount());
      benchmark::DoNotOptimize(row.data());
    }
    rs->close();
  }
  state.counters["rows"] = static_cast<double>(read);
  conn->close();
}
BENCHMARK(ReadRows)->Name("ReadRows/65516")->Unit(benchmark::kMillisecond);

}  // namespace

void TranslateNested(benchmark::State& state) {
  const auto depth = static_cast<std::size_t>(state.range(0));
  std::string jet = "select * from 出货 where ";
  for (std::size_t i = 0; i < depth; ++i) jet += "ISNULL(";
  jet += "编码";
  jet += std::string(depth, ')');
  for (auto _ : state) benchmark::DoNotOptimize(jet::translateJet(jet));
}
BENCHMARK(TranslateNested)->Arg(25)->Arg(50)->Arg(99)->Arg(20000)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
