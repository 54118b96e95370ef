// Catalog: the store's tables and saved queries, and the making of stores.
//
// Contract
//   ActiveConnection takes a connection string (the catalogue opens a
//   connection of its own, closed when ActiveConnection is set to Nothing or
//   the catalogue is released) or an open Connection (shared, not closed by
//   the catalogue). Tables lists, in name order, every table and saved query
//   of the store, each with Name and Type: "TABLE" for an ordinary table,
//   "VIEW" for a saved query (CREATE VIEW / CREATE PROCEDURE), "SYSTEM TABLE"
//   for the store's own tables. The list is read when Tables is asked for.
//
//   Create(connectionString) makes a new, empty store at the Data Source,
//   protected by the database password the string names (none when it names
//   none), makes it the ActiveConnection and returns that connection.
//
//   Errors (AutomationError): Tables without an ActiveConnection: 3709
//   (err::kInvalidConnection); an item index out of range: 3265; Create on an
//   existing file: err::kProviderStoreExists; open errors as Connection.Open.
//
//   By name ("ADOX.Catalog"): ActiveConnection (put a string or a Connection,
//   putref Nothing), Tables (Count, Item(index from 0 or name) with Name and
//   Type), Create.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ado/connection.h"
#include "platform/automation/dispatch_table.h"

namespace till::ado {

struct TableInfo {
  std::string name;
  std::string type;  // "TABLE", "VIEW", "SYSTEM TABLE"
};

inline constexpr const char* kTableType = "TABLE";
inline constexpr const char* kViewType = "VIEW";
inline constexpr const char* kSystemTableType = "SYSTEM TABLE";

class Catalog : public DispatchObject<Catalog> {
 public:
  static std::shared_ptr<Catalog> create() { return std::make_shared<Catalog>(); }

  void setActiveConnection(const std::string& connectionString);
  void setActiveConnection(std::shared_ptr<Connection> connection);
  void clearActiveConnection();
  std::shared_ptr<Connection> activeConnection() const { return connection_; }

  std::vector<TableInfo> tables() const;
  std::shared_ptr<Connection> createStore(const std::string& connectionString);

  static const DispatchTable<Catalog>& dispatchTable();

 private:
  Variant activeConnectionByName() const;
  void setActiveConnectionByName(Variant connection);
  ObjectRef tablesByName() const;
  Variant createByName(std::string connectionString);

  std::shared_ptr<Connection> connection_;
  bool ownsConnection_ = false;
};

// The Tables collection and one table, as the by-name face returns them.
class Tables : public DispatchObject<Tables> {
 public:
  explicit Tables(std::vector<TableInfo> tables) : tables_(std::move(tables)) {}
  std::int32_t count() const { return static_cast<std::int32_t>(tables_.size()); }
  ObjectRef item(Variant index) const;
  static const DispatchTable<Tables>& dispatchTable();

 private:
  std::vector<TableInfo> tables_;
};

class Table : public DispatchObject<Table> {
 public:
  explicit Table(TableInfo info) : info_(std::move(info)) {}
  std::string name() const { return info_.name; }
  std::string type() const { return info_.type; }
  static const DispatchTable<Table>& dispatchTable();

 private:
  TableInfo info_;
};

}  // namespace till::ado
