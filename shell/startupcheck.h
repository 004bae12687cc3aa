#pragma once
// At start-up, before any form reads them: the tables and columns the forms
// read that the installation's databases lack. The databases are only read.

#include <QString>

namespace talvera {

class DataModule;

// Vorq's and the parameter database (connected). Empty when nothing is missing.
QString missingInVorqAndParameter(DataModule& dm);
// The main database (connected) and the archive, when its file is here.
QString missingInMainAndArchive(DataModule& dm);

// The message that names what is missing and how to look into it.
QString missingSchemaMessage(const QString& missing);

} // namespace talvera
