// Backing up a shop's store and restoring it, while the till runs.
//
// Contract
//   StoreCounts are what a backup is checked by: receipts (distinct receipt
//   numbers of 出货), sale lines, purchase lines, products (codes with stock
//   in 数量库存), the stock on hand summed over them, operators and members.
//   countStore(connection) reads them through the open connection.
//
//   backupShop(folder, file, password) copies the store of FOLDER/Dava
//   (opened with `password`, the till's setting database_password) into the
//   new file `file` while tills may be working on it: the copy is one
//   snapshot of the store, counted in that same snapshot; the copy is then
//   opened as a store with the same password and counted again. It returns
//   the copy's counts. ShopError (naming both sets of counts when they
//   differ) when there is no store, `file` exists, the store or the copy does
//   not open, or the counts differ; a copy that fails its check is removed.
//
//   restoreShop(folder, file, password) makes the backup `file` the store of
//   FOLDER/Dava: `file` must open as a store with `password` (the till could
//   not open it otherwise) and is counted first; its content then replaces
//   the store's in one write, which tills still running see at their next
//   statement; the store is counted again and must match. It returns the
//   counts. ShopError when there is no store or no backup, either does not
//   open, or the counts differ (a till that wrote right after the restore
//   makes them differ: restore while the tills stand still).
//
//   The store engine is chosen here: a SQLite store file is copied with
//   SQLite's online backup (platform/ado/store_backup.h); a store on a
//   PostgreSQL server (shopdb.uri) is backed up into an archive of
//   pg_dump's custom format and restored from one with pg_restore in one
//   transaction (server_backup.h). Its backup counts the store in the
//   snapshot pg_dump copies, then reads the archive back whole and counts it
//   again; its restore counts the archive
//   first (a damaged one is refused before the store is touched) and the
//   store afterwards, which must match.
#pragma once

#include <cstdint>
#include <string>

namespace till::ado {
class Connection;
}

namespace till::workbook {

struct StoreCounts {
  std::int64_t receipts = 0, saleLines = 0, purchaseLines = 0, products = 0, operators = 0, members = 0;
  double stock = 0;
  bool operator==(const StoreCounts&) const = default;
};

// The counts as one line of text: "receipts 3, sale lines 7, ...".
std::string describe(const StoreCounts& counts);

StoreCounts countStore(ado::Connection& connection);
StoreCounts backupShop(const std::string& folder, const std::string& file, const std::string& password);
StoreCounts restoreShop(const std::string& folder, const std::string& file, const std::string& password);

}  // namespace till::workbook
