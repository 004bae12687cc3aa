/*
 * Provides the helpers the benchmark groups share: printing figures, timing a callable, running
 * statements, filling tables with generated municipalities, movement rows and forecast blocks,
 * starting and stopping the loopback Firebird server through a shell script, reading this
 * process's peak memory from /proc, and building scratch data directories. The row generators run
 * their whole loop as one EXECUTE BLOCK, so the engine makes every row in a single statement.
 * Scratch creates its databases in its constructor, and callers then point loopbackInstallation at
 * its prefix and files. LoopbackServer keeps the server running for as long as the object lives.
 */
#include "bench/benchutil.h"

#include "core/query.h"
#include "core/numbers.h"
#include "schema/schema.h"

#include <QFile>
#include <QProcess>
#include <QTextStream>

#include <stdexcept>

#include <cstdio>

#include <unistd.h>

namespace talvera::bench {

void report(const QString& name, double value, int decimals)
{
    // The figure is formatted fixed-point with the given decimals, so 1234.5678 with 2 decimals
    // prints as "1234.57".
    report(name, QString::number(value, 'f', decimals));
}

void report(const QString& name, const QString& value)
{
    std::printf("%s: %s\n", name.toUtf8().constData(), value.toUtf8().constData());
    // Flushed after each figure so that lines appear at once even when stdout is a pipe, where it
    // would otherwise be buffered.
    std::fflush(stdout);
}

void addFourMunicipalities(db::Query& query)
{
    // One statement inserts all four rows, each select reading the one-row rdb$database. It runs
    // on the query's connection and is not committed here.
    query.setSql(QStringLiteral(
        "insert into MUN (CODMUN, NOME) select '2700300', 'Arapiraca' from rdb$database union all "
        "select '2704302', 'Maceió' from rdb$database union all "
        "select '2701407', 'Campo Alegre' from rdb$database union all "
        "select '2706307', 'Palmeira dos Índios' from rdb$database"));
    query.execSql();
}

void execute(db::Database& database, const QString& sql)
{
    db::Query q(database);
    q.setSql(sql);
    q.setParamCheck(false);
    q.execSql();
}

void addMovementRows(db::Database& database, qint64 count, qint64 first)
{
    // The first arg fills %1 with count and the second fills %2 with first. The month changes
    // every 4,000 rows and wraps after 48,000. MUNORIG moves through the four codes every 700
    // rows. DV is NUMERO mod 11 with 10 mapped to 0, so NUMERO 21 gets 0 and NUMERO 13 gets 2.
    execute(database, QStringLiteral(
        "execute block as\n"
        "declare i bigint = 0;\n"
        "declare n bigint;\n"
        "begin\n"
        "  while (i < %1) do begin\n"
        "    n = %2 + i;\n"
        "    insert into TBMOVIM (MUNREF, ANOCOMP, MESCOMP, MUNORIG, TIPO, NUMERO, DV, USADA) values (\n"
        "      '2700300', 2016, 1 + mod(:i / 4000, 12), decode(mod(:i / 700, 4), 0, '2700300', 1, '2704302',\n"
        "      2, '2701407', '2706307'), 'E', :n, iif(mod(:n, 11) = 10, 0, mod(:n, 11)), 'N');\n"
        "    i = i + 1;\n"
        "  end\n"
        "end")
                       .arg(count)
                       .arg(first));
}

void addForecastBlock(db::Database& database, const QString& municipality, qint64 first, qint64 last)
{
    db::Query q(database);
    // The five values bind in the order :m, :f, :df, :l, :dl, and each end of the block carries
    // its own check digit.
    q.setStatement(QStringLiteral("insert into TBANUAL (ANO, MUNORIG, INICIAL, DVINIC, FINAL, DVFINA) "
                                  "values (2016, :m, :f, :df, :l, :dl)"),
                   {municipality, first, numbers::checkDigit(first), last, numbers::checkDigit(last)});
    q.execSql();
    database.transaction().commit();
}

double seconds(const std::function<void()>& f)
{
    // steady_clock is monotonic, so a clock adjustment while f runs cannot skew the result.
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

namespace {
int serverScript(const QString& action)
{
    QProcess script;
    script.setStandardOutputFile(QProcess::nullDevice());
    script.setStandardErrorFile(QProcess::nullDevice());
    script.start(QStringLiteral(TALVERA_SOURCE_DIR "/scripts/firebird-server.sh"), {action});
    script.waitForFinished(120000);
    // A crashed or killed script yields -1 instead of an exit code, so the constructor treats it
    // as a failed start.
    return script.exitStatus() == QProcess::NormalExit ? script.exitCode() : -1;
}
} // namespace

// The script counts this process as a user of the server, so a test run that
// ends meanwhile leaves it running.
QString loopbackPassword()
{
    return QStringLiteral(TALVERA_TEST_SERVER_PASSWORD);
}

InstallationSettings loopbackInstallation(const QString& prefix, const QString& database)
{
    // Starts from the build's settings and overrides only the server, database, built-in directory
    // and password.
    InstallationSettings s = InstallationSettings::fromBuild();
    s.stateServer = QStringLiteral("127.0.0.1");
    s.stateDatabase = database;
    s.builtinDir = prefix;
    s.statePassword = loopbackPassword();
    return s;
}

LoopbackServer::LoopbackServer()
{
    if (serverScript(QStringLiteral("start")) != 0)
        throw std::runtime_error("the loopback Firebird server did not start");
    // Set only after a successful start. A constructor that throws never reaches the destructor,
    // so no stop is sent in that case.
    started_ = true;
}

LoopbackServer::~LoopbackServer()
{
    if (started_)
        serverScript(QStringLiteral("stop"));
}

double peakMemoryMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void resetPeakMemory()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    if (refs.open(QIODevice::WriteOnly))
        refs.write("5");
}

Scratch::Scratch()
{
    schema::DataDirectoryOptions options;
    options.demo = false;
    options.forcedWrites = false;
    schema::createDataDirectory(dir_.path(), options);
    // Start every measurement with the earlier runs' dirty pages on disk, so
    // one run does not pay for the writeback of another.
    ::sync();
}

QString Scratch::file(const QString& name) const
{
    // Joins the name onto the temporary directory's path with one slash.
    return dir_.path() + u'/' + name;
}

} // namespace talvera::bench
