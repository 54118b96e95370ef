// The store: its file, connection string, schema and creation.
//
// Contract
//   connectionString(Pth) is the Jet connection string every member uses:
//   "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + Pth +
//   "\shopdb.mdb;Persist security info=false;Jet OLEDB:Database password="
//   + the database password (the setting "database_password", whose default
//   is the store's documented password). A shop whose store is on a
//   PostgreSQL server names it instead by the URI in Pth\shopdb.uri.
//   createStore(uri, admin) with such a URI makes the same store in that
//   server's (empty) database: the same tables, views and stock totals
//   (triggers in the server's language), operator passwords refused unless
//   hashed.
//
//   createStore(path, admin) makes a new store file at `path` (which must not
//   exist) with the five tables, their indexes and the seven stored queries
//   (schemaStatements(), in Jet's data-definition dialect), and one operator:
//   the administrator, 序号 2, with `admin.code` and `admin.password`, the
//   password kept only as an Argon2id hash. Errors are AutomationErrors from
//   the database layer; a half-made store is removed.
//
//   Text fields follow Jet's rules: they compare without regard to case
//   (a code typed in another case is the same product in lookups, stock,
//   views and reports) and refuse text longer than their size. A store made
//   before those rules is upgraded in place the first time a process opens
//   it (its schema version, PRAGMA user_version, goes from 0 to 1): its
//   text fields get the rules, every row is kept, and the stock totals are
//   recounted, so codes that differed only in case count as one product.
//
//   Tables (field positions are part of the schema: members and query pages
//   address fields by position):
//     出货      sale lines, one per line of a receipt (19 fields)
//     进货      purchase lines (21 fields)
//     操作员    operators (11 fields); 序号 2 is the administrator
//     登录记录  login periods (4 fields)
//     会员资料  members (6 fields)
//   Stored queries (views): 出货全表, 进货全表, 进货最后出价, 数量库存,
//   收操, 会员消费, 商品销售情况 (see store_schema.cpp for what each means).
#pragma once

#include <string>
#include <vector>

namespace till::tillkit {

inline constexpr const char* kStoreFileName = "shopdb.mdb";
// A shop whose store is on a PostgreSQL server holds, instead of its store
// file, this file with the server's URI on its first line (no password).
inline constexpr const char* kStoreUriFileName = "shopdb.uri";
inline constexpr const char* kWorkbookFileName = "ZOrevaziz.xls";
inline constexpr int kAdministratorSerial = 2;  // 序号 of the administrator in 操作员

// The store's connection string for the shop folder Pth.
std::string connectionString(const std::string& Pth);
// Its Data Source: the URI in Pth's kStoreUriFileName when there is one,
// else the store file Pth\shopdb.mdb.
std::string storeDataSource(const std::string& Pth);
// True for a Data Source that names a PostgreSQL server ("postgresql://...").
bool isServerUri(const std::string& dataSource);

// The data-definition statements that make an empty store, in order.
const std::vector<std::string>& schemaStatements();

struct Administrator {
  std::string code;
  std::string password;  // clear; hashed before it is stored
};

// Makes a new store file at `storePath` (see the contract above).
void createStore(const std::string& storePath, const Administrator& admin);

}  // namespace till::tillkit
