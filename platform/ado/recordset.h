// Recordset: the rows of a query, with a keyset cursor.
//
// Contract
//   Open(source, activeConnection, cursorType, lockType, options) runs the
//   Jet statement `source` on an open Connection (or on a connection string,
//   for which it opens a private Connection). A statement that returns no
//   rows (DELETE ..., INSERT ...) runs and leaves the recordset closed.
//
//   Keyset semantics, opened lazily: Open reads at most a first batch of
//   rows (64) on the connection's own handle; a result that ends within it
//   (a lookup) is complete, with no transaction of its own. A longer result
//   is read from one consistent snapshot taken at Open, on a handle of its
//   own, its further keys as the cursor moves on, so opening a query on a
//   table of a million rows reads a batch, not the table. Inside a
//   transaction of the connection every row is read at Open, with the
//   transaction's own changes. RecordCount is exact as of Open (counted in
//   that snapshot on first use) plus the rows added and less those deleted
//   through this recordset. The cursor moves both ways; a row seen before is
//   read again by its key when the cursor comes back to it, so it shows its
//   current values.
//
//   A query over one table (no join, grouping, DISTINCT or UNION) opened
//   with a lock type other than read-only can be written: AddNew, field
//   assignment, Update, CancelUpdate and Delete(adAffectCurrent). An assigned
//   field is pending until Update, or until a move or AddNew saves it (as the
//   provider did). AddNew + Update appends the new row at the end of the
//   keyset and makes it current, with the values the store gave it (counter,
//   defaults). Delete removes the current row from the store at once; it
//   stays current (its fields then fail with 3021) until the cursor moves.
//
//   Values come back as the variant kind of their column (values.h).
//
//   Errors (AutomationError, source kErrorSource):
//   - 3705 Open when open; 3704 anything but Open / State on a closed one;
//   - 3021 reading or writing a field, Delete or a move beyond the ends when
//     there is no current record (BOF or EOF, or it was deleted);
//   - 3265 a field name or position that does not exist;
//   - 3251 writing to a read-only recordset or to a field computed by the query;
//   - 3709 Open without an open connection;
//   - provider errors from the translation and the store (Open, Update, Delete).
//
//   As a till::sheet::RecordSource (record_source.h), a Recordset is what
//   Range::copyFromRecordset copies: the rows from the current one on, its
//   fields in order; atEnd() is EOF; rowCount() is RecordCount (so a long
//   copy shows its progress). The spreadsheet's by-name
//   CopyFromRecordset(Data) finds this face on the Recordset object itself.
//
//   By name ("ADODB.Recordset"): Open, Close, State, ActiveConnection, Source,
//   CursorType, LockType, EditMode, EOF, BOF, RecordCount, Fields (default:
//   rs(0), rs("name")), AddNew, Update, CancelUpdate, Delete, MoveFirst,
//   MoveLast, MoveNext, MovePrevious, Move. Fields has Count and Item
//   (default); a Field has Value (default, read and write) and Name.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ado/internal/jet_translate.h"
#include "platform/automation/dispatch_table.h"
#include "platform/spreadsheet/record_source.h"

namespace till::ado {

class Connection;
namespace store {
class Handle;
class Statement;
}  // namespace store

class Recordset : public DispatchObject<Recordset>, public sheet::RecordSource {
 public:
  static std::shared_ptr<Recordset> create() { return std::make_shared<Recordset>(); }
  Recordset();
  ~Recordset() override;

  void open(const std::string& source, const std::shared_ptr<Connection>& connection, int cursorType = -1,
            int lockType = -1, int options = -1);
  // activeConnection: a Connection object, or a connection string.
  void open(const std::string& source, const Variant& activeConnection, int cursorType = -1, int lockType = -1,
            int options = -1);
  void close();
  int state() const;
  bool isOpen() const;
  std::shared_ptr<Connection> activeConnection() const { return connection_; }
  const std::string& source() const { return source_; }

  bool eof() const;
  bool bof() const;
  std::int32_t recordCount();
  int editMode() const;

  int fieldCount() const override;
  std::string fieldName(int index) const;
  int fieldIndex(std::string_view name) const;  // 3265 when there is none (names compare without case)
  Variant value(int index);
  Variant value(std::string_view name) { return value(fieldIndex(name)); }
  void setValue(int index, const Variant& value);
  void setValue(std::string_view name, const Variant& v) { setValue(fieldIndex(name), v); }

  void addNew();
  void update();
  void cancelUpdate();
  void deleteRecord(int affect = 1);
  void moveFirst();
  void moveLast();
  void moveNext() override;
  void movePrevious();
  void move(std::int32_t count);

  // The spreadsheet's view (RecordSource): EOF, and a field of the current row.
  bool atEnd() const override { return eof(); }
  Variant value(int index) const override;
  void takeRow(std::vector<Variant>& out, int count) override;
  long rowCount() override { return recordCount(); }

  static const DispatchTable<Recordset>& dispatchTable();

  // Used by Connection.Execute: opens on an already translated SELECT.
  void openTranslated(const std::string& source, const std::shared_ptr<Connection>& connection,
                      std::shared_ptr<const jet::Translation> translation, int lockType);

 private:
  struct Impl;
  // The values of the current record (3021 when there is none); a writable
  // recordset reads them on first use.
  std::vector<Variant>& currentRow();
  // By-name forms.
  void openByName(std::optional<Variant> source, std::optional<Variant> connection, std::optional<std::int32_t> cursor,
                  std::optional<std::int32_t> lock, std::optional<std::int32_t> options);
  Variant activeConnectionByName() const;
  void setActiveConnectionByName(Variant connection);
  Variant fieldsByName(std::optional<Variant> index);
  void deleteByName(std::optional<std::int32_t> affect);
  void moveByName(std::int32_t count, std::optional<Variant> start);
  std::int32_t stateByName() const { return state(); }
  std::int32_t editModeByName() const { return editMode(); }
  std::int32_t cursorTypeByName() const { return cursorType_; }
  std::int32_t lockTypeByName() const { return lockType_; }
  std::string sourceByName() const { return source_; }
  bool eofByName() { return eof(); }
  bool bofByName() { return bof(); }

  void requireOpen() const;

  std::unique_ptr<Impl> impl_;
  std::shared_ptr<Connection> connection_;
  std::shared_ptr<Connection> ownConnection_;  // opened from a connection string
  std::string source_;
  int cursorType_ = -1;
  int lockType_ = -1;
};

// The Fields collection and a Field, as the by-name face returns them.
class Fields : public DispatchObject<Fields> {
 public:
  explicit Fields(std::shared_ptr<Recordset> rs) : rs_(std::move(rs)) {}
  std::int32_t count() const;
  ObjectRef item(Variant index);
  static const DispatchTable<Fields>& dispatchTable();

 private:
  std::shared_ptr<Recordset> rs_;
};

class Field : public DispatchObject<Field> {
 public:
  Field(std::shared_ptr<Recordset> rs, int index) : rs_(std::move(rs)), index_(index) {}
  Variant value() const;
  void setValue(Variant value);
  std::string name() const;
  static const DispatchTable<Field>& dispatchTable();

 private:
  std::shared_ptr<Recordset> rs_;
  int index_;
};

}  // namespace till::ado
