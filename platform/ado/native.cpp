#include "platform/ado/native.h"

#include "platform/ado/connection.h"
#include "platform/ado/internal/store.h"

namespace till::ado {

void executeNative(Connection& connection, const std::string& sqliteStatement) {
  connection.handle().exec(sqliteStatement);
}

}  // namespace till::ado
