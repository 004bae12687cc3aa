#pragma once
// Databases the program did not make (an import's source, a backup being
// restored, files being checked) are data and nothing more: attached without
// their database triggers, read in a read-only transaction, and only from
// base tables whose columns are stored.

#include <QStringList>

namespace talvera::db {

class Database;

// Makes the connection one to a database from outside: attached without
// running the database's own triggers (on connect, on transaction, on DDL).
void treatAsOutside(Database& database);

// Refuses the database unless each of `tables` that it has is a base table
// of stored columns: a view, an external table, a virtual or temporary table,
// or a computed column would run the file's own code, or read another file,
// as it is read. Throws DatabaseError naming the file and the table.
void requireBaseTables(Database& database, const QStringList& tables);

} // namespace talvera::db
