#pragma once
// The run's configuration: the edition the build fixed, and CONFIGBD.TXT,
// which names the data directory.

#include <QString>

namespace talvera {

enum class Edition { State = 0, Municipal = 1 };

// Reads the first line of the configuration file, without blanks at both ends.
// It is used as a plain prefix of file names. Throws DatabaseError (with the
// file's name) when the file is missing or unreadable or its first line is empty.
QString readDataDirectory(const QString& configFile);

// The settings the first connection leaves for the rest of the run. Each starts
// with its design text, which it keeps when the first connection fails.
struct RunSettings {
    QString pvez = QStringLiteral("lbPvez");     // "1" once the first connection ran
    QString aih = QStringLiteral("lbAih");       // connection string of the main database
    QString aih10 = QStringLiteral("lbAih10");   // connection string of the archive
    QString senha1 = QStringLiteral("lbSenha1"); // password of the main database
    QString senha2 = QStringLiteral("lbSenha2"); // password of the archive
    QString pref = QStringLiteral("Prefeitura"); // name of the installation's municipality
    QString edPref = QStringLiteral("edPref");   // its code
    QString user;                                // code typed at a successful login
};

inline constexpr const char* kProgramVersion = "v.2016.01.1";

// The last year of the year fields: their upper bound and the year they start
// on. A build setting (TALVERA_LAST_YEAR) that the settings file may raise,
// read by every year field from here.
int lastYear();
// Makes the year fields created from now on take another last year; 0 goes
// back to the build's own.
void setLastYear(int year);

} // namespace talvera
