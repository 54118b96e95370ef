// Native SQLite statements for the store's own schema.
//
// Contract
//   executeNative(connection, sqliteStatement) runs `sqliteStatement` as
//   SQLite text, untranslated, on the connection's store handle, for the data
//   definition the Jet dialect has no form for (triggers, mainly). It is for
//   the store's own schema only, written in the program; never pass it text
//   that comes from outside (a user, a file, a sheet): nothing is quoted or
//   checked. Several statements separated by ";" run in order.
//   Errors (AutomationError, source kErrorSource): 3704 on a closed
//   connection; the provider errors of the store for a statement SQLite
//   refuses, with SQLite's message.
//
//   Every store handle has these SQL functions, for such schema code:
//   - till_password_hash(text): the Argon2id hash of `text`
//     (till::security::hashPassword); `text` itself when it already looks
//     hashed (security::looksHashed), so re-saving a row never hashes twice;
//     NULL for NULL. Not deterministic: each call draws a fresh salt.
//   - strcomp(a, b[, mode]): Jet's comparison (store.h).
#pragma once

#include <string>

namespace till::ado {

class Connection;

inline constexpr const char* kPasswordHashFunction = "till_password_hash";

void executeNative(Connection& connection, const std::string& sqliteStatement);

}  // namespace till::ado
