// Changing a store's database password: the old one no longer opens it, the
// new one does, at once in this process and in the file.
#include "platform/ado/store_password.h"

#include "platform/ado/ado_errors.h"
#include "store_fixture.h"
#include "tests/support/test_support.h"

namespace till::ado::testing {
namespace {

using till::testing::errorOf;

class StorePassword : public StoreFixture {
 protected:
  int openWith(const std::string& password) {
    return errorOf([&] {
      auto c = Connection::create();
      c->open(connectionStringFor(path_, password));
      c->close();
    });
  }
};

TEST_F(StorePassword, TheNewPasswordOpensTheStoreAndTheOldNoLonger) {
  // Handles that passed with the old password wait idle in the pool.
  EXPECT_EQ(openWith(kTestPassword), 0);
  changeStorePassword(*conn_, "n3w;pass");
  EXPECT_EQ(openWith(kTestPassword), err::kProviderAuthFailed);
  EXPECT_EQ(openWith("\"n3w;pass\""), 0);
  EXPECT_EQ(openWith("other"), err::kProviderAuthFailed);
  // The connection that changed it goes on working.
  EXPECT_FALSE(conn_->execute("SELECT * FROM 出货")->eof());

  // An empty password gives a store that opens with any.
  changeStorePassword(*conn_, "");
  EXPECT_EQ(openWith("anything"), 0);
}

TEST_F(StorePassword, AClosedConnectionChangesNothing) {
  conn_->close();
  EXPECT_EQ(errorOf([&] { changeStorePassword(*conn_, "x"); }), err::kObjectClosed);
  EXPECT_EQ(openWith(kTestPassword), 0);
}

}  // namespace
}  // namespace till::ado::testing
