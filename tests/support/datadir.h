#pragma once
// A temporary data directory holding fresh copies of the four databases and a
// CONFIGBD.TXT naming it. The databases are created once per test run and
// copied for every test, so each test owns its files.

#include "core/installation.h"

#include <QString>
#include <QTemporaryDir>

namespace talvera::db {
class Database;
}

namespace talvera::test {

class DataDir {
public:
    enum class Content { Empty, Demo };
    explicit DataDir(Content content = Content::Demo);
    // The same databases created with another default character set ("NONE",
    // "ISO8859_1", "UTF8"), their data written through the program's own layer.
    DataDir(Content content, const QString& charset);

    // The directory with its trailing separator, as CONFIGBD.TXT holds it.
    QString prefix() const;
    QString file(const QString& name) const { return prefix() + name; }
    QString configFile() const { return file(QStringLiteral("CONFIGBD.TXT")); }
    // The file as the loopback server names it (under Wine, the Linux path).
    QString serverFile(const QString& name) const;
    // Rewrites CONFIGBD.TXT with the given first line.
    void writeConfig(const QString& firstLine) const;

private:
    QTemporaryDir dir_;
};

// The settings a test's data module runs on: the build's, with the state
// edition's main database at `database` (the directory's TALVERA.GDB when
// empty) on the loopback server, signed in as the program's own user with its
// role, as an installation made with talvera-makedata --grant has them.
// (TALVERA_TEST_SERVER_PASSWORD is SYSDBA's, for what a test does as the
// administrator.)
InstallationSettings installationFor(const DataDir& dir, const QString& database = {});

// Points `admin` at the database a program connection uses, as its
// administrator (SYSDBA): what a test does around the program (fixtures it
// writes, failures it provokes) goes through it, since the program's own user
// may do only what the program does.
// The first value a query gives on a database from outside, read the way
// the program reads one: without its triggers.
QString readOutside(const QString& file, const QString& sql);

void asAdministrator(db::Database& admin, const db::Database& program);

} // namespace talvera::test
