/*
 * Counts a shop's store and copies it into a backup or back from one, checking each copy against
 * those counts. backupShop and restoreShop first ask dataSourceOf whether the store is on a
 * server: if so they hand over to backupOnServer or restoreOnServer, otherwise they work on the
 * store file through ado connections. countStore runs seven single-value queries through
 * firstValue, and sameCounts compares two sets of counts with the stock rounded to six places. A
 * file backup counts and copies inside one transaction, so both read the same snapshot, then
 * reopens the copy and counts it again. A restore counts the backup before it touches the store
 * and counts the store afterwards.
 */
#include "workbook/store_backup.h"

#include <cmath>
#include <filesystem>

#include "library/core/store_schema.h"
#include "platform/ado/ado_errors.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"
#include "platform/ado/store_backup.h"
#include "platform/automation/automation_error.h"
#include "workbook/server_backup.h"
#include "workbook/shop_folder.h"

namespace till::workbook {

namespace fs = std::filesystem;

namespace {

namespace sql {
// Receipts are the distinct receipt numbers of the sales table, so a receipt of several lines
// counts once.
constexpr const char* kReceipts = "SELECT Count(*) FROM (SELECT DISTINCT 单号 FROM 出货)";
constexpr const char* kSaleLines = "SELECT Count(*) FROM 出货";
constexpr const char* kPurchaseLines = "SELECT Count(*) FROM 进货";
constexpr const char* kProducts = "SELECT Count(*) FROM 数量库存";
constexpr const char* kStock = "SELECT Sum(库存) FROM 数量库存";
constexpr const char* kOperators = "SELECT Count(*) FROM 操作员";
constexpr const char* kMembers = "SELECT Count(*) FROM 会员资料";
}  // namespace sql

// Gives the first column of the first row, or a null Variant when the statement returns no rows;
// the recordset is closed before the value is returned.
Variant firstValue(ado::Connection& connection, const char* statement) {
  auto result = connection.execute(statement);
  Variant value = result->eof() ? Variant::null() : result->value(0);
  result->close();
  return value;
}

std::int64_t countOf(ado::Connection& connection, const char* statement) {
  // Reads the value as a double and truncates it toward zero into the integer count.
  return static_cast<std::int64_t>(firstValue(connection, statement).toDouble());
}

// The shop's store: its file, or the URI of its database on a server.
std::string dataSourceOf(const std::string& folder) { return tillkit::storeDataSource(shopDataFolder(folder)); }

// A missing store is reported here, before any connection is tried.
fs::path storeOf(const std::string& folder) {
  const fs::path store = fs::path(shopDataFolder(folder)) / tillkit::kStoreFileName;
  if (!fs::is_regular_file(store)) throw ShopError("there is no store at " + store.string());
  return store;
}

// Turns an automation error from opening into a ShopError that names the file and its role
// (`what`). The provider's authentication failure gets its own message pointing at
// database_password. Other exceptions pass through unchanged.
std::shared_ptr<ado::Connection> openOrSay(const fs::path& file, const std::string& password, const std::string& what) {
  try {
    return openStore(file, password);
  } catch (const AutomationError& e) {
    if (e.number() == ado::err::kProviderAuthFailed)
      throw ShopError(what + " " + file.string() + " does not open with the setting database_password");
    throw ShopError(what + " " + file.string() + " does not open: " + e.what());
  }
}

// The stock is a sum of fractional amounts, each stored rounded to this
// many places; sums taken in another order may differ past them.
constexpr double kStockPlaces = 1e6;

// Takes both sets by value so the stock can be rounded in the copies. For example, 0.1+0.2 sums to
// 0.30000000000000004 and rounds to 300000, the same as 0.3, so the two sets compare equal.
bool sameCounts(StoreCounts a, StoreCounts b) {
  a.stock = std::round(a.stock * kStockPlaces);
  b.stock = std::round(b.stock * kStockPlaces);
  return a == b;
}

void checkSame(const StoreCounts& expected, const StoreCounts& found, const std::string& what) {
  if (!sameCounts(expected, found))
    throw ShopError(what + " does not match: expected " + describe(expected) + "; found " + describe(found));
}

// The store's counts and its copy, both from one read snapshot.
StoreCounts copySnapshot(ado::Connection& store, const fs::path& file) {
  // Counting and copying inside one transaction make both read one snapshot; without it, a sale
  // made between them would make the counts differ from the copy. On any failure an open
  // transaction is rolled back and the exception is rethrown unchanged, for the caller to wrap.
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

StoreCounts backupOnServer(const std::string& uri, const std::string& file, const std::string& password);
StoreCounts restoreOnServer(const std::string& uri, const std::string& file, const std::string& password);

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
  // A sum over an empty product table is null, taken as zero stock.
  c.stock = stock.isNull() ? 0 : stock.toDouble();
  c.operators = countOf(connection, sql::kOperators);
  c.members = countOf(connection, sql::kMembers);
  return c;
}

StoreCounts backupShop(const std::string& folder, const std::string& file, const std::string& password) {
  // The server check comes first, so a store on a server needs no store file in the folder.
  if (const std::string uri = dataSourceOf(folder); tillkit::isServerUri(uri))
    return backupOnServer(uri, file, password);
  const fs::path store = storeOf(folder);
  // A backup never overwrites an existing file.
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
    // Any failure from here on removes the copy and its -wal and -shm side files, ignoring errors
    // of removal, then rethrows the exception.
    std::error_code ignored;
    fs::remove(file, ignored);
    fs::remove(file + "-wal", ignored);
    fs::remove(file + "-shm", ignored);
    throw;
  }
}

StoreCounts restoreShop(const std::string& folder, const std::string& file, const std::string& password) {
  if (const std::string uri = dataSourceOf(folder); tillkit::isServerUri(uri))
    return restoreOnServer(uri, file, password);
  const fs::path store = storeOf(folder);
  if (!fs::is_regular_file(file)) throw ShopError("there is no backup file " + file);
  auto backup = openOrSay(file, password, "the backup");
  // The backup is counted and closed before the store is opened, so a backup that does not open or
  // count fails before the store is written.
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

namespace {

// The store counted in one snapshot that pg_dump then copies, and its
// archive counted again: both must match.
StoreCounts backupOnServer(const std::string& uri, const std::string& file, const std::string& password) {
  if (fs::exists(file)) throw ShopError("the backup file " + file + " already exists; give a new name");
  auto source = openOrSay(uri, password, "the store");
  StoreCounts counted, copied;
  // The transaction stays open until the dump ends, so the exported snapshot that dumpServerStore
  // is given stays valid and is the same one countStore reads.
  source->beginTrans();
  try {
    const std::string snapshot = ado::exportSnapshot(*source);
    counted = countStore(*source);
    copied = dumpServerStore(uri, file, snapshot);
    source->commitTrans();
  } catch (const AutomationError& e) {
    if (source->inTransaction()) source->rollbackTrans();
    throw ShopError("the store " + uri + " could not be copied to " + file + ": " + e.what());
  } catch (...) {
    if (source->inTransaction()) source->rollbackTrans();
    throw;
  }
  source->close();
  try {
    // When the store's counts differ from the archive's, the archive is removed and the mismatch
    // is rethrown.
    checkSame(counted, copied, "the backup " + file);
  } catch (...) {
    std::error_code ignored;
    fs::remove(file, ignored);
    throw;
  }
  return copied;
}

StoreCounts restoreOnServer(const std::string& uri, const std::string& file, const std::string& password) {
  // restoreServerStore gives the archive's counts; the store is then opened afresh and counted for
  // comparison.
  const StoreCounts expected = restoreServerStore(uri, file);
  auto target = openOrSay(uri, password, "the restored store");
  const StoreCounts found = countStore(*target);
  target->close();
  checkSame(expected, found, "the restored store " + uri);
  return found;
}

}  // namespace

}  // namespace till::workbook
