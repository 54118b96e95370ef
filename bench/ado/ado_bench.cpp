// Speed of the database layer on a shop store.
//
// The store is built once per run in a temporary folder: TILL_BENCH_SALES sale
// lines (default 20,000 so that a CI run stays tiny), a tenth as many purchase
// lines and TILL_BENCH_SALES / 50 product codes. The full figures use
//   TILL_BENCH_SALES=1000000 build/bench/bin/ado_bench
// (1,000,000 sale lines, 100,000 purchase lines, 20,000 codes).
//
// Figures:
//   PointLookup/Layer   open connection, open keyset recordset on one code,
//                       read its fields, close both (the A_Open / A_Close path)
//   PointLookup/Raw     the same query as a raw prepared SQLite statement
//   OpenAllAddNewUpdate select * from the sale lines with a keyset cursor,
//                       AddNew + Update of one row, close
//   ReadRows/65516      every field of 65,516 rows through a recordset, as
//                       CopyFromRecordset reads them
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/ado/ado_constants.h"
#include "platform/ado/catalog.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"

namespace {

using namespace till;
using namespace till::ado;

constexpr const char* kPassword = "bench-password";
constexpr long kDefaultSales = 20000;
constexpr int kSalesPerCode = 50;
constexpr int kSalesPerPurchase = 10;
constexpr long kCopyRows = 65516;

std::string connectionString(const std::string& path) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path + ";Jet OLEDB:Database password=" + kPassword;
}

std::string code(long i) { return "P" + std::to_string(100000 + i); }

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
    conn->execute(
        "CREATE TABLE 出货 (序号 COUNTER PRIMARY KEY, 编码 TEXT(20), 名称 TEXT(50), 单位 TEXT(10), 单价 CURRENCY, 数量 LONG, "
        "金额 CURRENCY, 折 SINGLE, 行 TEXT(10), 库存 LONG, 合计 CURRENCY, 件 LONG, 收 CURRENCY, 整折 SINGLE, "
        "时间 DATETIME, 单号 LONG, 操作员 TEXT(20), 找 CURRENCY, 备注 MEMO)");
    conn->execute(
        "CREATE TABLE 进货 (序号 COUNTER PRIMARY KEY, 编码 TEXT(20), 名称 TEXT(50), 单位 TEXT(10), 成本 CURRENCY, 数量 "
        "LONG, 加价 DOUBLE, [出价/元] CURRENCY, 时间 DATETIME, 批号 LONG)");
    conn->execute("CREATE INDEX 编码 ON 进货 (编码)");
    conn->execute("CREATE INDEX 编码 ON 出货 (编码)");
    conn->beginTrans();
    for (long i = 0; i < sales; ++i)
      conn->execute("INSERT INTO 出货 (编码, 名称, 单位, 单价, 数量, 金额, 时间, 单号, 操作员) VALUES ('" +
                    code(i % codes) + "', '商品', '个', 2.5, 2, 5, #2026-12-13 10:00#, " + std::to_string(i / 3) +
                    ", 'op')");
    for (long i = 0; i < sales / kSalesPerPurchase; ++i)
      conn->execute("INSERT INTO 进货 (编码, 名称, 单位, 成本, 数量, 加价, [出价/元], 时间, 批号) VALUES ('" +
                    code(i % codes) + "', '商品', '个', 2, 100, 0.25, 2.5, #2026-12-01 9:00#, " + std::to_string(i) + ")");
    conn->commitTrans();
    conn->close();
  }
  ~Store() { std::filesystem::remove_all(dir); }
};

Store& store() {
  static Store s;
  return s;
}

void PointLookupLayer(benchmark::State& state) {
  Store& s = store();
  long i = 0;
  for (auto _ : state) {
    auto conn = Connection::create();
    conn->open(connectionString(s.path));
    auto rs = Recordset::create();
    rs->open("SELECT 名称,单位,[出价/元] FROM 进货 where  编码= \"" + code(i++ % s.codes) + "\"", conn, adOpenKeyset,
             adLockOptimistic, adCmdText);
    benchmark::DoNotOptimize(rs->value(0));
    benchmark::DoNotOptimize(rs->value(2));
    rs->close();
    conn->close();
  }
}
BENCHMARK(PointLookupLayer)->Name("PointLookup/Layer");

void PointLookupRaw(benchmark::State& state) {
  Store& s = store();
  sqlite3* db = nullptr;
  sqlite3_open_v2(s.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT 名称,单位,\"出价/元\" FROM 进货 where 编码 = ?", -1, &stmt, nullptr);
  long i = 0;
  for (auto _ : state) {
    std::string c = code(i++ % s.codes);
    sqlite3_bind_text(stmt, 1, c.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(stmt) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(stmt, 0));
      benchmark::DoNotOptimize(sqlite3_column_double(stmt, 2));
    }
    sqlite3_reset(stmt);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}
BENCHMARK(PointLookupRaw)->Name("PointLookup/Raw");

void OpenAllAddNewUpdate(benchmark::State& state) {
  Store& s = store();
  auto conn = Connection::create();
  conn->open(connectionString(s.path));
  for (auto _ : state) {
    auto rs = Recordset::create();
    rs->open("select * from 出货", conn, adOpenKeyset, adLockOptimistic, adCmdText);
    rs->addNew();
    rs->setValue(1, Variant("P100000"));
    rs->setValue(15, Variant(std::int32_t{999999}));
    rs->update();
    rs->close();
  }
  state.counters["rows"] = static_cast<double>(s.sales);
  conn->close();
}
BENCHMARK(OpenAllAddNewUpdate)->Unit(benchmark::kMicrosecond);

void ReadRows(benchmark::State& state) {
  Store& s = store();
  auto conn = Connection::create();
  conn->open(connectionString(s.path));
  long rows = std::min(kCopyRows, s.sales);
  std::string sql = "select * from 出货 where 序号 <= " + std::to_string(rows);
  for (auto _ : state) {
    auto rs = conn->execute(sql);
    long n = 0;
    while (!rs->eof()) {
      for (int f = 0; f < rs->fieldCount(); ++f) benchmark::DoNotOptimize(rs->value(f));
      rs->moveNext();
      ++n;
    }
    rs->close();
    state.counters["rows"] = static_cast<double>(n);
  }
  conn->close();
}
BENCHMARK(ReadRows)->Name("ReadRows/65516")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
