// The PostgreSQL engine of the store (store.h): a store on a server.
//
// Contract
//   The Data Source is a libpq connection URI, "postgresql://user@host:port/
//   database?options". The server's own password is never written into it
//   by this system: libpq takes it from PGPASSWORD or ~/.pgpass, and open()
//   passes the setting "store_server_password" (kServerPasswordSetting) when
//   it is set. A URI that carries a password works, as libpq allows.
//
//   open(uri, poolKey) connects (kProviderFailed naming the server when it
//   cannot) and hands out a Handle whose dialect is PostgreSQL's: "?"
//   parameters are numbered $1, $2 ... as they are prepared; a statement
//   text is prepared once per handle and kind of parameters (whole number,
//   real number, anything else left to the server to infer).
//
//   createStore(uri, password) makes the store's own objects in the
//   database the URI names (which must exist and hold no store:
//   kProviderStoreExists): the extension citext (text that compares
//   without regard to case), the functions the dialect relies on
//   (kStoreFunctions), the table till_store with the verifier of
//   `password`.
//
//   Rows are addressed by their physical address (ctid) packed into 64 bits
//   (till_key / till_tid); it moves when a row is updated, so keyReturning()
//   makes an INSERT or UPDATE return the new key.
#pragma once

#include <memory>
#include <string>

#include "platform/ado/internal/store.h"

namespace till::ado::store::pg {

inline constexpr const char* kServerPasswordSetting = "store_server_password";

std::unique_ptr<Handle> open(const std::string& uri, const std::string& poolKey);
void createStore(const std::string& uri, const std::string& password);

}  // namespace till::ado::store::pg
