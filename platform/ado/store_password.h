// Changing the database password of a store.
//
// Contract
//   changeStorePassword(connection, password) makes `password` the database
//   password of the store `connection` is open on. The connection was opened
//   with the present password (Open checked it), so only whoever knows that
//   one can change it. The store keeps only a verifier of its password (an
//   Argon2id hash, never the password), which is made anew here; an empty
//   password gives a store that opens with any, as one made without a
//   password. From then on Open wants the new password, at once in this
//   process and in others. A process that opened the store with the old
//   password before may still accept it from its pooled handles until it
//   ends: change it while the till is closed.
//   The password guards Open only; the file is not encrypted with either.
//
//   Errors (AutomationError): 3704 (err::kObjectClosed) on a closed
//   connection; the store's provider errors when the file cannot be written.
#pragma once

#include <string>

namespace till::ado {

class Connection;

void changeStorePassword(Connection& connection, const std::string& password);

}  // namespace till::ado
