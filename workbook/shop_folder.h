// A shop folder: what tillshop makes and the till runs on.
//
// Contract
//   createShop(options) makes FOLDER/Dava (FOLDER too, when missing) holding
//     ZOrevaziz.xls  the workbook template, saved with the workbook password;
//     tillkit.so     a copy of the library, registered as installing
//                    registers it (its DllRegisterServer export, which writes
//                    the copy's path into the automation registry);
//     shopdb.mdb     a fresh store whose one operator is the administrator
//                    (序号 2) with the code and password given;
//   and FOLDER/tillstart, a copy of the launcher, when `launcher` names one
//   (the launcher opens the Dava beside itself);
//   and, with `demo`, sample products with purchases, stock and expiry dates,
//   and members (demo_data.h). It refuses a FOLDER/Dava that exists and is
//   not empty, and an empty administrator code or password; it never makes
//   up a password. On any failure it throws ShopError with a message for the
//   user and removes the Dava folder it had begun; a library that cannot be
//   registered is reported with the reason in words (the registry file and
//   why it cannot be written).
//
//   changeStorePassword(folder, current, next) makes `next` the database
//   password of FOLDER/Dava/shopdb.mdb, which must open with `current`: the
//   store's verifier is made anew (platform/ado/store_password.h). `next`
//   must be one the till can carry in its connection string: not empty, no
//   ";", no quote first, no blank first or last. The till opens the store
//   with the setting database_password, which the caller must then tell the
//   user to set. ShopError when there is no store, when `current` does not
//   open it (WrongPassword), or when `next` is refused; nothing changes then.
//
//   With a `storeUri` (a "postgresql://" URI of an empty database, without
//   a password: refusePasswordInUri), the store is made on that server and
//   FOLDER/Dava/shopdb.uri names it instead of a shopdb.mdb
//   (store_schema.h); the server's password comes from PGPASSWORD or the
//   setting store_server_password.
//
//   copyStoreToServer(folder, uri) copies the shop's SQLite store
//   FOLDER/Dava/shopdb.mdb into a new store in the server's empty database
//   `uri` (the same schema; every row of kShopTables with its 序号, in one
//   transaction), checks that each table holds as many rows on the server
//   as in the file, and then makes the shop use the server (shopdb.uri; the
//   file stays as it was). ShopError when there is no store file, the shop
//   is on a server already, the counts
//   differ (the shop is then left on its file) or the server refuses.
//
//   copyStoreFromServer(folder) moves a shop whose store is on a server back
//   to a store file: the rows are copied into a new FOLDER/Dava/shopdb.mdb
//   (a file already there is kept as shopdb.mdb.before-server), counted on
//   both sides, and shopdb.uri is removed. The server's database stays as
//   it was. ShopError when the shop's store is not on a server or the copy
//   fails.
//
//   openStore(file, password) opens the store file with that database
//   password (the errors of ado::Connection::open).
//
//   updateMacros(folder) puts this build's macros (macros.h) into the
//   workbook FOLDER/Dava/ZOrevaziz.xls, replacing those of the same names,
//   and saves it: a workbook made by an earlier tillshop gets the macros'
//   fixes without being made anew (its sheets and cells stay). ShopError when
//   there is no workbook or it does not open with the workbook password.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "library/core/store_schema.h"

namespace till::ado {
class Connection;
}

namespace till::workbook {

inline constexpr const char* kShopSubfolder = "Dava";
inline constexpr const char* kLibraryFileName = "tillkit.so";
inline constexpr const char* kLauncherFileName = "tillstart";

class ShopError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ShopOptions {
  std::string folder;          // FOLDER
  std::string library;         // the tillkit.so to copy
  std::string launcher;        // the tillstart to copy, or "" for none
  tillkit::Administrator admin;
  bool demo = false;
  std::string storeUri;        // a PostgreSQL server's database for the store, or "" for shopdb.mdb
};

// The tables of a shop's store that copyStoreToServer copies, in order
// (till_stock follows from the purchase and sale lines on the server).
inline constexpr const char* kShopTables[] = {"操作员", "登录记录", "会员资料", "进货", "出货"};

// Rows copied per table, as counted on both sides afterwards.
struct CopiedTable {
  std::string table;
  long rows;
};

// The present password does not open the store.
class WrongPassword : public ShopError {
 public:
  using ShopError::ShopError;
};

// FOLDER/Dava.
std::string shopDataFolder(const std::string& folder);

void createShop(const ShopOptions& options);

void changeStorePassword(const std::string& folder, const std::string& current, const std::string& next);

void updateMacros(const std::string& folder);

std::shared_ptr<ado::Connection> openStore(const std::filesystem::path& file, const std::string& password);

// The URI must not carry the server's password (it would stand in the
// shop's files and in the command line): ShopError when it does.
void refusePasswordInUri(const std::string& uri);
std::vector<CopiedTable> copyStoreToServer(const std::string& folder, const std::string& uri);
// The store file a shop had before it moved back from a server is kept as
// shopdb.mdb + this suffix.
inline constexpr const char* kFileBeforeServerSuffix = ".before-server";
std::vector<CopiedTable> copyStoreFromServer(const std::string& folder);

}  // namespace till::workbook
