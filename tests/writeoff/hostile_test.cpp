// Files from outside run nothing and files of the wrong kind are refused: a
// Vorq database sent in by a municipality whose code would run against the
// installation's databases, a directory entry that would hang the import, a
// link or a configuration file others may change, a run that would write
// without bound. Each row checks the refusal (or that the source was merely
// read) and that nothing changed.
#include "core/datamodule.h"
#include "core/numbers.h"
#include "core/query.h"
#include "importfixture.h"
#include "ranges/etiq.h"
#include "schema/schema.h"
#include "writeoff/dbase.h"
#include "writeoff/vorqimport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <functional>

#ifndef _WIN32
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace talvera::test {
namespace {

using writeoff::connectVorqDatabase;

// A Vorq database of the plain shape, its text made by `hostile` after the
// tables: a trigger, a view, a computed column. PEGADA is where its code
// leaves a mark when it runs.
QString sourceWith(const DataDir& d, const QString& mainFile, const QStringList& hostile, bool plainLaudo = true)
{
    // The counter gives each call its own file name, so several sources made in one test run never
    // collide.
    static int made = 0;
    const QString path = d.file(QStringLiteral("VORQ ENVIADO %1.GDB").arg(++made));
    db::Database::create(path, QStringLiteral("plomvadre"));
    db::Database source;
    source.setDatabaseName(path);
    db::Query q(source);
    q.setParamCheck(false);
    // Each statement is committed on its own, so a table or procedure exists before later
    // statements use it.
    const auto run = [&](const QString& sql) {
        q.setSql(sql);
        q.setParamCheck(false);
        q.execSql();
        source.transaction().commit();
    };
    run(QStringLiteral("create table TABMUN (CODMUN char(7), NOME varchar(37))"));
    run(QStringLiteral("create table PEGADA (X integer)"));
    // A caller passes plainLaudo = false to define LAUDO itself, for example as a view.
    if (plainLaudo)
        run(QStringLiteral("create table LAUDO (FOLHA smallint, SEQUENCIA smallint, MESCOMP smallint, ANOCOMP smallint, "
                           "CNES char(7), NUMAIH double precision, DVAIH double precision, MESLIBE smallint, "
                           "ANOLIBE smallint, PACIENTE varchar(60), MUNORIG char(7), MUNINTERN char(7))"));
    run(QStringLiteral("insert into TABMUN values ('2700300', 'Arapiraca')"));
    // MAIN is replaced with the installation's main database path, so the source's code would act
    // on that file if it ever ran.
    for (QString sql : hostile)
        run(sql.replace(QStringLiteral("MAIN"), mainFile));
    // The source is closed before it is handed to the code under test.
    source.close();
    return path;
}

// What the source's own code left behind, read without running any of it.
QString marks(const QString& path)
{
    return readOutside(path, QStringLiteral("select count(*) from PEGADA"));
}

#ifndef _WIN32
// A server that takes the connection and never says a word.
class SilentServer {
public:
    // Binding to port 0 lets the system pick a free loopback port, which getsockname then reads
    // back. If any of the three calls fails, port_ stays 0. The server never accepts, so a
    // client's connection is queued but never answered.
    SilentServer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(fd_, 8) == 0
            && ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0)
            port_ = ntohs(address.sin_port);
    }
    ~SilentServer() { ::close(fd_); }
    // Builds a host/port:path connection string that points at this server.
    QString database() const { return QStringLiteral("127.0.0.1/%1:/vorq/VORQ.GDB").arg(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};
#endif

class HostileSources : public WriteOffTest {};

// Each case's attempt is timed and its refusal text matched. Afterwards, the source must show no
// mark left by its own code and the installation's tables must be unchanged.
TEST_P(HostileSources, RunNothingAndAreRefusedNamingWhatIsWrong)
{
    struct Case {
        const char* what;
        std::function<QString()> attempt; // the refusal's text; empty when the source was merely read
        std::function<QString()> refusal; // what the refusal must hold; empty: none
        std::function<QString()> left;    // what the source's code left ("0": nothing)
        int seconds = 5;                  // it is over within this
    };
    // The main database's path, spliced into the hostile SQL in place of MAIN.
    const QString main = dm->dbAih.databaseName();
    QString source;
    // Returns an empty string when the source was accepted and read, or the DatabaseError's
    // message otherwise. An empty keepWaiting callback lets the wait run for the full number of
    // seconds.
    const auto connect = [&](const QString& path, int seconds = writeoff::kSourceAnswerSeconds,
                             std::function<bool()> keepWaiting = {}) {
        try {
            bool hasMunicipality = false;
            connectVorqDatabase(*dm, path, hasMunicipality, keepWaiting, seconds);
            return QString();
        } catch (const db::DatabaseError& e) {
            return e.message();
        }
    };
    // Used where the source has no PEGADA table to read, or is not a database at all.
    const auto none = [] { return QStringLiteral("0"); };
    const auto sourceMarks = [&] { return marks(source); };
#ifndef _WIN32
    SilentServer silent;
    const QString dos = dir.file(QStringLiteral("vorq dos"));
    QDir().mkpath(dos);
#endif
    const Case cases[] = {
        {"an ON CONNECT trigger that empties TBBAIXA elsewhere",
         [&] {
             source = sourceWith(dir, main,
                                 {QStringLiteral("create trigger ENTRADA on connect as begin "
                                                 "insert into PEGADA values (1); "
                                                 "execute statement 'delete from TBBAIXA' on external 'MAIN' "
                                                 "as user 'SYSDBA' password 'plomvadre'; end")});
             return connect(source);
         },
         [] { return QString(); }, sourceMarks},
        {"an ON CONNECT trigger that never ends",
         [&] {
             source = sourceWith(dir, main,
                                 {QStringLiteral("create trigger GIRA on connect as declare i integer = 0; "
                                                 "begin while (1 = 1) do i = i + 1; end")});
             // The loop never ends, so the connection must give up within the case's 5 seconds.
             return connect(source, 5);
         },
         [] { return QString(); }, none},
        {"LAUDO a view over a procedure that writes",
         [&] {
             source = sourceWith(dir, main,
                                 {QStringLiteral("create procedure RASTRO returns (FOLHA smallint) as begin "
                                                 "insert into PEGADA values (1); FOLHA = 1; suspend; end"),
                                  QStringLiteral("create view LAUDO (FOLHA) as select FOLHA from RASTRO")},
                                 false);
             return connect(source);
         },
         [&] { return QStringLiteral("O banco de dados \"%1\" não pode ser usado: LAUDO é uma visão (view), e não uma "
                                     "tabela").arg(source); },
         sourceMarks},
        {"a computed column in LAUDO",
         [&] {
             source = sourceWith(dir, main,
                                 {QStringLiteral("create procedure RASTRO returns (N integer) as begin "
                                                 "insert into PEGADA values (1); N = 1; suspend; end"),
                                  QStringLiteral("alter table LAUDO add ESPIAO computed by ((select N from RASTRO))")});
             return connect(source);
         },
         [&] { return QStringLiteral("O banco de dados \"%1\" não pode ser usado: LAUDO tem colunas calculadas "
                                     "(COMPUTED BY)").arg(source); },
         sourceMarks},
#ifndef _WIN32
        // Sockets, FIFOs, links and permission bits as POSIX has them.
        {"a source that takes the connection and never answers",
         [&] { return connect(silent.database(), 2); },
         [&] { return QStringLiteral("O banco de dados \"%1\" não respondeu em 2 segundos; a conexão foi "
                                     "abandonada.").arg(silent.database()); },
         none},
        {"the wait for it stopped (a logout)",
         [&] {
             // keepWaiting turns false after 300 ms, so the 60-second wait is cut short and
             // reported as interrupted, well within the case's limit.
             QElapsedTimer clock;
             clock.start();
             return connect(silent.database(), 60, [&] { return clock.elapsed() < 300; });
         },
         [&] { return QStringLiteral("A conexão com o banco de dados \"%1\" foi interrompida.").arg(silent.database()); },
         none},
        {"a FIFO for the Windows import's source",
         [&] {
             const QString fifo = dir.file(QStringLiteral("VORQ.FIFO"));
             ::mkfifo(QFile::encodeName(fifo).constData(), 0600);
             return connect(fifo);
         },
         [&] { return QStringLiteral("\"%1\" não é um arquivo comum de banco de dados").arg(dir.file("VORQ.FIFO")); },
         none},
        {"a FIFO named f110.dbf in the DOS directory",
         [&] {
             ::mkfifo(QFile::encodeName(dos + QStringLiteral("/f110.dbf")).constData(), 0600);
             writeoff::DosFiles files;
             try {
                 return writeoff::openDosFiles(dos, files);
             } catch (const db::DatabaseError& e) {
                 return e.message();
             }
         },
         [] { return QStringLiteral("O arquivo F110.DBF não é uma tabela dBASE legível: não é um arquivo comum"); },
         none},
        {"TALVERA.GDB a link to another file",
         [&] {
             const QString target = dir.file(QStringLiteral("alvo"));
             const QString fresh = dir.file(QStringLiteral("nova"));
             QDir().mkpath(fresh);
             // The link points at a file that does not exist yet. The refusal must name the link
             // and must not create the target.
             QFile::link(target, fresh + QStringLiteral("/TALVERA.GDB"));
             try {
                 schema::createDataDirectory(fresh);
                 return QString();
             } catch (const db::DatabaseError& e) {
                 // If the target came to exist, the note is appended, so it shows in the failure
                 // output.
                 return e.message() + (QFile::exists(target) ? QStringLiteral(" (alvo criado)") : QString());
             }
         },
         [&] { return dir.file(QStringLiteral("nova/TALVERA.GDB"))
                      + QStringLiteral(" é um link simbólico; o talvera-makedata não grava através de links"); },
         none},
        {"a CONFIGBD.TXT others may change",
         [&] {
             // Owner read and write plus others read and write make mode 606. A fresh DataModule
             // on this configuration refuses to open dbVorqwin.
             QFile(dir.configFile()).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                    | QFileDevice::ReadOther | QFileDevice::WriteOther);
             DataModule other(GetParam(), installationFor(dir), dir.configFile());
             try {
                 other.dbVorqwin.open();
                 return QString();
             } catch (const db::DatabaseError& e) {
                 return e.message();
             }
         },
         [&] { return QStringLiteral("O arquivo de configuração %1 não pode ser usado: outros usuários além do dono "
                                     "podem alterá-lo (permissões 606).").arg(dir.configFile()); },
         none},
#endif
        {"a label run of a state's whole year of APAC",
         [&] {
             // From 270620000000 through 279929999999 there are 279929999999 − 270620000000 + 1 =
             // 9,310,000,000 numbers, far above the limit of 100,000 in the message.
             const qint64 first = 270620000000;
             const qint64 last = 279929999999;
             return ranges::checkLabelRange({2, QStringLiteral("2700300"), first, numbers::checkDigit(first), last,
                                             numbers::checkDigit(last)});
         },
         [] { return QStringLiteral("A faixa tem 9.310.000.000 números; uma impressão de etiquetas tem no máximo "
                                    "100.000. Divida a faixa."); },
         none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList before = writtenTables();
        QElapsedTimer clock;
        clock.start();
        const QString refusal = c.attempt();
        // Each attempt may run up to its seconds plus 1.5 s of slack.
        EXPECT_LT(clock.elapsed(), c.seconds * 1000 + 1500) << "it took too long";
        const QString expected = c.refusal();
        // An empty expectation means the source had to be accepted, so any refusal text fails the
        // case.
        if (expected.isEmpty())
            EXPECT_EQ(refusal, QString());
        else
            EXPECT_TRUE(refusal.contains(expected)) << refusal.toStdString() << "\n" << expected.toStdString();
        EXPECT_EQ(c.left(), "0");
        EXPECT_EQ(writtenTables(), before) << "the installation's data changed";
        // The path is cleared so no later case reads a previous case's source.
        source.clear();
    }
}

// Only the municipal edition is run for these cases.
INSTANTIATE_TEST_SUITE_P(WriteOff, HostileSources, ::testing::Values(Edition::Municipal), editionName);

} // namespace
} // namespace talvera::test
