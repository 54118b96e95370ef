#include "library/core/store_schema.h"

#include <filesystem>
#include <fstream>

#include "platform/ado/catalog.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/native.h"
#include "platform/ado/recordset.h"
#include "platform/security/password.h"

namespace till::tillkit {

std::string storeDataSource(const std::string& Pth) {
  std::string folder = Pth;
  for (auto& c : folder)
    if (c == '\\') c = '/';  // the workbook's paths use Windows separators
  std::ifstream pointer(std::filesystem::path(folder) / kStoreUriFileName);
  std::string uri;
  if (pointer && std::getline(pointer, uri)) {
    while (!uri.empty() && (uri.back() == '\r' || uri.back() == ' ')) uri.pop_back();
    if (!uri.empty()) return uri;
  }
  return Pth + "\\" + kStoreFileName;
}

std::string connectionString(const std::string& Pth) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + storeDataSource(Pth) +
         ";Persist security info=false;Jet OLEDB:Database password=" + ado::storePassword();
}

const std::vector<std::string>& schemaStatements() {
  static const std::vector<std::string> statements = {
      // Sale lines: one record per line of a receipt. The receipt's totals
      // (合计, 应收, 实收, 整单折扣) stand on its last line only.
      "CREATE TABLE 出货 (序号 COUNTER PRIMARY KEY, 编码 TEXT(50), 名称 TEXT(100), 单位 TEXT(20), "
      "单价 DOUBLE, 数量 DOUBLE, 金额 DOUBLE, 折扣 DOUBLE, 说明 TEXT(100), 余库存 DOUBLE, "
      "合计 DOUBLE, 应收 DOUBLE, 实收 DOUBLE, 整单折扣 DOUBLE, 时间 DATETIME, 单号 LONG, "
      "操作员 TEXT(50), 会员卡号 DOUBLE, 备注 MEMO)",
      // With the quantity in the index, the stock of a code is summed from
      // the index alone, however many times the code was sold.
      "CREATE INDEX 编码 ON 出货 (编码, 数量)",
      "CREATE INDEX 单号 ON 出货 (单号)",
      "CREATE INDEX 操作员时间 ON 出货 (操作员, 时间)",
      "CREATE INDEX 会员卡号 ON 出货 (会员卡号)",

      // Purchase lines, in the column order of the purchase sheet (B to W, without H).
      "CREATE TABLE 进货 (序号 COUNTER PRIMARY KEY, 编码 TEXT(50), 名称 TEXT(100), 单位 TEXT(20), "
      "进价 DOUBLE, 数量 DOUBLE, 加价率 DOUBLE, [出价/元] DOUBLE, 批单位 TEXT(20), 批单价 DOUBLE, "
      "批数量 DOUBLE, [零数量/批单位] DOUBLE, 时间 DATETIME, 供应商 TEXT(100), 生产日期 DATETIME, "
      "保质期 DOUBLE, 到期日 DATETIME, 到期提示 TEXT(100), 库存提示 TEXT(50), 批号 LONG, 备注 MEMO)",
      "CREATE INDEX 编码时间 ON 进货 (编码, 时间)",
      "CREATE INDEX 时间 ON 进货 (时间)",
      "CREATE INDEX 批号 ON 进货 (批号)",

      // Operators. 密码 holds an Argon2id hash, never a clear password. The
      // five flags hold "y" when set.
      "CREATE TABLE 操作员 (序号 COUNTER PRIMARY KEY, 代码 TEXT(50), 密码 TEXT(255), 收银 TEXT(10), "
      "进货 TEXT(10), 会员 TEXT(10), 查询 TEXT(10), 管理 TEXT(10), 日期 DATETIME, 备注 TEXT(255), "
      "附注 TEXT(255))",
      "CREATE INDEX 代码 ON 操作员 (代码)",

      // Login periods: 退出时间 is empty while the period runs.
      "CREATE TABLE 登录记录 (ID COUNTER PRIMARY KEY, 代码 TEXT(50), 登录时间 DATETIME, 退出时间 DATETIME)",

      // Members.
      "CREATE TABLE 会员资料 (序号 COUNTER PRIMARY KEY, 卡号 LONG, 姓名 TEXT(50), 日期 DATETIME, 备注 MEMO, "
      "电话 TEXT(50))",
      "CREATE INDEX 卡号 ON 会员资料 (卡号)",

      // The running stock totals behind 数量库存, one row per code: how many
      // purchase lines, the quantity they bought and the quantity sold. Kept
      // by the store's triggers; a system table, never emptied or listed as
      // the shop's own.
      "CREATE TABLE till_stock (编码 TEXT(50) PRIMARY KEY, 进货行数 LONG, 进货数量 DOUBLE, 出货数量 DOUBLE)",

      // 出货全表: the sale lines as the sales-records page shows them, with
      // the change given (实收 - 应收) after the receipt's takings.
      "CREATE VIEW 出货全表 AS SELECT 序号, 编码, 名称, 单位, 单价, 数量, 金额, 折扣, 说明, 余库存, 合计, "
      "应收, 实收, 实收 - 应收 AS 找零, 整单折扣, 时间, 单号, 操作员, 会员卡号, 备注 FROM 出货",

      // 进货全表: the purchase lines in the purchase sheet's columns B to X:
      // the line's cost after the quantity, and its value at the selling
      // price at the end.
      "CREATE VIEW 进货全表 AS SELECT 序号, 编码, 名称, 单位, 进价, 数量, ROUND(进价 * 数量, 2) AS 金额, "
      "加价率, [出价/元], 批单位, 批单价, 批数量, [零数量/批单位], 时间, 供应商, 生产日期, 保质期, 到期日, "
      "到期提示, 库存提示, 批号, 备注, ROUND(数量 * [出价/元], 2) AS 售价金额 FROM 进货",

      // 进货最后出价: what the shop last paid and asks for each product: the
      // purchase line of the code entered last (the largest 时间, and of
      // those the last entered). One row per code; a lookup of one code reads
      // only that code's lines through the (编码, 时间) index.
      "CREATE VIEW 进货最后出价 AS SELECT p.编码 AS 编码, p.名称 AS 名称, p.单位 AS 单位, "
      "p.[出价/元] AS [出价/元], p.进价 AS 进价, p.批单位 AS 批单位, p.批单价 AS 批单价, "
      "p.[零数量/批单位] AS [零数量/批单位], p.供应商 AS 供应商, p.加价率 AS 加价率, p.时间 AS 时间 "
      "FROM 进货 AS p WHERE p.序号 = (SELECT q.序号 FROM 进货 AS q WHERE q.编码 = p.编码 "
      "ORDER BY q.时间 DESC, q.序号 DESC LIMIT 1)",

      // 数量库存: stock on hand per code: all quantities purchased less all
      // quantities sold, for every code that has purchase lines. Read from
      // the running totals that the store's triggers keep (kStockTriggers),
      // so that a lookup costs the same after ten years of sales as on the
      // first day.
      "CREATE VIEW 数量库存 AS SELECT 编码, 进货数量 - 出货数量 AS 库存 FROM till_stock WHERE 进货行数 > 0",

      // 收操: the day-end figures of each login period: who, from when to
      // when, the takings (the amounts due of the receipts stored in the
      // period) and the number of receipts.
      "CREATE VIEW 收操 AS SELECT l.ID AS 序号, l.代码 AS 操作员, l.登录时间 AS 登录时间, l.退出时间 AS 退出时间, "
      "(SELECT COALESCE(SUM(s.应收), 0) FROM 出货 AS s WHERE s.操作员 = l.代码 AND s.时间 >= l.登录时间 "
      "AND s.时间 <= COALESCE(l.退出时间, '9999-12-31 23:59:59')) AS 营业额, "
      "(SELECT COUNT(DISTINCT s.单号) FROM 出货 AS s WHERE s.操作员 = l.代码 AND s.时间 >= l.登录时间 "
      "AND s.时间 <= COALESCE(l.退出时间, '9999-12-31 23:59:59')) AS 单数, "
      "CASE WHEN l.退出时间 IS NULL THEN '在岗' ELSE '' END AS 状态 FROM 登录记录 AS l",

      // 会员消费: what each member has bought: the amounts due of the
      // receipts that carried the card, how many receipts, and the points
      // (one per whole yuan).
      "CREATE VIEW 会员消费 AS SELECT m.序号 AS 序号, m.姓名 AS 姓名, m.卡号 AS 卡号, "
      "(SELECT COALESCE(SUM(s.应收), 0) FROM 出货 AS s WHERE s.会员卡号 = m.卡号) AS 消费金额, "
      "(SELECT COUNT(DISTINCT s.单号) FROM 出货 AS s WHERE s.会员卡号 = m.卡号) AS 消费次数, "
      "(SELECT CAST(COALESCE(SUM(s.应收), 0) AS INTEGER) FROM 出货 AS s WHERE s.会员卡号 = m.卡号) AS 积分 "
      "FROM 会员资料 AS m",

      // 商品销售情况: sales by product: what sold, when last, how much and at
      // what prices, against what was bought.
      "CREATE VIEW 商品销售情况 AS SELECT s.编码 AS 编码, MAX(s.名称) AS 名称, MAX(s.单位) AS 单位, "
      "MAX(s.时间) AS 最后销售, SUM(s.数量) AS 数量, SUM(s.金额) AS 金额, COUNT(*) AS 笔数, "
      "COUNT(DISTINCT s.单号) AS 单数, MIN(s.单价) AS 最低单价, MAX(s.单价) AS 最高单价, "
      "ROUND(SUM(s.金额) / SUM(s.数量), 2) AS 平均单价, "
      "(SELECT COALESCE(SUM(p.数量), 0) FROM 进货 AS p WHERE p.编码 = s.编码) AS 进货数量, "
      "(SELECT COALESCE(SUM(p.数量), 0) FROM 进货 AS p WHERE p.编码 = s.编码) - SUM(s.数量) AS 库存 "
      "FROM 出货 AS s GROUP BY s.编码",
  };
  return statements;
}

bool isServerUri(const std::string& dataSource) {
  return dataSource.starts_with("postgresql://") || dataSource.starts_with("postgres://");
}

namespace {

// Operator passwords are never kept in clear: whatever writes 密码 (the
// library, an import of the operator sheet, an amendment), a clear text is
// replaced by its Argon2id hash as the row is stored. A value that is
// already a hash is left alone.
const char* const kPasswordTriggers =
    "CREATE TRIGGER 操作员密码_新增 AFTER INSERT ON 操作员 "
    "WHEN NEW.密码 IS NOT NULL AND NEW.密码 NOT LIKE '$argon2id$%' "
    "BEGIN UPDATE 操作员 SET 密码 = till_password_hash(NEW.密码) WHERE rowid = NEW.rowid; END;"
    "CREATE TRIGGER 操作员密码_修改 AFTER UPDATE OF 密码 ON 操作员 "
    "WHEN NEW.密码 IS NOT NULL AND NEW.密码 NOT LIKE '$argon2id$%' "
    "BEGIN UPDATE 操作员 SET 密码 = till_password_hash(NEW.密码) WHERE rowid = NEW.rowid; END;";

// The running totals of till_stock follow every write to 进货 and 出货:
// an insert adds its quantity, a delete takes it away, an update of a code
// or a quantity counts the codes concerned afresh. Sums are kept to six
// decimals, so that adding and taking away 0.1 a thousand times leaves no
// trace. Lines without a code count nowhere.
const char* const kStockTriggers =
    "CREATE TRIGGER 库存_进货新增 AFTER INSERT ON 进货 WHEN NEW.编码 IS NOT NULL BEGIN "
    "INSERT OR IGNORE INTO till_stock (编码, 进货行数, 进货数量, 出货数量) VALUES (NEW.编码, 0, 0, 0); "
    "UPDATE till_stock SET 进货行数 = 进货行数 + 1, 进货数量 = ROUND(进货数量 + COALESCE(NEW.数量, 0), 6) "
    "WHERE 编码 = NEW.编码; END;"
    "CREATE TRIGGER 库存_进货删除 AFTER DELETE ON 进货 WHEN OLD.编码 IS NOT NULL BEGIN "
    "UPDATE till_stock SET 进货行数 = 进货行数 - 1, 进货数量 = ROUND(进货数量 - COALESCE(OLD.数量, 0), 6) "
    "WHERE 编码 = OLD.编码; END;"
    "CREATE TRIGGER 库存_进货修改 AFTER UPDATE OF 编码, 数量 ON 进货 BEGIN "
    "INSERT OR IGNORE INTO till_stock (编码, 进货行数, 进货数量, 出货数量) "
    "SELECT NEW.编码, 0, 0, 0 WHERE NEW.编码 IS NOT NULL; "
    "UPDATE till_stock SET 进货行数 = (SELECT COUNT(*) FROM 进货 AS p WHERE p.编码 = till_stock.编码), "
    "进货数量 = ROUND((SELECT COALESCE(SUM(p.数量), 0) FROM 进货 AS p WHERE p.编码 = till_stock.编码), 6) "
    "WHERE 编码 IN (OLD.编码, NEW.编码); END;"
    "CREATE TRIGGER 库存_出货新增 AFTER INSERT ON 出货 WHEN NEW.编码 IS NOT NULL BEGIN "
    "INSERT OR IGNORE INTO till_stock (编码, 进货行数, 进货数量, 出货数量) VALUES (NEW.编码, 0, 0, 0); "
    "UPDATE till_stock SET 出货数量 = ROUND(出货数量 + COALESCE(NEW.数量, 0), 6) WHERE 编码 = NEW.编码; END;"
    "CREATE TRIGGER 库存_出货删除 AFTER DELETE ON 出货 WHEN OLD.编码 IS NOT NULL BEGIN "
    "UPDATE till_stock SET 出货数量 = ROUND(出货数量 - COALESCE(OLD.数量, 0), 6) WHERE 编码 = OLD.编码; END;"
    "CREATE TRIGGER 库存_出货修改 AFTER UPDATE OF 编码, 数量 ON 出货 BEGIN "
    "INSERT OR IGNORE INTO till_stock (编码, 进货行数, 进货数量, 出货数量) "
    "SELECT NEW.编码, 0, 0, 0 WHERE NEW.编码 IS NOT NULL; "
    "UPDATE till_stock SET 出货数量 = ROUND((SELECT COALESCE(SUM(s.数量), 0) FROM 出货 AS s "
    "WHERE s.编码 = till_stock.编码), 6) WHERE 编码 IN (OLD.编码, NEW.编码); END;";

// The same on a PostgreSQL server (the store's engine when its Data Source
// is a server's URI). There the client hashes operator passwords before it
// stores them, and the server refuses any other text in 密码; the stock
// totals follow the same rules in the server's own language, an update
// counting as the old row taken away and the new one added.
const char* const kServerPasswordRule =
    "ALTER TABLE 操作员 ADD CONSTRAINT 操作员密码_散列 CHECK (密码 IS NULL OR 密码 LIKE '$argon2id$%')";
const char* const kServerStockTriggers =
    "CREATE FUNCTION till_stock_purchases() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
    "IF TG_OP <> 'INSERT' AND OLD.编码 IS NOT NULL THEN "
    "UPDATE till_stock SET 进货行数 = 进货行数 - 1, 进货数量 = ROUND(进货数量 - COALESCE(OLD.数量, 0), 6) "
    "WHERE 编码 = OLD.编码; END IF; "
    "IF TG_OP <> 'DELETE' AND NEW.编码 IS NOT NULL THEN "
    "INSERT INTO till_stock AS t (编码, 进货行数, 进货数量, 出货数量) VALUES (NEW.编码, 1, ROUND(COALESCE(NEW.数量, 0), 6), 0) "
    "ON CONFLICT (编码) DO UPDATE SET 进货行数 = t.进货行数 + 1, 进货数量 = ROUND(t.进货数量 + EXCLUDED.进货数量, 6); "
    "END IF; RETURN NULL; END $$;"
    "CREATE TRIGGER 库存_进货 AFTER INSERT OR DELETE OR UPDATE OF 编码, 数量 ON 进货 FOR EACH ROW "
    "EXECUTE FUNCTION till_stock_purchases();"
    "CREATE FUNCTION till_stock_sales() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
    "IF TG_OP <> 'INSERT' AND OLD.编码 IS NOT NULL THEN "
    "UPDATE till_stock SET 出货数量 = ROUND(出货数量 - COALESCE(OLD.数量, 0), 6) WHERE 编码 = OLD.编码; END IF; "
    "IF TG_OP <> 'DELETE' AND NEW.编码 IS NOT NULL THEN "
    "INSERT INTO till_stock AS t (编码, 进货行数, 进货数量, 出货数量) VALUES (NEW.编码, 0, 0, ROUND(COALESCE(NEW.数量, 0), 6)) "
    "ON CONFLICT (编码) DO UPDATE SET 出货数量 = ROUND(t.出货数量 + EXCLUDED.出货数量, 6); "
    "END IF; RETURN NULL; END $$;"
    "CREATE TRIGGER 库存_出货 AFTER INSERT OR DELETE OR UPDATE OF 编码, 数量 ON 出货 FOR EACH ROW "
    "EXECUTE FUNCTION till_stock_sales();";

// The schema version this library makes, kept in the store's header
// (PRAGMA user_version): 0 for stores made before text followed Jet's rules
// (case-blind, sized), 1 since.
constexpr int kSchemaVersion = 1;

// The running totals of till_stock counted afresh from every purchase and
// sale line: codes that differ only in case are one product.
const char* const kRecountStock =
    "INSERT INTO till_stock (编码, 进货行数, 进货数量, 出货数量) "
    "SELECT 编码, SUM(行), ROUND(SUM(进), 6), ROUND(SUM(出), 6) FROM ("
    "SELECT 编码, 1 AS 行, COALESCE(数量, 0) AS 进, 0 AS 出 FROM 进货 WHERE 编码 IS NOT NULL UNION ALL "
    "SELECT 编码, 0, 0, COALESCE(数量, 0) FROM 出货 WHERE 编码 IS NOT NULL) GROUP BY 编码 COLLATE NOCASE";

void setSchemaVersion(ado::Connection& connection) {
  ado::executeNative(connection, "PRAGMA user_version = " + std::to_string(kSchemaVersion));
}

// A till store made before is brought up to this schema on its first open
// in a process: its text fields get Jet's rules (native.h,
// upgradeTextFields) and the stock totals are recounted, since codes that
// differed only in case now name one product. Other stores are left alone.
void upgradeStore(ado::Connection& connection) {
  if (ado::storeOnServer(connection)) return;  // made to this schema from the start
  if (std::stoi("0" + ado::nativeValue(connection, "PRAGMA user_version")) >= kSchemaVersion) return;
  if (ado::nativeValue(connection, "SELECT count(*) FROM sqlite_schema WHERE type = 'table' AND name = 'till_stock'") !=
      "1")
    return;
  ado::executeNative(connection, "BEGIN IMMEDIATE");
  try {
    ado::executeNative(connection, "DELETE FROM till_stock");
    ado::upgradeTextFields(connection);
    // A code already longer than its field keeps its stock: the old rows are
    // kept as they are, and so is what they add up to.
    ado::executeNative(connection, "PRAGMA ignore_check_constraints = ON");
    ado::executeNative(connection, kRecountStock);
    ado::executeNative(connection, "PRAGMA ignore_check_constraints = OFF");
    setSchemaVersion(connection);
    ado::executeNative(connection, "COMMIT");
  } catch (...) {
    ado::executeNative(connection, "PRAGMA ignore_check_constraints = OFF");
    ado::executeNative(connection, "ROLLBACK");
    throw;
  }
}

const bool kUpgradeRegistered = (ado::setStoreUpgrade(upgradeStore), true);

std::string storeConnectionString(const std::string& storePath) {
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + storePath +
         ";Persist security info=false;Jet OLEDB:Database password=" + ado::storePassword();
}

void addAdministrator(const std::shared_ptr<ado::Connection>& connection, const Administrator& admin) {
  auto rs = ado::Recordset::create();
  rs->open("SELECT * FROM 操作员", connection, /*keyset*/ 1, /*optimistic*/ 3, /*command text*/ 1);
  rs->addNew();
  rs->setValue("序号", kAdministratorSerial);
  rs->setValue("代码", admin.code);
  rs->setValue("密码", security::hashPassword(admin.password));
  for (const char* flag : {"收银", "进货", "会员", "查询", "管理"}) rs->setValue(flag, "y");
  rs->update();
  rs->close();
}

}  // namespace

void createStore(const std::string& storePath, const Administrator& admin) {
  auto catalog = ado::Catalog::create();
  std::shared_ptr<ado::Connection> connection = catalog->createStore(storeConnectionString(storePath));
  try {
    for (const auto& statement : schemaStatements()) connection->execute(statement);
    if (ado::storeOnServer(*connection)) {
      ado::executeNative(*connection, kServerPasswordRule);
      ado::executeNative(*connection, kServerStockTriggers);
    } else {
      ado::executeNative(*connection, kPasswordTriggers);
      ado::executeNative(*connection, kStockTriggers);
      setSchemaVersion(*connection);
    }
    addAdministrator(connection, admin);
    connection->close();
    catalog->clearActiveConnection();
  } catch (...) {
    if (connection->isOpen()) connection->close();
    catalog->clearActiveConnection();
    std::error_code ec;
    if (!isServerUri(storePath))
      for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(storePath + suffix, ec);
    throw;
  }
}

}  // namespace till::tillkit
