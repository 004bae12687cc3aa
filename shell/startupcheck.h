#pragma once
// At start-up: what the installation must give before the program can run,
// and, before any form reads them, the tables and columns the forms read that
// the installation's databases lack (the databases are only read).

#include "core/config.h"
#include "core/installation.h"

#include <QString>

namespace talvera {

class DataModule;

// Before anything else runs: whether the account may operate this
// installation, the settings file read over `settings` (the build's), the
// state edition's password present, the year fields' last year raised to the
// file's. Returns the message to show before ending, or empty to go on.
QString prepareInstallation(Edition edition, InstallationSettings& settings);

// Vorq's and the parameter database (connected). Empty when nothing is missing.
QString missingInVorqAndParameter(DataModule& dm);
// The main database (connected) and the archive, when its file is here.
QString missingInMainAndArchive(DataModule& dm);

// The message that names what is missing and how to look into it.
QString missingSchemaMessage(const QString& missing);

} // namespace talvera
