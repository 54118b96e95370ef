#include "workbook/store_backup.h"

#include <filesystem>

#include "library/core/store_schema.h"
#include "platform/ado/ado_errors.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/ado/store_backup.h"
#include "platform/automation/automation_error.h"
#include "workbook/shop_folder.h"

namespace till::workbook {

namespace fs = std::filesystem;

namespace {

namespace sql {
constexpr const char* kReceipts = "SELECT Count(*) FROM (SELECT DISTINCT 单号 FROM 出货)";
constexpr const char* kSaleLines = "SELECT Count(*) FROM 出货";
constexpr const char* kPurchaseLines = "SELECT Count(*) FROM 进货";
constexpr const char* kProducts = "SELECT Count(*) FROM 数量库存";
constexpr const char* kStock = "SELECT Sum(库存) FROM 数量库存";
constexpr const char* kOperators = "SELECT Count(*) FROM 操作员";
constexpr const char* kMembers = "SELECT Count(*) FROM 会员资料";
}  // namespace sql

Variant firstValue(ado::Connection& connection, const char* statement) {
  auto result = connection.execute(statement);
  Variant value = result->eof() ? Variant::null() : result->value(0);
  result->close();
  return value;
}

std::int64_t countOf(ado::Connection& connection, const char* statement) {
  return static_cast<std::int64_t>(firstValue(connection, statement).toDouble());
}

// The shop's store file. A store on a PostgreSQL server is the server's to
// copy (pg_dump and pg_restore, with their own checks), not this command's.
fs::path storeOf(const std::string& folder) {
  const std::string dataSource = tillkit::storeDataSource(shopDataFolder(folder));
  if (tillkit::isServerUri(dataSource))
    throw ShopError("the store of " + shopDataFolder(folder) +
                    " is on a PostgreSQL server: back it up and restore it with the server's pg_dump and pg_restore");
  const fs::path store = fs::path(shopDataFolder(folder)) / tillkit::kStoreFileName;
  if (!fs::is_regular_file(store)) throw ShopError("there is no store at " + store.string());
  return store;
}

std::shared_ptr<ado::Connection> openOrSay(const fs::path& file, const std::string& password, const std::string& what) {
  try {
    return openStore(file, password);
  } catch (const AutomationError& e) {
    if (e.number() == ado::err::kProviderAuthFailed)
      throw ShopError(what + " " + file.string() + " does not open with the setting database_password");
    throw ShopError(what + " " + file.string() + " does not open: " + e.what());
  }
}

void checkSame(const StoreCounts& expected, const StoreCounts& found, const std::string& what) {
  if (!(expected == found))
    throw ShopError(what + " does not match: expected " + describe(expected) + "; found " + describe(found));
}

// The store's counts and its copy, both from one read snapshot.
StoreCounts copySnapshot(ado::Connection& store, const fs::path& file) {
  store.beginTrans();
  try {
    const StoreCounts counts = countStore(store);
    ado::backupStore(store, file.string());
    store.commitTrans();
    return counts;
  } catch (...) {
    if (store.inTransaction()) store.rollbackTrans();
    throw;
  }
}

}  // namespace

std::string describe(const StoreCounts& c) {
  return "receipts " + std::to_string(c.receipts) + ", sale lines " + std::to_string(c.saleLines) +
         ", purchase lines " + std::to_string(c.purchaseLines) + ", products " + std::to_string(c.products) +
         ", stock " + Variant(c.stock).toText() + ", operators " + std::to_string(c.operators) + ", members " +
         std::to_string(c.members);
}

StoreCounts countStore(ado::Connection& connection) {
  StoreCounts c;
  c.receipts = countOf(connection, sql::kReceipts);
  c.saleLines = countOf(connection, sql::kSaleLines);
  c.purchaseLines = countOf(connection, sql::kPurchaseLines);
  c.products = countOf(connection, sql::kProducts);
  const Variant stock = firstValue(connection, sql::kStock);
  c.stock = stock.isNull() ? 0 : stock.toDouble();
  c.operators = countOf(connection, sql::kOperators);
  c.members = countOf(connection, sql::kMembers);
  return c;
}

StoreCounts backupShop(const std::string& folder, const std::string& file, const std::string& password) {
  const fs::path store = storeOf(folder);
  if (fs::exists(file)) throw ShopError("the backup file " + file + " already exists; give a new name");
  auto source = openOrSay(store, password, "the store");
  StoreCounts counted;
  try {
    counted = copySnapshot(*source, file);
  } catch (const AutomationError& e) {
    throw ShopError("the store " + store.string() + " could not be copied to " + file + ": " + e.what());
  }
  source->close();
  try {
    auto copy = openOrSay(file, password, "the backup");
    const StoreCounts found = countStore(*copy);
    copy->close();
    checkSame(counted, found, "the backup " + file);
    return found;
  } catch (...) {
    std::error_code ignored;
    fs::remove(file, ignored);
    fs::remove(file + "-wal", ignored);
    fs::remove(file + "-shm", ignored);
    throw;
  }
}

StoreCounts restoreShop(const std::string& folder, const std::string& file, const std::string& password) {
  const fs::path store = storeOf(folder);
  if (!fs::is_regular_file(file)) throw ShopError("there is no backup file " + file);
  auto backup = openOrSay(file, password, "the backup");
  const StoreCounts expected = countStore(*backup);
  backup->close();
  auto target = openOrSay(store, password, "the store");
  try {
    ado::restoreStore(*target, file);
  } catch (const AutomationError& e) {
    throw ShopError("the store " + store.string() + " could not be restored from " + file + ": " + e.what());
  }
  const StoreCounts found = countStore(*target);
  target->close();
  checkSame(expected, found, "the restored store " + store.string());
  return found;
}

}  // namespace till::workbook
