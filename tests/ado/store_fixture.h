// A small shop store in a fresh temporary folder (or, when the tests run on
// PostgreSQL, a fresh database of the temporary cluster: store_engine.h),
// made through the layer's own data definition, for the tests of the
// database layer.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/ado/catalog.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "tests/support/store_engine.h"

namespace till::ado::testing {

// Each test gets its own temporary folder, named from the process id and a per-process counter,
// with a store data source made inside it. An open connection builds the schema and then the seed
// rows in it. TearDown closes that connection if it is still open and deletes the folder. Tests
// use the store through conn_, through a second connection from connect(), or through recordsets
// from openKeyset. connectionStringFor gives every connection the same password.
inline constexpr const char* kTestPassword = "Rw5甲乙丙_93丁戊Kz己h2庚n辛!";

inline std::string connectionStringFor(const std::string& path, const std::string& password = kTestPassword) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + path +
         ";Persist security info=false;Jet OLEDB:Database password=" + password;
}

// The number of the AutomationError `fn` throws, 0 when it throws none.
template <typename Fn>
int errorNumberOf(Fn fn) {
  // Only AutomationError is caught; any other exception still reaches the test.
  try {
    fn();
  } catch (const AutomationError& e) {
    return e.number();
  }
  return 0;
}

class StoreFixture : public ::testing::Test {
 protected:
  // For the cases about store files, which a store on a server does not have.
  static bool onServer() { return ::till::testing::testEngine() == ::till::testing::StoreEngine::kPostgres; }

  void SetUp() override {
    // The pid keeps concurrent test processes apart and the counter keeps tests in one process
    // apart, e.g. till_ado_4121_0 then till_ado_4121_1.
    dir_ = std::filesystem::temp_directory_path() /
           ("till_ado_" + std::to_string(::getpid()) + "_" + std::to_string(counter()++));
    std::filesystem::create_directories(dir_);
    path_ = ::till::testing::newStoreDataSource(dir_, "shopdb.mdb");
    TILL_REQUIRE_STORE(path_);
    auto cat = Catalog::create();
    // The store comes back already open on this connection, so the DDL and inserts below run on it
    // in array order.
    conn_ = cat->createStore(connectionStringFor(path_));
    for (const char* ddl : kSchema) conn_->execute(ddl);
    for (const char* row : kRows) conn_->execute(row);
  }
  void TearDown() override {
    // A test may have closed conn_ itself, as the registration test does before another process
    // opens the store.
    if (conn_ && conn_->isOpen()) conn_->close();
    std::filesystem::remove_all(dir_);
  }

  std::shared_ptr<Connection> connect() {
    auto c = Connection::create();
    c->open(connectionStringFor(path_));
    return c;
  }

  std::shared_ptr<Recordset> openKeyset(const std::string& sql) {
    auto rs = Recordset::create();
    // In ADO numbering these are a keyset cursor, optimistic locking and a text command.
    rs->open(sql, conn_, 1, 3, 1);
    return rs;
  }

  // A function-local static, so one count is shared by every fixture in the process.
  static int& counter() {
    static int n = 0;
    return n;
  }

  // The indexes and the view name 进货 and 出货, so they must come after the CREATE TABLE statements.
  static constexpr const char* kSchema[] = {
      "CREATE TABLE 出货 (序号 COUNTER PRIMARY KEY, 编码 TEXT(20), 名称 TEXT(50), 单价 CURRENCY, 数量 LONG, "
      "时间 DATETIME, 单号 LONG, 备注 MEMO)",
      "CREATE TABLE 进货 (序号 COUNTER, 编码 TEXT(20), 名称 TEXT(50), 单位 TEXT(10), [出价/元] DOUBLE, 数量 LONG, "
      "时间 DATETIME, 批号 LONG)",
      "CREATE TABLE 操作员 (序号 COUNTER PRIMARY KEY, 代码 TEXT(20), 密码 TEXT(255), 日期 DATETIME, 备注 MEMO)",
      "CREATE TABLE 会员资料 (序号 COUNTER PRIMARY KEY, 卡号 LONG, 姓名 TEXT(20), 日期 DATETIME, 备注 MEMO)",
      "CREATE INDEX 编码 ON 进货 (编码)",
      "CREATE INDEX 编码 ON 出货 (编码)",
      "CREATE VIEW 数量库存 AS SELECT 编码, Sum(数量) AS 库存 FROM 进货 GROUP BY 编码",
  };
  // 操作员 gets explicit 序号 values 2 and 3, so the import tests count 2 rows before appending and
  // find appended rows with 序号 > 3.
  static constexpr const char* kRows[] = {
      "INSERT INTO 进货 (编码, 名称, 单位, [出价/元], 数量, 时间, 批号) VALUES ('A01', '大米', '袋', 25.5, 10, "
      "#2026-12-01 09:00#, 1)",
      "INSERT INTO 进货 (编码, 名称, 单位, [出价/元], 数量, 时间, 批号) VALUES ('A01', '大米', '袋', 26, 5, "
      "#2026-12-13 08:05#, 2)",
      "INSERT INTO 进货 (编码, 名称, 单位, [出价/元], 数量, 时间, 批号) VALUES ('b02', '小米', '斤', 4.2, 7, "
      "#12/13/2026#, 2)",
      "INSERT INTO 出货 (编码, 名称, 单价, 数量, 时间, 单号) VALUES ('A01', '大米', 26, 2, #2026-12-13 10:00#, 1)",
      "INSERT INTO 出货 (编码, 名称, 单价, 数量, 时间, 单号, 备注) VALUES ('b02', '小米', 4.2, 1, #2026-12-13 10:00#, 1, "
      "'老客')",
      "INSERT INTO 操作员 (序号, 代码, 密码) VALUES (2, 'Admin', 'Pw')",
      "INSERT INTO 操作员 (序号, 代码, 密码) VALUES (3, 'admin', 'pw')",
  };

  std::filesystem::path dir_;
  std::string path_;
  std::shared_ptr<Connection> conn_;
};

}  // namespace till::ado::testing
