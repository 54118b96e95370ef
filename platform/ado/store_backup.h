// Copying a SQLite store while it is in use: its backup and its restore.
//
// Contract
//   backupStore(connection, path) copies the store `connection` is open on
//   into a new file `path` with SQLite's online backup, in one step, so the
//   copy is the store as one snapshot saw it: whole receipts only, whatever
//   other processes write meanwhile (they are not held up). When the
//   connection is in a transaction the copy is that transaction's snapshot
//   (what it has read and written), so that counts taken in it match the
//   copy. The copy has the store's password verifier and file permissions,
//   and opens as the store does. `path` must not exist; a failed copy leaves
//   no file.
//
//   restoreStore(connection, path) replaces the whole content of the store
//   `connection` is open on by that of the store file `path`, as one write
//   transaction of that store: other processes keep their connections and
//   see either the old content or the new. It waits for a writer of another
//   process up to the store's busy timeout. The caller has checked that
//   `path` is a store that opens with the password the till uses.
//
//   exportSnapshot(connection) is for a store on a PostgreSQL server: in
//   the transaction `connection` has just begun (beginTrans, nothing read
//   in it yet) it makes every statement see one snapshot of the store, read
//   only, and returns that snapshot's name, which the server's pg_dump takes
//   (--snapshot) to copy exactly what the transaction sees. The snapshot
//   stays usable until the transaction ends. 3219 (not allowed)
//   on a SQLite store.
//
//   Errors (AutomationError): 3704 on a closed connection; the provider's
//   errors (store.h) when a file cannot be read, made or written, or the
//   store stays locked.
#pragma once

#include <string>

namespace till::ado {

class Connection;

void backupStore(Connection& connection, const std::string& path);
void restoreStore(Connection& connection, const std::string& path);
std::string exportSnapshot(Connection& connection);

}  // namespace till::ado
