#pragma once
// Bringing a database made by another version of the Firebird engine into this
// one: a backup made with that server's gbak, restored here.

#include "schema/schemacheck.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace talvera::schema {

struct RestoreResult {
    QString file;                       // the restored database
    std::optional<Kind> kind;           // what its tables make it, if anything the program knows
    QStringList indexesCreated;         // the indexes for speed it was given
    std::vector<Difference> differences; // its comparison with the program's schema
};

// Restores the gbak backup `backup` into `file` with the installed gbak, gives a
// main or archive database the program's indexes for speed and compares the
// result with the program's schema. An existing `file` is replaced only with
// `overwrite`, and only once the new one is complete; on any failure nothing
// is left behind. Throws DatabaseError with a Portuguese message.
RestoreResult restoreBackup(const QString& backup, const QString& file, bool overwrite,
                            const std::function<void(const QString&)>& progress = {});

} // namespace talvera::schema
