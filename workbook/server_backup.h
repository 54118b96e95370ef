// Backing up and restoring a shop's store that is on a PostgreSQL server,
// with the server's own tools run as child processes.
//
// Contract
//   The tools (pg_dump, pg_restore) are run from the PATH with an argument
//   vector, never through a shell. The server's password is never put on
//   their command line: the child gets it as PGPASSWORD, from the setting
//   store_server_password when that is set, else from this process's own
//   PGPASSWORD (or ~/.pgpass, as libpq reads it). A tool that cannot start
//   or exits with an error is a ShopError carrying what it wrote to its
//   error stream.
//
//   An archive is checked by reading it whole (pg_restore's --file=-
//   listing of it) and counting what the store's counts (store_backup.h)
//   are made of: the rows of 出货, 进货, 操作员 and 会员资料, the distinct
//   receipt numbers of 出货, and from the stock totals (till_stock) the
//   products ever bought and their stock on hand. ShopError when it cannot
//   be read to its end (a damaged or cut file) or holds no store.
//
//   dumpServerStore(uri, file, snapshot) writes the new archive `file` with
//   pg_dump --format=custom of the exported snapshot `snapshot` (its
//   exporting transaction still open: ado::exportSnapshot), while tills go
//   on selling (they are not held up). The archive is then read
//   back whole and its counts returned; an archive that fails that is
//   removed. ShopError when `file` exists or pg_dump fails.
//
//   restoreServerStore(uri, file) checks the archive `file` before it
//   touches the server (a damaged file is refused, the store stays as it
//   was), then, in one transaction of psql's, empties the tables the archive
//   holds rows for and loads its rows (pg_restore --data-only) into them;
//   the stock totals are not loaded but made anew by the store's triggers
//   from the lines. The store's tables, views, functions and types stay
//   (tills connected meanwhile keep their prepared statements), so tills
//   see the old rows or the new ones; a failure part way leaves the old.
//   It returns the archive's counts; the caller counts the store afterwards.
#pragma once

#include <string>

#include "workbook/store_backup.h"

namespace till::workbook {

StoreCounts dumpServerStore(const std::string& uri, const std::string& file, const std::string& snapshot);
StoreCounts restoreServerStore(const std::string& uri, const std::string& file);

}  // namespace till::workbook
