#pragma once
// Helpers shared by the benchmark groups.

#include "core/installation.h"

#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <functional>

namespace talvera::db {
class Database;
class Query;
}

namespace talvera::bench {

// Prints one figure as "name: value".
void report(const QString& name, double value, int decimals = 2);
void report(const QString& name, const QString& value);

// Executes a statement as it stands: the ":variables" of an EXECUTE BLOCK are
// its own, not parameters.
void execute(db::Database& database, const QString& sql);

// Wall-clock seconds taken by f.
double seconds(const std::function<void()>& f);

// Adds the municipality the generated movement rows refer to.
void addMunicipality(const QString& path);
// Adds the four municipalities the generated rows of the larger benchmarks
// refer to, on the query's connection.
void addFourMunicipalities(db::Query& query);
// Movement rows [first, first + count) distributed in 2016 by 2700300 to the
// four municipalities, spread over the months, none used; made inside the engine.
void addMovementRows(db::Database& database, qint64 count, qint64 first);
// Records the year's forecast block a distribution of [first, last] to the
// municipality must lie in, and commits it: the distribution checks it.
void addForecastBlock(db::Database& database, const QString& municipality, qint64 first, qint64 last);
// Seconds for `rows` single-row movement inserts through the bare Firebird API,
// embedded, in one transaction.
double bareInserts(const QString& path, int rows);

// The settings of a benchmark's data module: the build's, the built-in
// directory `prefix`, the state edition's main database `database` on the
// loopback server, signed in as SYSDBA with the server's password.
InstallationSettings loopbackInstallation(const QString& prefix, const QString& database);
// SYSDBA's password on the loopback server.
QString loopbackPassword();

// Starts the loopback Firebird server the way the tests do; stops it again
// when the object goes, if it was not running before.
class LoopbackServer {
public:
    LoopbackServer();
    ~LoopbackServer();

private:
    bool started_ = false;
};

// Peak resident memory of this process in MiB, and a reset of that peak.
double peakMemoryMiB();
void resetPeakMemory();

// A temporary directory holding a fresh, empty set of databases.
class Scratch {
public:
    Scratch();
    QString file(const QString& name) const;
    QString prefix() const { return dir_.path() + u'/'; }

private:
    QTemporaryDir dir_;
};

} // namespace talvera::bench
