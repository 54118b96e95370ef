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
//   user and removes the Dava folder it had begun.
#pragma once

#include <stdexcept>
#include <string>

#include "library/core/store_schema.h"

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
};

// FOLDER/Dava.
std::string shopDataFolder(const std::string& folder);

void createShop(const ShopOptions& options);

}  // namespace till::workbook
