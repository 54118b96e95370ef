// qksjk: one ordinary table of the store emptied, by its exact name; the
// stock on hand follows what remains.
#include "tests/support/store_engine.h"
#include "tests/queries/query_fixture.h"

#include "platform/ado/recordset.h"

namespace till::tillkit::testing {
namespace {

class EmptyTable : public QueryFixture {
 protected:
  void SetUp() override {
    QueryFixture::SetUp();
    addPurchase("P1", "大米", 10, 5, decemberDay(1));
    addPurchase("P1", "大米", 5.5, 5, decemberDay(2));
    addPurchase("P2", "小米", 7, 3, decemberDay(2));
    addSale("P1", "大米", 3, 5, 1, decemberDay(3));
    addSale("P2", "小米", 0.5, 3, 2, decemberDay(3));
    addSale("P2", "小米", 2, 3, 3, decemberDay(4));
  }
  void empty(const std::string& name, const std::string& folder) {
    Variant kbm = name, pth = folder;
    EXPECT_TRUE(call("qksjk", {&kbm, &pth}).isEmpty());
  }
  void empty(const std::string& name) { empty(name, Pth); }
  long rows(const std::string& table) {
    return store()->execute("SELECT COUNT(*) FROM " + table)->value(0).toLong();
  }
  using Stock = std::vector<std::pair<std::string, double>>;
};

TEST_F(EmptyTable, EmptyingSalesLeavesStockAsPurchased) {
  ASSERT_EQ(stockOnHand(), (Stock{{"P1", 12.5}, {"P2", 4.5}}));
  empty("出货");
  EXPECT_EQ(rows("出货"), 0);
  EXPECT_EQ(rows("进货"), 3);
  EXPECT_EQ(stockOnHand(), (Stock{{"P1", 15.5}, {"P2", 7}}));
  EXPECT_EQ(stockOnHand(), stockFromLines());
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EmptyTable, EmptyingPurchasesLeavesStockConsistentWithWhatRemains) {
  empty("进货");
  EXPECT_EQ(rows("进货"), 0);
  EXPECT_EQ(rows("出货"), 3);
  EXPECT_EQ(stockOnHand(), Stock{});
  EXPECT_EQ(stockOnHand(), stockFromLines());
  // New books: the next purchase counts against the sales still kept.
  addPurchase("P1", "大米", 4, 5, decemberDay(5));
  EXPECT_EQ(stockOnHand(), (Stock{{"P1", 1}}));
  EXPECT_EQ(stockOnHand(), stockFromLines());
  empty("出货");
  EXPECT_EQ(stockOnHand(), (Stock{{"P1", 4}}));
  EXPECT_EQ(stockOnHand(), stockFromLines());
}

TEST_F(EmptyTable, OnlyAnOrdinaryTableOfExactlyThatNameIsEmptied) {
  // On a server the catalogue lists ASCII names in lower case (Notes is notes there).
  if (::till::testing::testEngine() == ::till::testing::StoreEngine::kPostgres) GTEST_SKIP() << "names fold on a server";
  store()->execute("CREATE TABLE Notes (id COUNTER PRIMARY KEY, t TEXT(10))");
  store()->execute("INSERT INTO Notes (t) VALUES ('x')");
  const Stock before = stockOnHand();
  for (const char* name : {"数量库存", "出货全表", "notes", "NOTES", "", "出货 ", "till_stock", "till_store",
                           "出货; DELETE FROM 进货", "[出货]"}) {
    SCOPED_TRACE(name);
    empty(name);
    EXPECT_EQ(rows("Notes"), 1);
    EXPECT_EQ(rows("出货"), 3);
    EXPECT_EQ(rows("进货"), 3);
    EXPECT_EQ(stockOnHand(), before);
  }
  empty("Notes");
  EXPECT_EQ(rows("Notes"), 0);
  empty("Notes");  // already empty: stays so, without a word
  EXPECT_EQ(rows("Notes"), 0);
  EXPECT_TRUE(messages.shown.empty());
}

TEST_F(EmptyTable, EveryFailureIsSwallowed) {
  empty("出货", (folder / "no such folder").string());
  empty("出货", "");
  EXPECT_EQ(rows("出货"), 3);
  // A table the store cannot name bare: the statement fails and is skipped.
  store()->execute("CREATE TABLE [my notes] (id COUNTER PRIMARY KEY)");
  store()->execute("INSERT INTO [my notes] (id) VALUES (1)");
  empty("my notes");
  EXPECT_EQ(rows("[my notes]"), 1);
  // The object stays usable.
  empty("出货");
  EXPECT_EQ(rows("出货"), 0);
}

}  // namespace
}  // namespace till::tillkit::testing
