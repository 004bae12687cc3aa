#pragma once
// Bringing a database made by another version of the Firebird engine into this
// one: a backup made with that server's gbak, restored here.

#include "schema/schemacheck.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace talvera::schema {

struct RestoreResult {
    QString file;                       // the restored database
    std::optional<Kind> kind;           // what its tables make it, if anything the program knows
    QStringList indexesCreated;         // the indexes for speed it was given
    std::vector<Difference> differences; // its comparison with the program's schema
};

// Opens a backup for reading: a regular file only (a FIFO or a device would
// hang the restore or feed it without end). Throws DatabaseError naming it.
std::unique_ptr<QFile> openBackup(const QString& backup);

// Restores the gbak backup `backup` into `file` with the installed gbak, gives a
// main or archive database the program's indexes for speed and compares the
// result with the program's schema. An existing `file` is replaced only with
// `overwrite`, and only once the new one is complete; on any failure nothing
// is left behind. The backup is read through the open file, so the restore
// may run with fewer rights than opened it. Throws DatabaseError with a
// Portuguese message.
RestoreResult restoreBackup(QFile& backup, const QString& file, bool overwrite,
                            const std::function<void(const QString&)>& progress = {});
// The same from the backup's name.
RestoreResult restoreBackup(const QString& backup, const QString& file, bool overwrite,
                            const std::function<void(const QString&)>& progress = {});

} // namespace talvera::schema
