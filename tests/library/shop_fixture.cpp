#include "tests/library/shop_fixture.h"

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fstream>

#include "library/core/sheets.h"
#include "library/core/store_schema.h"
#include "platform/spreadsheet/by_name.h"
#include "tests/support/store_engine.h"

namespace till::tillkit::testing {

void ShopFixture::SetUp() {
  static std::atomic<int> serial{0};
  folder = std::filesystem::temp_directory_path() /
           ("till-shop-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  Pth = folder.string();
  if (::till::testing::testEngine() == ::till::testing::StoreEngine::kPostgres) {
    // A store of its own on the temporary cluster, named by the shop's URI file.
    const std::string uri = ::till::testing::newStoreDataSource(folder, kStoreFileName);
    TILL_REQUIRE_STORE(uri);
    createStore(uri, {"boss", "s3cret"});
    std::ofstream(folder / kStoreUriFileName) << uri << "\n";
  } else {
    copyPristineStore();
  }
  openWorkbook();
}

void ShopFixture::copyPristineStore() {
  // Making a store hashes passwords, which is slow on purpose: make one per
  // process and give each test a copy.
  static const std::filesystem::path pristine = [] {
    auto dir = std::filesystem::temp_directory_path() / ("till-shop-pristine-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    createStore((dir / kStoreFileName).string(), {"boss", "s3cret"});
    std::atexit([] {
      std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                  ("till-shop-pristine-" + std::to_string(::getpid())));
    });
    return dir / kStoreFileName;
  }();
  // The pristine store may still hold its last writes in its write-ahead log.
  std::filesystem::copy_file(pristine, folder / kStoreFileName);
  if (std::filesystem::exists(pristine.string() + "-wal"))
    std::filesystem::copy_file(pristine.string() + "-wal", folder / (std::string(kStoreFileName) + "-wal"));
}

void ShopFixture::openWorkbook() {

  app = sheet::Application::create();
  app->setMessageService(&messages);
  app->setClock(&clock);
  book = app->addWorkbook();
  // The workbook starts with one sheet: rename it, then add the rest in order.
  book->worksheet(1)->setName(kSheetOrder[0]);
  for (std::size_t i = 1; i < kSheetOrder.size(); ++i) book->addWorksheet(kSheetOrder[i]);
  book->saveAs((folder / kWorkbookFileName).string());
  sheet::registerRunningApplication(app);
  dy3 = std::make_shared<Dy3>();
}

void ShopFixture::TearDown() {
  dy3.reset();
  sheet::revokeRunningApplication();
  book.reset();
  app.reset();
  std::filesystem::remove_all(folder);
}

Variant ShopFixture::call(const std::string& member, std::vector<Variant*> args) {
  return dy3->invoke(member, InvokeKind::Method, args);
}

std::shared_ptr<ado::Connection> ShopFixture::store() {
  auto c = ado::Connection::create();
  c->open(connectionString(Pth));
  return c;
}

}  // namespace till::tillkit::testing
