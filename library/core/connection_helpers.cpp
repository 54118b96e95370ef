// The shared connection pair and its helpers: cnn, rs, A_Open, A_Close, AP.
#include "library/core/dy3.h"
#include "library/core/store_schema.h"

namespace till::tillkit {

namespace {

// How every recordset of the library is opened.
constexpr int kKeysetCursor = 1;
constexpr int kOptimisticLock = 3;
constexpr int kCommandText = 1;
constexpr int kUnspecified = -1;
// AP sets this before opening, as the original did; the open replaces it.
constexpr const char* kBareProvider = "provider=Microsoft.jet.oledb.4.0";

template <typename T>
std::shared_ptr<T> expectObject(const ObjectRef& object) {
  if (!object) return nullptr;
  auto typed = std::dynamic_pointer_cast<T>(object);
  if (!typed) raiseError(err::kTypeMismatch, kProgId);
  return typed;
}

}  // namespace

std::shared_ptr<ado::Connection>& Dy3::sharedConnection() {
  if (!cnn_) cnn_ = ado::Connection::create();
  return cnn_;
}

std::shared_ptr<ado::Recordset>& Dy3::sharedRecordset() {
  if (!rs_) rs_ = ado::Recordset::create();
  return rs_;
}

ObjectRef Dy3::cnn() { return sharedConnection(); }
void Dy3::setCnn(ObjectRef connection) { cnn_ = expectObject<ado::Connection>(connection); }
ObjectRef Dy3::rs() { return sharedRecordset(); }
void Dy3::setRs(ObjectRef recordset) { rs_ = expectObject<ado::Recordset>(recordset); }

void Dy3::A_Open(std::string& sql, std::string& Pth) { openWith(connectionString(Pth), sql); }

void Dy3::openWith(const std::string& connection, const std::string& sql) {
  // An open connection is not tested for: opening it again fails, which
  // tells the caller that an earlier member ended between A_Open and A_Close.
  sharedConnection()->open(connection, "", "", kUnspecified);
  rs_ = ado::Recordset::create();
  rs_->open(sql, cnn_, kKeysetCursor, kOptimisticLock, kCommandText);
}

void Dy3::A_Close() {
  sharedConnection()->close();
  rs_ = nullptr;
  cnn_ = nullptr;
}

ObjectRef Dy3::AP(std::string& Pth) {
  auto connection = ado::Connection::create();
  connection->setConnectionString(kBareProvider);
  connection->open(connectionString(Pth), "", "", kUnspecified);
  return connection;
}

}  // namespace till::tillkit
