#pragma once
// What differs between installations: where the state edition's main database
// is and how the program signs in to it, the built-in directory, the last year
// of the year fields. The build gives defaults; the settings file
// (/etc/talvera/talvera.conf, or the file TALVERA_CONF names) overrides them.
// Also how a packaged installation is shared by its operators: the group that
// makes an account an operator and the engine's lock directory they share.

#include <QString>

namespace talvera {

struct InstallationSettings {
    QString stateServer;    // host, or host/port, of the state database server
    QString stateDatabase;  // the main database's path on that server
    QString builtinDir;     // directory of the names that hold until CONFIGBD.TXT is read
    QString stateUser = QStringLiteral("SYSDBA");
    QString statePassword;  // empty: the state edition cannot start
    QString stateRole;      // SQL role of the state connections; empty: none
    QString localPassword;  // sent with the local files (opened in-process, where it is not checked)
    int lastYear = 0;       // the settings file's last year of the year fields; 0 when it gives none
    QString file;           // the settings file that was read; empty when there was none

    // "host:path" of the state edition's main database.
    QString stateConnection() const { return stateServer + u':' + stateDatabase; }
    // The build's values that do not belong to one edition.
    static InstallationSettings fromBuild();
};

// The settings file: the one TALVERA_CONF names, otherwise the system's.
QString settingsFilePath();

// Reads the settings file at `path` over `settings`; a missing file changes
// nothing. Throws db::DatabaseError, naming the file (and the line or key),
// when it cannot be read, holds something it should not, or may be written
// by others than root and the account running the program.
void readSettingsFile(const QString& path, InstallationSettings& settings);

// Why others than its owner and root may change the file or the directory it
// is in (group or world write permission, or, with `ownerTrusted`, an owner
// other than root and the running account); empty when they cannot.
QString writableByOthers(const QString& path, bool ownerTrusted);

// The group whose members operate a packaged installation; empty in a
// build without one (a source build: whoever runs it).
QString operatorGroup();
// The lock directory every embedded engine on the installation's files must
// share; empty when the engine's own default is used.
QString engineLockDirectory();
// The directory of the embedded engine's own configuration, in which several
// processes share a database file (the engine's default gives one process a
// file alone); empty when the system's configuration is used.
QString engineConfigDirectory();
// Points the embedded engine at the installation's lock directory and
// configuration. Must run after the application object exists and before the
// first use of Firebird in the process.
void configureEmbeddedEngine();
// Why the running account cannot operate this installation (outside the
// operators' group, the administrator's account, the lock directory missing),
// in Portuguese; empty when it can.
QString operatorProblem();
// The same for a given group and lock directory (empty: none).
QString operatorProblem(const QString& group, const QString& lockDir);

} // namespace talvera
