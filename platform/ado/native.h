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
//   nativeValue(connection, sqliteQuery): the first field of the first row
//   of a native query, as text ("" when there is no row or it is Null).
//
//   upgradeTextFields(connection) brings the text fields of a store made
//   before text followed Jet's rules up to them, as tables made now are
//   (jet_translate.h, textFieldRules): every text column of every table of
//   the store (not the store's own till_store) compares without regard to
//   case, and a sized one refuses longer text from now on. Rows are kept as
//   they are (a text already longer than its field stays); indexes are
//   rebuilt in the new order. It runs in the connection's transaction when
//   one is open, else in one of its own, and returns how many tables
//   changed (0 when all are current). A unique index that two rows now
//   fill alike fails it with the store's duplicate-key error, and nothing
//   changes.
//
//   On a store on a PostgreSQL server (store.h) native statements are in
//   PostgreSQL's dialect; upgradeTextFields has nothing to do there (tables
//   made there follow Jet's text rules from the start) and returns 0.
//   storeOnServer(connection) tells which engine the open store is on.
//
//   setStoreUpgrade(upgrade): `upgrade` is called with the connection being
//   opened, once per store file and process, on the first Connection.Open
//   of that file, before Open returns: the schema owner brings stores made
//   before up to date there. When it fails, Open fails with its error (the
//   connection stays closed) and the next Open tries again.
//
//   Every store handle has these SQL functions, for such schema code:
//   - till_password_hash(text): the Argon2id hash of `text`
//     (till::security::hashPassword); `text` itself when it already looks
//     hashed (security::looksHashed), so re-saving a row never hashes twice;
//     NULL for NULL. Not deterministic: each call draws a fresh salt.
//   - strcomp(a, b[, mode]): Jet's comparison (store.h).
#pragma once

#include <functional>
#include <string>

namespace till::ado {

class Connection;

inline constexpr const char* kPasswordHashFunction = "till_password_hash";

void executeNative(Connection& connection, const std::string& sqliteStatement);
std::string nativeValue(Connection& connection, const std::string& sqliteQuery);
int upgradeTextFields(Connection& connection);
bool storeOnServer(Connection& connection);

using StoreUpgrade = std::function<void(Connection&)>;
void setStoreUpgrade(StoreUpgrade upgrade);

}  // namespace till::ado
