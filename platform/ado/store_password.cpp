/*
 * Hands the new password and the connection's store handle to store::replaceVerifier, which does
 * all the work.
 */
#include "platform/ado/store_password.h"

#include "platform/ado/connection.h"
#include "platform/ado/internal/store.h"

namespace till::ado {

void changeStorePassword(Connection& connection, const std::string& password) {
  store::replaceVerifier(connection.handle(), password);
}

}  // namespace till::ado
