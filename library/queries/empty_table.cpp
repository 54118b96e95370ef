// qksjk: one table of the store emptied, named exactly as the catalogue names it.
#include <cstdint>
#include <functional>

#include "library/core/dy3.h"
#include "library/core/store_schema.h"
#include "platform/ado/catalog.h"
#include "platform/ado/connection.h"
#include "platform/ado/recordset.h"

namespace till::tillkit {

namespace queries {

namespace {

constexpr int kKeysetCursor = 1;
constexpr int kOptimisticLock = 3;
constexpr int kUnspecified = -1;

// Every step of qksjk runs with errors ignored: a failing step is skipped.
void ignoringErrors(const std::function<void()>& step) {
  try {
    step();
  } catch (...) {  // the caller learns nothing, by design: qksjk reports nothing
  }
}

}  // namespace

}  // namespace queries

void Dy3::qksjk(std::string& kbm, std::string& Pth) {
  using namespace queries;
  auto connection = ado::Connection::create();
  auto records = ado::Recordset::create();
  auto catalog = ado::Catalog::create();
  std::vector<ado::TableInfo> tables;
  ignoringErrors([&] {
    const std::string store = connectionString(Pth);
    catalog->setActiveConnection(store);
    connection->open(store, "", "", kUnspecified);
  });
  ignoringErrors([&] { tables = catalog->tables(); });
  // Only an ordinary table of exactly that name: never a saved query, never
  // the store's own tables (the stock totals among them), which the
  // catalogue lists under other types. The stock totals follow the deleted
  // purchase and sale lines through the store's triggers, in the one
  // statement that deletes them.
  for (const ado::TableInfo& table : tables) {
    if (table.type != ado::kTableType || table.name != kbm) continue;
    ignoringErrors([&] {
      records->open("delete from " + table.name, connection, kKeysetCursor, kOptimisticLock, kUnspecified);
    });
    break;
  }
  ignoringErrors([&] { records->update(); });
  ignoringErrors([&] { records->close(); });
  ignoringErrors([&] { connection->close(); });
  records.reset();
  connection.reset();
  ignoringErrors([&] { catalog->clearActiveConnection(); });
}

}  // namespace till::tillkit
