#pragma once
// Comparing an existing database with the schema the program creates: the
// tables, columns, types and keys the program relies on, and the indexes it
// adds for speed. Nothing is changed in the database compared.

#include "schema/schema.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace talvera::db {
class Database;
}

namespace talvera::schema {

struct Difference {
    enum class Type {
        MissingTable,
        MissingColumn,
        WrongType,
        MissingKey,      // a key the program relies on
        OtherKey,        // a key of the program's own files that others may lack (a note)
        MissingIndex,    // an index for speed (a note)
    };
    Type type;
    QString table;
    QString column;  // empty for a table or a key over several columns
    QString text;    // Portuguese, naming the table and column

    // Notes do not make a database unfit for the program.
    bool note() const { return type == Type::OtherKey || type == Type::MissingIndex; }
    // A missing table or column breaks the forms that read it.
    bool breaksForms() const { return type == Type::MissingTable || type == Type::MissingColumn; }
};

// Compares an open database with the schema of its kind (the archive has the
// main database's). Reads only the system tables.
std::vector<Difference> compareSchema(db::Database& database, Kind kind);

// Only the missing tables and columns: cheap enough for every start-up.
std::vector<Difference> missingTablesAndColumns(db::Database& database, Kind kind);

// The kind of database its tables make it (LAUDO: Vorq's; MUN or TBMOVIM: the
// main or archive database; TABMUN alone: the parameter database).
std::optional<Kind> detectKind(db::Database& database);

// Creates the indexes for speed that the database lacks; the names of the
// indexes created. For the main and archive databases only: Vorq's schema
// belongs to Vorq.
QStringList createSpeedIndexes(db::Database& database, Kind kind);

// One line per difference, notes marked as such.
QString describe(const std::vector<Difference>& differences);

// One database of an installation, compared with the program's schema.
struct DatabaseCheck {
    QString file;   // TALVERA.GDB, TALVERA10.GDB, PELDRO.GDB or VORQ.GDB
    QString path;
    QString error;  // the database could not be read (missing, another engine's file...)
    std::vector<Difference> differences;
    bool fit() const;  // no error and no difference but notes
};

// Reads CONFIGBD.TXT in `dir` (a relative data directory counts from `dir`, where
// the program runs) and compares its four databases. Throws DatabaseError when
// the configuration cannot be read.
std::vector<DatabaseCheck> checkDataDirectory(const QString& dir);

// The report of checkDataDirectory, in Portuguese.
QString describe(const std::vector<DatabaseCheck>& checks);

} // namespace talvera::schema
