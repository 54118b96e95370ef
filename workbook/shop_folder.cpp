#include "workbook/shop_folder.h"

#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>

#include "platform/automation/automation_error.h"
#include "platform/automation/class_registry.h"
#include "platform/spreadsheet/application.h"
#include "workbook/demo_data.h"
#include "workbook/template.h"

namespace till::workbook {

namespace fs = std::filesystem;

namespace {

// Loads the copied library and lets it write its classes into the registry.
void registerLibrary(const fs::path& library) {
  void* handle = ::dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw ShopError("cannot load " + library.string() + ": " + ::dlerror());
  auto registerServer = reinterpret_cast<int (*)()>(::dlsym(handle, "DllRegisterServer"));
  if (!registerServer) throw ShopError(library.string() + " has no DllRegisterServer: it is not the till's library");
  if (int status = registerServer(); status != 0)
    throw ShopError("registering " + library.string() + " failed (status " + std::to_string(status) +
                    ", registry " + ClassRegistry::path() + ")");
  // The library stays loaded: its objects may still be referenced by the registry code.
}

void refuseFilledFolder(const fs::path& data) {
  std::error_code ec;
  if (fs::exists(data, ec) && !(fs::is_directory(data, ec) && fs::is_empty(data, ec)))
    throw ShopError(data.string() + " already exists and is not empty; choose another folder");
}

// Today as a date value (days since 1899-12-30), in local time.
double today() {
  using namespace std::chrono;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ::localtime_r(&now, &local);
  year_month_day day{year{local.tm_year + 1900}, month{unsigned(local.tm_mon + 1)}, std::chrono::day{unsigned(local.tm_mday)}};
  return double((sys_days{day} - sys_days{year{1899} / December / 30}).count());
}

void makeShop(const ShopOptions& options, const fs::path& data) {
  fs::copy_file(options.library, data / kLibraryFileName, fs::copy_options::overwrite_existing);
  registerLibrary(fs::absolute(data / kLibraryFileName));

  auto application = sheet::Application::create();
  auto book = buildWorkbook(*application, (data / tillkit::kWorkbookFileName).string());
  application->closeWorkbook(*book);

  tillkit::createStore((data / tillkit::kStoreFileName).string(), options.admin);
  if (options.demo) addDemoData(data.string(), today());
  if (!options.launcher.empty())
    fs::copy_file(options.launcher, fs::path(options.folder) / kLauncherFileName, fs::copy_options::overwrite_existing);
}

}  // namespace

std::string shopDataFolder(const std::string& folder) { return (fs::path(folder) / kShopSubfolder).string(); }

void createShop(const ShopOptions& options) {
  if (options.admin.code.empty()) throw ShopError("the administrator's code must not be empty");
  if (options.admin.password.empty()) throw ShopError("the administrator's password must not be empty");
  if (!fs::is_regular_file(options.library)) throw ShopError("the till's library is not at " + options.library);

  fs::path data = shopDataFolder(options.folder);
  refuseFilledFolder(data);
  fs::create_directories(data);
  try {
    makeShop(options, data);
  } catch (...) {
    std::error_code ec;
    fs::remove_all(data, ec);
    try {
      throw;
    } catch (const AutomationError& e) {
      throw ShopError(e.what());
    } catch (const fs::filesystem_error& e) {
      throw ShopError(e.what());
    }
  }
}

}  // namespace till::workbook
