/*
 * Builds and maintains a shop's data folder. createShop fills it with a registered copy of the
 * library, a workbook, a store (a file or a server database) and, if asked, demo data; on failure
 * it deletes the partly made folder. changeStorePassword gives the store file a new password.
 * copyStoreToServer and copyStoreFromServer move the store between a file and a server: each goes
 * through copyStore, which makes a fresh store, opens both sides and copies the rows in
 * copyTables. The shopdb.uri file puts a shop on a server. It is written only after a copy
 * succeeds and removed only after copying back.
 */
#include "workbook/shop_folder.h"

#include <dlfcn.h>

#include <cctype>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "platform/automation/automation_error.h"
#include "platform/ado/ado_errors.h"
#include "platform/ado/connection.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/recordset.h"
#include "platform/ado/store_password.h"
#include "platform/automation/class_registry.h"
#include "platform/automation/inproc_server.h"
#include "platform/spreadsheet/application.h"
#include "workbook/demo_data.h"
#include "workbook/macros.h"
#include "workbook/template.h"

namespace till::workbook {

namespace fs = std::filesystem;

namespace {

// Loads the copied library and lets it write its classes into the registry.
void registerLibrary(const fs::path& library) {
  // RTLD_NOW resolves every symbol at load time, so a library with a missing dependency fails here
  // with dlerror's text. RTLD_LOCAL keeps its symbols out of the global namespace.
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw ShopError("cannot load " + library.string() + ": " + ::dlerror());
  auto registerServer = reinterpret_cast<int (*)()>(::dlsym(handle, "DllRegisterServer"));
  if (!registerServer) throw ShopError(library.string() + " has no DllRegisterServer: it is not the till's library");
  // Any result other than kS_OK counts as the registry not being writable. writeProblem gives the
  // reason; when it is empty, the parentheses are left out of the message.
  if (registerServer() != inproc::kS_OK) {
    const std::string reason = ClassRegistry::writeProblem();
    throw ShopError("cannot register the till's library: the class registry " + ClassRegistry::path() +
                    " cannot be written" + (reason.empty() ? std::string() : " (" + reason + ")") +
                    "; set TILL_REGISTRY to a file in a folder you may write");
  }
  // The library stays loaded: its objects may still be referenced by the registry code.
}

void refuseFilledFolder(const fs::path& data) {
  std::error_code ec;
  // A missing path passes, and so does an empty directory. A file, or a directory with anything in
  // it, is refused. Check errors go to ec, so a failed exists() reads as false and the folder is
  // accepted.
  if (fs::exists(data, ec) && !(fs::is_directory(data, ec) && fs::is_empty(data, ec)))
    throw ShopError(data.string() + " already exists and is not empty; choose another folder");
}

// Today as a date value (days since 1899-12-30), in local time.
double today() {
  using namespace std::chrono;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  // tm_year counts from 1900 and tm_mon from 0, hence the +1900 and +1.
  year_month_day day{year{local.tm_year + 1900}, month{unsigned(local.tm_mon + 1)}, std::chrono::day{unsigned(local.tm_mday)}};
  // Whole days from 1899-12-30, so 1900-01-01 gives 2.
  return double((sys_days{day} - sys_days{year{1899} / December / 30}).count());
}

void makeShop(const ShopOptions& options, const fs::path& data) {
  fs::copy_file(options.library, data / kLibraryFileName, fs::copy_options::overwrite_existing);
  // The absolute path is registered because registration records the copy's path; a relative path
  // would depend on the working directory.
  registerLibrary(fs::absolute(data / kLibraryFileName));

  auto application = sheet::Application::create();
  // The workbook is built and closed at once so that only the saved file remains.
  auto book = buildWorkbook(*application, (data / tillkit::kWorkbookFileName).string());
  application->closeWorkbook(*book);

  // An empty storeUri means a store file in the data folder. Otherwise the store is made on the
  // server and its URI is written to shopdb.uri, where the shop later finds it.
  if (options.storeUri.empty()) {
    tillkit::createStore((data / tillkit::kStoreFileName).string(), options.admin);
  } else {
    tillkit::createStore(options.storeUri, options.admin);
    std::ofstream(data / tillkit::kStoreUriFileName) << options.storeUri << "\n";
  }
  if (options.demo) addDemoData(data.string(), today());
  // The launcher goes into FOLDER itself, beside the data folder, not inside it.
  if (!options.launcher.empty())
    fs::copy_file(options.launcher, fs::path(options.folder) / kLauncherFileName, fs::copy_options::overwrite_existing);
}

// A connection string value in double quotes, a quote in it doubled: the
// parser then takes it whole, ";" and blanks included.
std::string quotedValue(const std::string& value) {
  // For example, ab"c becomes "ab""c".
  std::string quoted = "\"";
  for (char c : value) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  return quoted + "\"";
}

// Why `password` cannot be the store's password, in words; "" when it can.
// The till puts the setting into its connection string as it stands, where a
// ";" would cut it and blanks or a quote around it would change it.
std::string storePasswordProblem(const std::string& password) {
  if (password.empty()) return "the password must not be empty";
  if (password.find(';') != std::string::npos) return "the password must not hold a \";\"";
  // front() and back() are safe because the empty case returned first.
  if (password.front() == '"' || password.front() == '\'') return "the password must not begin with a quote";
  if (std::isspace(static_cast<unsigned char>(password.front())) ||
      std::isspace(static_cast<unsigned char>(password.back())))
    return "the password must not begin or end with a blank";
  return {};
}

}  // namespace

std::shared_ptr<ado::Connection> openStore(const fs::path& store, const std::string& password) {
  auto connection = ado::Connection::create();
  // Both the path and the password are quoted, so a ";" or a blank in either does not cut the
  // connection string.
  connection->open(std::string("Provider=") + ado::kJetProvider + ";Data Source=" + quotedValue(store.string()) +
                   ";Jet OLEDB:Database password=" + quotedValue(password));
  return connection;
}

std::string shopDataFolder(const std::string& folder) { return (fs::path(folder) / kShopSubfolder).string(); }

void createShop(const ShopOptions& options) {
  // These checks run before anything is made on disk, so a refusal leaves no folder behind.
  if (options.admin.code.empty()) throw ShopError("the administrator's code must not be empty");
  if (options.admin.password.empty()) throw ShopError("the administrator's password must not be empty");
  if (!fs::is_regular_file(options.library)) throw ShopError("the till's library is not at " + options.library);

  fs::path data = shopDataFolder(options.folder);
  // The refusal must come before anything is created, because the cleanup below deletes the whole
  // data folder and must never delete a folder the user already had.
  refuseFilledFolder(data);
  fs::create_directories(data);
  try {
    makeShop(options, data);
  } catch (...) {
    std::error_code ec;
    fs::remove_all(data, ec);
    try {
      // Rethrowing maps the types: AutomationError and filesystem_error become ShopError with the
      // same message. Any other exception, ShopError included, passes on unchanged once the folder
      // is gone.
      throw;
    } catch (const AutomationError& e) {
      throw ShopError(e.what());
    } catch (const fs::filesystem_error& e) {
      throw ShopError(e.what());
    }
  }
}

void changeStorePassword(const std::string& folder, const std::string& current, const std::string& next) {
  // next is checked before the store is opened, so a refused password changes nothing.
  if (std::string problem = storePasswordProblem(next); !problem.empty()) throw ShopError(problem);
  const fs::path store = fs::path(shopDataFolder(folder)) / tillkit::kStoreFileName;
  if (!fs::is_regular_file(store)) throw ShopError("there is no store at " + store.string());
  std::shared_ptr<ado::Connection> connection;
  try {
    connection = openStore(store, current);
  } catch (const AutomationError& e) {
    // Only a provider authentication failure becomes WrongPassword; any other open error is a
    // plain ShopError.
    if (e.number() == ado::err::kProviderAuthFailed)
      throw WrongPassword("the store " + store.string() + " does not open with the present password given");
    throw ShopError(e.what());
  }
  try {
    ado::changeStorePassword(*connection, next);
  } catch (const AutomationError& e) {
    throw ShopError("the password of " + store.string() + " could not be changed: " + e.what());
  }
  connection->close();
}

void refusePasswordInUri(const std::string& uri) {
  if (!tillkit::isServerUri(uri)) throw ShopError("the store's server must be given as postgresql://user@host:port/database");
  const std::size_t scheme = uri.find("://") + 3;
  const std::size_t at = uri.find('@', scheme);
  const std::size_t slash = uri.find('/', scheme);
  const bool userPart = at != std::string::npos && (slash == std::string::npos || at < slash);
  if ((userPart && uri.substr(scheme, at - scheme).find(':') != std::string::npos) ||
      uri.find("password=") != std::string::npos)
    throw ShopError("the server's password must not stand in the URI: give it as PGPASSWORD or the setting " +
                    std::string("store_server_password"));
}

namespace {

long rowCount(ado::Connection& connection, const std::string& table) {
  // The brackets quote the table name; column 0 is the COUNT.
  auto rs = connection.execute("SELECT COUNT(*) AS n FROM [" + table + "]");
  return rs->value(0).toLong();
}

// Every row of `table` from `from` appended to `to` with the same values,
// field by field by name.
void copyRows(ado::Connection& from, const std::shared_ptr<ado::Connection>& to, const std::string& table) {
  auto source = from.execute("SELECT * FROM [" + table + "]");
  auto target = ado::Recordset::create();
  // The target is opened as an updatable keyset so that addNew and update append rows.
  target->open("SELECT * FROM [" + table + "]", to, /*keyset*/ 1, /*optimistic*/ 3, /*command text*/ 1);
  const int fields = source->fieldCount();
  for (; !source->eof(); source->moveNext()) {
    target->addNew();
    for (int f = 0; f < fields; ++f) {
      Variant value = source->value(f);
      // Fields are matched by name, so column order may differ between the stores. Null fields are
      // left unset on the new row.
      if (!value.isNull()) target->setValue(source->fieldName(f), value);
    }
    target->update();
  }
  target->close();
}

// Every row of kShopTables in one transaction, in place of the new store's
// administrator; then each table counted on both sides.
void copyTables(const std::shared_ptr<ado::Connection>& from, const std::shared_ptr<ado::Connection>& to,
                std::vector<CopiedTable>& copied) {
  to->beginTrans();
  // The fresh store holds only createStore's placeholder administrator. Deleting it first leaves
  // only the source's operators once the rows are copied.
  to->execute("DELETE FROM 操作员");
  for (const char* table : kShopTables) copyRows(*from, to, table);
  to->commitTrans();
  // Counts are taken after the commit. A mismatch throws with the rows already on the target, but
  // the callers then skip switching the shop over.
  for (const char* table : kShopTables) {
    const long before = rowCount(*from, table), after = rowCount(*to, table);
    if (before != after)
      throw ShopError(std::string("the copy of ") + table + " holds " + std::to_string(after) + " rows, the store " +
                      "copied " + std::to_string(before) + ": the shop stays where it was");
    copied.push_back({table, after});
  }
  // Target first, then source; these closes are reached only when every count matched.
  to->close();
  from->close();
}

// Copies every row of kShopTables from the store `from` into a new store
// made at `to` (a file or a server's database), and counts both sides.
std::vector<CopiedTable> copyStore(const std::string& from, const std::string& to) {
  std::vector<CopiedTable> copied;
  try {
    auto source = openStore(from, ado::storePassword());
    // The schema as a new shop has it; its administrator is replaced by the shop's operators.
    tillkit::createStore(to, {"till-copy", "till-copy"});
    auto target = openStore(to, ado::storePassword());
    copyTables(source, target, copied);
  } catch (const AutomationError& e) {
    throw ShopError("the store could not be copied to " + to + ": " + e.what());
  }
  return copied;
}

}  // namespace

std::vector<CopiedTable> copyStoreToServer(const std::string& folder, const std::string& uri) {
  refusePasswordInUri(uri);
  const fs::path data = shopDataFolder(folder);
  const fs::path file = data / tillkit::kStoreFileName;
  if (!fs::is_regular_file(file)) throw ShopError("there is no store file at " + file.string());
  // A shop already on a server is refused before any server is touched.
  if (fs::exists(data / tillkit::kStoreUriFileName))
    throw ShopError("the shop's store is on a server already (" + (data / tillkit::kStoreUriFileName).string() + ")");
  auto copied = copyStore(file.string(), uri);
  // The pointer is written only after copyStore returns, so any failure leaves the shop on its
  // file.
  std::ofstream(data / tillkit::kStoreUriFileName) << uri << "\n";
  return copied;
}

std::vector<CopiedTable> copyStoreFromServer(const std::string& folder) {
  const fs::path data = shopDataFolder(folder);
  const fs::path pointer = data / tillkit::kStoreUriFileName;
  if (!fs::exists(pointer)) throw ShopError("the shop's store is not on a server (no " + pointer.string() + ")");
  const std::string uri = tillkit::storeDataSource(data.string());
  const fs::path file = data / tillkit::kStoreFileName;
  // The file the shop left behind, if any, is kept under another name: nothing is lost.
  std::error_code ec;
  // The old store and its -wal and -shm companions are each renamed with the suffix before the new
  // file is made. A failed rename is ignored through ec.
  for (const char* suffix : {"", "-wal", "-shm"})
    if (fs::exists(file.string() + suffix))
      fs::rename(file.string() + suffix, file.string() + kFileBeforeServerSuffix + suffix, ec);
  auto copied = copyStore(uri, file.string());
  // The pointer is removed last, so a failed copy leaves the shop still using the server.
  fs::remove(pointer);
  return copied;
}

void updateMacros(const std::string& folder) {
  const fs::path file = fs::path(shopDataFolder(folder)) / tillkit::kWorkbookFileName;
  if (!fs::is_regular_file(file)) throw ShopError("there is no workbook at " + file.string());
  auto application = sheet::Application::create();
  try {
    // The workbook must open with the workbook password. Macros are stored and the book saved
    // before it is closed.
    auto book = application->openWorkbook(file.string(), workbookPassword());
    storeMacros(*book);
    book->save();
    application->closeWorkbook(*book);
  } catch (const AutomationError& e) {
    throw ShopError("the macros of " + file.string() + " could not be updated: " + e.what());
  }
}

}  // namespace till::workbook
