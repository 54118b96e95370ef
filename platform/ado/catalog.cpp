/*
 * Implements the catalogue, which holds one ActiveConnection, either opened by the catalogue from
 * a connection string and closed by it, or shared from the caller and only released. The by-name
 * setter sends strings down the owning path and Connection objects down the sharing path. Tables
 * reads the store's schema objects at call time into TableInfo records and hands them to a Tables
 * collection, which serves Table objects by exact name or by position from 0. Create makes the
 * store file first, then reopens it through the owning path.
 */
#include "platform/ado/catalog.h"

#include "platform/ado/ado_errors.h"
#include "platform/ado/connection_string.h"
#include "platform/ado/internal/store.h"

namespace till::ado {
namespace {

[[noreturn]] void raise(int number, std::string message) {
  throw AutomationError(number, kErrorSource, std::move(message));
}

// Names under the store's own prefix or SQLite's reserved "sqlite_" prefix count as system tables.
bool isSystemTable(const std::string& name) {
  return name.starts_with(store::kSystemTablePrefix) || name.starts_with("sqlite_");
}

}  // namespace

void Catalog::setActiveConnection(const std::string& connectionString) {
  // The new connection is opened before the old one is cleared, so a failing open raises and
  // leaves the previous ActiveConnection in place.
  auto connection = Connection::create();
  connection->open(connectionString);
  clearActiveConnection();
  connection_ = connection;
  ownsConnection_ = true;
}

void Catalog::setActiveConnection(std::shared_ptr<Connection> connection) {
  clearActiveConnection();
  connection_ = std::move(connection);
  ownsConnection_ = false;
}

void Catalog::clearActiveConnection() {
  // Only a connection this catalogue opened is closed; a shared one is just let go. The isOpen
  // check keeps close from raising kObjectClosed on one already closed elsewhere.
  if (connection_ && ownsConnection_ && connection_->isOpen()) connection_->close();
  connection_.reset();
  ownsConnection_ = false;
}

std::vector<TableInfo> Catalog::tables() const {
  if (!connection_ || !connection_->isOpen())
    raise(err::kInvalidConnection, "The catalogue has no open ActiveConnection.");
  std::vector<TableInfo> out;
  // A view is classified before the prefix test, so a saved query whose name has a system prefix
  // still reports VIEW.
  for (auto& object : connection_->handle().schemaObjects())
    out.push_back({object.name, object.view                 ? kViewType
                                : isSystemTable(object.name) ? kSystemTableType
                                                             : kTableType});
  return out;
}

std::shared_ptr<Connection> Catalog::createStore(const std::string& connectionString) {
  ConnectionSettings settings = parseConnectionString(connectionString);
  // Checked before any file is made, so an empty Data Source creates nothing.
  if (settings.dataSource.empty()) raise(err::kProviderFailed, "The connection string names no Data Source.");
  store::createStore(settings.dataSource, settings.password);
  // Reopening through the string makes the catalogue own, and later close, the connection to the
  // new store.
  setActiveConnection(connectionString);
  return connection_;
}

Variant Catalog::activeConnectionByName() const {
  return connection_ ? Variant(ObjectRef(connection_)) : Variant::nothing();
}

void Catalog::setActiveConnectionByName(Variant connection) {
  // An object variant is taken as it is; any other value goes through resolved() before the checks
  // below.
  Variant v = connection.isObject() ? connection : connection.resolved();
  if (v.isObject()) {
    // Nothing clears the connection; an object that is not a Connection raises 3001.
    if (v.isNothing()) return clearActiveConnection();
    auto typed = std::dynamic_pointer_cast<Connection>(v.object());
    if (!typed) raise(err::kArgumentsWrongType, "ActiveConnection is not a Connection.");
    return setActiveConnection(typed);
  }
  // Empty also clears; any other value is converted to text and opened as a connection string.
  if (v.isEmpty()) return clearActiveConnection();
  setActiveConnection(v.toText());
}

ObjectRef Catalog::tablesByName() const { return std::make_shared<Tables>(tables()); }

Variant Catalog::createByName(std::string connectionString) { return Variant(ObjectRef(createStore(connectionString))); }

const DispatchTable<Catalog>& Catalog::dispatchTable() {
  static const auto table = DispatchTable<Catalog>("_Catalog", "{5D1B7A20-3C4E-4F0A-9B61-7A11C0DE0005}")
                                .objectProperty("ActiveConnection", &Catalog::activeConnectionByName,
                                                &Catalog::setActiveConnectionByName)
                                .property("Tables", &Catalog::tablesByName)
                                .method("Create", &Catalog::createByName, {"ConnectString"});
  return table;
}

ObjectRef Tables::item(Variant index) const {
  Variant v = index.resolved();
  if (v.isString()) {
    // Names match exactly, with case, and the first match wins.
    for (const auto& t : tables_)
      if (t.name == v.string()) return std::make_shared<Table>(t);
    raise(err::kItemNotFound, "Item cannot be found in the collection: '" + v.string() + "'.");
  }
  // Non-string indexes count from 0: with three tables, 0 to 2 are valid and 3 raises 3265.
  std::int32_t i = v.toLong();
  if (i < 0 || i >= count()) raise(err::kItemNotFound, "Item cannot be found in the collection: " + std::to_string(i) + ".");
  return std::make_shared<Table>(tables_[static_cast<std::size_t>(i)]);
}

const DispatchTable<Tables>& Tables::dispatchTable() {
  static const auto table = DispatchTable<Tables>("Tables", "{5D1B7A20-3C4E-4F0A-9B61-7A11C0DE0006}")
                                .property("Count", &Tables::count)
                                .method("Item", &Tables::item, {"Index"})
                                .defaultMember("Item");
  return table;
}

const DispatchTable<Table>& Table::dispatchTable() {
  static const auto table = DispatchTable<Table>("Table", "{5D1B7A20-3C4E-4F0A-9B61-7A11C0DE0007}")
                                .property("Name", &Table::name)
                                .property("Type", &Table::type)
                                .defaultMember("Name");
  return table;
}

}  // namespace till::ado
