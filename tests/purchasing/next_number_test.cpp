// HYcckh: the value of a one-row query's first field plus one.
#include "tests/purchasing/purchase_fixture.h"
#include "tests/support/test_support.h"

namespace till::tillkit::testing {
namespace {

using till::testing::errorOf;

class NextNumber : public PurchaseFixture {
 protected:
  Variant next(const std::string& sql) {
    Variant query = sql, pth = Pth;
    return call("HYcckh", {&query, &pth});
  }
};

constexpr const char* kLargestBatch = "SELECT  Max([进货]![批号]) AS 批号 FROM 进货";

TEST_F(NextNumber, GivesTheLargestPlusOneOrNull) {
  EXPECT_TRUE(next(kLargestBatch).isNull());
  Purchase p;
  p.code = "A";
  p.batch = 41;
  addPurchase(p);
  EXPECT_EQ(next(kLargestBatch).toLong(), 42);
  // The shared connection was closed: another lookup on the same object works.
  EXPECT_TRUE(next("SELECT  Max([会员资料]![卡号]) AS 卡号 FROM 会员资料").isNull());
}

TEST_F(NextNumber, AQueryWithoutARecordFails) {
  EXPECT_EQ(errorOf([&] { next("SELECT 批号 FROM 进货 WHERE 批号 = -1"); }), err::kNoCurrentRecord);
}

}  // namespace
}  // namespace till::tillkit::testing
