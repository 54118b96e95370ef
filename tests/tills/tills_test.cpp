// Four tills as four processes on one shared store (a SQLite file, then a
// PostgreSQL database): every sale goes under a receipt number of its own and
// is stored whole or not at all, the stock stays exact, and a backup taken
// in the middle of it all restores to a store of whole receipts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <thread>

#include "tests/support/store_engine.h"
#include "tests/tills/till_load.h"
#include "tests/workbook/temp_folder.h"

namespace till::tills {
namespace {

constexpr int kTills = 4;
#if defined(__SANITIZE_ADDRESS__)
// The sanitizer build runs every till several times slower; a smaller load
// still makes the tills meet on the store.
constexpr int kReceiptsPerTill = 100;
#else
constexpr int kReceiptsPerTill = 500;
#endif
constexpr int kProducts = 30;
constexpr auto kPoll = std::chrono::milliseconds(50);

struct Reported {
  std::string till;
  int lines;
};

// Every receipt the store holds was reported stored by the till whose
// operator is on its lines, with all its lines; the stock of every product
// is what was bought less what was sold.
void expectWholeReceiptsAndExactStock(const SaleTotals& store, const std::map<std::int64_t, Reported>& reported) {
  for (const auto& [number, receipt] : store.receipts) {
    SCOPED_TRACE(number);
    auto it = reported.find(number);
    ASSERT_NE(it, reported.end()) << "a receipt no till was told was stored";
    EXPECT_EQ(receipt.till, it->second.till);
    EXPECT_EQ(receipt.lines, it->second.lines);
  }
  for (const auto& [code, product] : store.products) EXPECT_DOUBLE_EQ(product.stock, product.boughtLessSold) << code;
}

class SharedStore : public ::testing::TestWithParam<::till::testing::StoreEngine> {
 protected:
  bool onServer() const { return GetParam() == ::till::testing::StoreEngine::kPostgres; }
};

TEST_P(SharedStore, FourTillsSellUnderNumbersOfTheirOwnWholeAndWithExactStock) {
  std::string serverUri;
  if (onServer()) {
    auto* cluster = ::till::testing::TempCluster::instance();
    if (cluster) serverUri = cluster->newDatabase();
    TILL_REQUIRE_STORE(serverUri);
  }
  workbook::test::TempFolder folder;
  LoadShop shop(folder.path(), kProducts, serverUri);

  std::vector<std::unique_ptr<TillProcess>> tills;
  for (int i = 1; i <= kTills; ++i)
    tills.push_back(std::make_unique<TillProcess>(shop, "T" + std::to_string(i), kReceiptsPerTill, i));

  // A backup while the tills are busy, once about half the sales are in.
  const std::int64_t half = kTills * kReceiptsPerTill / 2;
  const std::string backup = (folder.path() / (onServer() ? "backup.dump" : "backup.mdb")).string();
  std::string said;
  auto anyRunning = [&] {
    bool running = false;
    for (auto& till : tills) running = till->running() || running;
    return running;
  };
  while (receiptCount(shop.dava()) < half && anyRunning()) std::this_thread::sleep_for(kPoll);
  ASSERT_EQ(shop.tillshop("backup '" + shop.shop() + "' '" + backup + "'", said), 0) << said;

  std::map<std::int64_t, Reported> reported;
  int duplicates = 0, failed = 0, storedCount = 0, numbersTaken = 0;
  for (auto& till : tills) {
    const TillReport report = till->finish();
    EXPECT_EQ(report.status, 0) << report.output;
    failed += report.failed;
    for (const StoredReceipt& r : report.stored) {
      ++storedCount;
      numbersTaken += r.shownNumberTaken;
      if (!reported.emplace(r.number, Reported{report.name, r.lines}).second) ++duplicates;
    }
  }
  // How often a till's shown number was taken by another first: the tills met.
  ::testing::Test::RecordProperty("numbers_taken", numbersTaken);
  std::printf("%d of %d checkouts found the shown number taken by another till\n", numbersTaken, storedCount);
  EXPECT_EQ(duplicates, 0);
  EXPECT_EQ(failed, 0);
  EXPECT_EQ(storedCount + failed, kTills * kReceiptsPerTill);

  const SaleTotals store = readTotals(shop.dava());
  EXPECT_EQ(store.receipts.size(), reported.size()) << "receipts reported stored but not in the store";
  expectWholeReceiptsAndExactStock(store, reported);

  // The backup, restored into a shop of its own, holds whole receipts only.
  const std::string other = (folder.path() / "other").string();
  const std::string where =
      onServer() ? "pg new '" + other + "' '" + ::till::testing::TempCluster::instance()->newDatabase() + "'"
                 : "new '" + other + "'";
  ASSERT_EQ(shop.tillshop(where + " --admin-code boss --admin-password x", said), 0) << said;
  ASSERT_EQ(shop.tillshop("restore '" + other + "' '" + backup + "'", said), 0) << said;
  const SaleTotals restored = readTotals(other + "/Dava");
  EXPECT_GE(static_cast<std::int64_t>(restored.receipts.size()), half);
  EXPECT_LT(restored.receipts.size(), store.receipts.size());
  expectWholeReceiptsAndExactStock(restored, reported);
}

INSTANTIATE_TEST_SUITE_P(Engines, SharedStore,
                         ::testing::Values(::till::testing::StoreEngine::kSqlite,
                                           ::till::testing::StoreEngine::kPostgres),
                         [](const auto& info) {
                           return info.param == ::till::testing::StoreEngine::kPostgres ? "PostgreSQL" : "SQLite";
                         });

}  // namespace
}  // namespace till::tills
