// The place the program runs in fails, for real: the loopback server's
// process killed under its guard (which starts it again) between two actions
// and in the middle of an expansion, an import and a report; the server
// stopped altogether; the server cutting the connection of an idle form; a
// database on a file system that fills up; a database file made read-only.
// For each: what the operator reads, that nothing was left half-written, and
// that the same action works once the fault is gone, without a restart.
#include "core/datamodule.h"
#include "core/numbers.h"
#include "core/query.h"
#include "ranges/cmovim.h"
#include "ranges/rangerules.h"
#include "reports/engine/preview.h"
#include "reports/parame.h"
#include "reports/relato.h"
#include "tests/support/datadir.h"
#include "tests/support/qtprint.h"
#include "tests/writeoff/vorqfiles.h"
#include "widgets/formkit.h"
#include "widgets/guard.h"
#include "widgets/scriptedmessages.h"
#include "writeoff/vorqimport.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>

#include <sys/mount.h>
#include <unistd.h>

namespace talvera::test {
namespace {

using Kind = widgets::Messages::Kind;

// ------------------------------------------------------------ the server

QString run(const QString& program, const QStringList& arguments)
{
    // Merging the channels makes the returned text carry stderr as well. The output is trimmed, so
    // `pidof` printing "1234 5678" plus a newline comes back as "1234 5678". The wait is capped at
    // 30 s, and whatever was read by then is returned.
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, arguments);
    p.waitForFinished(30000);
    return QString::fromLocal8Bit(p.readAll()).trimmed();
}

// Bash's /dev/tcp redirection opens a TCP connection to port 3050 on loopback, the Firebird
// server's port. The shell exits with 0 only when the connection succeeds, and the wait is capped
// at 5 s.
bool serverAnswers()
{
    QProcess p;
    p.start(QStringLiteral("bash"), {QStringLiteral("-c"), QStringLiteral("exec 3<>/dev/tcp/127.0.0.1/3050")});
    return p.waitForFinished(5000) && p.exitCode() == 0;
}

// Kills the server's process; its guard starts a new one at once.
void killServer()
{
    // The process ids are recorded before the kill, so a restart shows as a different non-empty
    // `pidof` output.
    const QString before = run(QStringLiteral("pidof"), {QStringLiteral("firebird")});
    ASSERT_FALSE(before.isEmpty()) << "no server process";
    // SIGKILL gives the server no chance to shut down cleanly, much like a crash. The list is
    // known to be non-empty here. If the assertion above fails, it ends only this helper, and the
    // calling test goes on with the failure recorded.
    for (const QString& pid : before.split(u' '))
        ::kill(pid.toInt(), SIGKILL);
    // The loop makes up to 100 tries about 100 ms apart. A new pid alone is not enough, because
    // the new process may exist before it listens, so the port must answer too.
    for (int i = 0; i < 100; ++i) {
        const QString now = run(QStringLiteral("pidof"), {QStringLiteral("firebird")});
        if (!now.isEmpty() && now != before && serverAnswers())
            return;
        QThread::msleep(100);
    }
    // This is reached only when all 100 tries passed without a new, answering server.
    FAIL() << "the guard did not start the server again";
}

// Stops the server, guard and all, and starts it again as the tests do.
void haltServer()
{
    // The guard is signalled before the server so that it does not start a new server. Names with
    // no process give empty output, which SkipEmptyParts turns into no kill at all.
    for (const char* name : {"fbguard", "firebird"}) {
        const QString pids = run(QStringLiteral("pidof"), {QString::fromLatin1(name)});
        for (const QString& pid : pids.split(u' ', Qt::SkipEmptyParts))
            ::kill(pid.toInt(), SIGTERM);
    }
    // The loop waits up to about 10 s for the port to stop answering after SIGTERM.
    for (int i = 0; i < 100 && serverAnswers(); ++i)
        QThread::msleep(100);
    ASSERT_FALSE(serverAnswers()) << "the server did not stop";
}
// Starts the server through its script with the credentials the tests use, passed in the
// environment. It allows 60 s, then requires the port to answer, and prints the script's output if
// it does not.
void resumeServer()
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TALVERA_SERVER_PASSWORD"), QStringLiteral(TALVERA_TEST_SERVER_PASSWORD));
    env.insert(QStringLiteral("TALVERA_SERVER_APP_USER"), QStringLiteral(TALVERA_TEST_APP_USER));
    env.insert(QStringLiteral("TALVERA_SERVER_APP_PASSWORD"), QStringLiteral(TALVERA_TEST_APP_PASSWORD));
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(TALVERA_SERVER_SCRIPT), {QStringLiteral("start")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_TRUE(serverAnswers()) << p.readAll().toStdString();
}

// First line of the error for a connection lost during an action.
const QString kLost = QStringLiteral("A conexão com o servidor de banco de dados foi perdida; a operação não foi gravada.");
// Second line of that error, which the program adds when it reconnected and reread its lists
// within the same action. The tests expect `kLost + '\n' + kBack` as a single message.
const QString kBack = QStringLiteral("A conexão foi refeita e as listas foram lidas de novo; repita a operação.");

// Each test gets a fresh data directory, a scope that records the messages the operator would see,
// and a State-edition data module connected to the loopback server.
class ServerFaults : public ::testing::Test {
protected:
    DataDir dir;
    widgets::ScriptedMessagesScope messages;
    std::unique_ptr<DataModule> dm;

    void SetUp() override
    {
        // An ASSERT failing in SetUp keeps the test body from running.
        ASSERT_TRUE(serverAnswers()) << "the loopback server is not running";
        // The fixture's setup opens the vorqwin database, sets the settings' user to "1" and opens
        // quMun, so each test starts from an open, idle program.
        dm = std::make_unique<DataModule>(Edition::State, installationFor(dir), dir.configFile());
        dm->dbVorqwin.open();
        dm->settings.user = QStringLiteral("1");
        dm->dataset(QStringLiteral("quMun")).open();
    }
    // A test that stopped the server, or failed before restarting it, would leave later tests
    // without one. This restarts it.
    void TearDown() override
    {
        if (!serverAnswers())
            resumeServer();
    }

    // A statement on the main database, as its administrator.
    QString admin(const QString& sql)
    {
        // The statement runs on a separate administrator connection, so it is not subject to the
        // connections the form holds. Parameter checking is off so that PSQL variables such as
        // `:n` in an `execute block` are not taken for parameters. The result is the first column
        // of the first row, or an empty string when there is none.
        db::Database a;
        asAdministrator(a, dm->dbAih);
        db::Query q(a);
        q.setSql(sql);
        q.setParamCheck(false);
        QString value;
        q.execSql();
        if (q.isOpen() && !q.eof())
            value = q.value(0).toString();
        a.close();
        return value;
    }
    // Joining with '\n' makes two separate errors read like one two-line error. For that reason
    // the tests also check the count of errors.
    QString errorsText() const { return messages->texts(Kind::Error).join(u'\n'); }
    QString lastDetails() const
    {
        // The scan runs from the newest message, so this returns the details of the most recent
        // error, or an empty string when no error was shown.
        for (auto it = messages->shown().rbegin(); it != messages->shown().rend(); ++it)
            if (it->kind == Kind::Error)
                return it->details;
        return {};
    }
};

// The consultation between two searches: the server restarts, or cuts the
// connection while the form is idle. The next search says so once, the
// connection and the listing come back, and the search after it works.
TEST_F(ServerFaults, ASearchAfterTheServerRestartsOrCutsTheConnection)
{
    // The first search sets the baseline count in lbQuant that each later search must show again.
    ranges::TfmCmovim form(*dm);
    form.show();
    form.btPesq->click();
    ASSERT_EQ(errorsText(), QString());
    const QString total = form.lbQuant->text();
    db::Dataset& movim = dm->dataset(QStringLiteral("quMovim"));
    ASSERT_TRUE(movim.isOpen());

    // The first fault kills the process under its guard. The second deletes every other row of
    // mon$attachments, which makes Firebird end those attachments, the form's among them, while
    // the admin connection survives.
    const struct {
        const char* what;
        std::function<void()> fault;
    } faults[] = {
        {"the server killed under its guard", [] { killServer(); }},
        {"the connection cut by the server",
         [&] {
             admin(QStringLiteral("delete from mon$attachments where mon$attachment_id <> current_connection"));
         }},
    };
    // Messages are cleared on each pass, so the checks see only what this fault produced.
    for (const auto& f : faults) {
        SCOPED_TRACE(f.what);
        messages->clear();
        f.fault();
        form.btPesq->click();
        // Exactly one error: the lost-connection and reconnected lines must arrive as one message,
        // not as two.
        ASSERT_EQ(messages->texts(Kind::Error).size(), 1) << errorsText().toStdString();
        EXPECT_EQ(errorsText(), kLost + u'\n' + kBack);
        EXPECT_FALSE(lastDetails().isEmpty()) << "the engine's text goes under the details";
        // The same click that failed must already have reconnected and reopened the listing.
        EXPECT_TRUE(dm->dbAih.connected());
        EXPECT_TRUE(movim.isOpen()) << "the listing is read again";
        // The next click must succeed with the same count as before the fault, which shows the
        // listing matches the data.
        messages->clear();
        form.btPesq->click();
        EXPECT_EQ(errorsText(), QString());
        EXPECT_EQ(form.lbQuant->text(), total);
    }
}

// A server that does not come back: named, and the next action tries again.
TEST_F(ServerFaults, AServerStillDownIsNamedAndTheNextActionTriesAgain)
{
    ranges::TfmCmovim form(*dm);
    form.show();
    form.btPesq->click();
    // The guard is stopped as well, so nothing brings the server back until resumeServer runs.
    haltServer();
    form.btPesq->click();
    // Reconnecting fails here, so the refusal sentence replaces kBack as the second line.
    EXPECT_EQ(errorsText(),
              kLost + u'\n'
                  + QStringLiteral("O servidor de banco de dados 127.0.0.1 não está aceitando conexões: o Firebird não "
                                   "está em execução nele, ou está sendo reiniciado. Tente de novo em instantes; se "
                                   "continuar, avise o administrador do servidor. A próxima ação tentará conectar de "
                                   "novo; as listas voltam quando o servidor responder."));
    // Without kLost this time, because no connection was open to lose. The click still tries to
    // connect and names the refusal.
    messages->clear();
    form.btPesq->click();
    EXPECT_TRUE(errorsText().startsWith("O servidor de banco de dados 127.0.0.1 não está aceitando conexões"))
        << errorsText().toStdString();
    // The same data module and form recover once the server answers, with no restart of the
    // program.
    resumeServer();
    messages->clear();
    form.btPesq->click();
    EXPECT_EQ(errorsText(), QString());
    EXPECT_TRUE(dm->dataset(QStringLiteral("quMovim")).isOpen());
}

// Killed in the middle of a write: the whole write is undone by the server,
// the operator is told so, and the same write then goes through.
TEST_F(ServerFaults, AWriteTheServerLosesHalfWayLeavesNothingAndCanBeRepeated)
{
    // A forecast block of 300,000 numbers for a long expansion.
    const qint64 first = 271610100000;
    // Seeds a forecast block of 300,000 numbers, first through first + 299999, each end with its
    // check digit. The distribution below uses its first 200,000 numbers.
    admin(QStringLiteral("insert into TBANUAL (ANO, MUNORIG, INICIAL, DVINIC, FINAL, DVFINA) values "
                         "(2016, '2700300', %1, %2, %3, %4)")
              .arg(first)
              .arg(numbers::checkDigit(first))
              .arg(first + 299999)
              .arg(numbers::checkDigit(first + 299999)));
    // The distribution covers first through first + 199999, check digits included, which falls
    // inside the seeded block.
    const ranges::Distribution distribution{QStringLiteral("2700300"), 2016, 5, QStringLiteral("2700300"), first,
                                            numbers::checkDigit(first), first + 199999,
                                            numbers::checkDigit(first + 199999), QStringLiteral("E")};
    // Counts the movements in the distributed range. After one good expansion it is "200000".
    const auto movements = [&] {
        return admin(QStringLiteral("select count(*) from TBMOVIM where NUMERO between %1 and %2")
                         .arg(first)
                         .arg(first + 199999));
    };
    // A DOS month of the demo's distributed numbers.
    const QString files = dir.file(QStringLiteral("vorq dos"));
    QDir().mkpath(files);
    std::vector<F110> admissions;
    // Builds 37 admissions, numbers 271610000004 to 271610000040 of month "0316". An empty string
    // from openDosFiles means the files opened.
    for (qint64 n = 271610000004; n <= 271610000040; ++n)
        admissions.push_back({nAih(n), "0316", "2700300", "2700300", "PACIENTE", "12345678000199"});
    writeVorqFiles(files, admissions, {{"12345678000199", "HOSPITAL"}});
    writeoff::DosFiles opened;
    ASSERT_EQ(writeoff::openDosFiles(files, opened), QString());
    const writeoff::DosMonth month = writeoff::readDosMonth(opened, QStringLiteral("0316"));
    const auto writeOffs = [&] { return admin(QStringLiteral("select count(*) from TBBAIXA")); };

    // `run` performs the write, killing the server halfway when asked. `state` gives a text
    // snapshot that must match before and after a failed run.
    struct Write {
        const char* what;
        const char* operation;
        std::function<db::WriteResult(bool killHalfWay)> run;
        std::function<QString()> state;
    };
    const Write writes[] = {
        {"a distribution's expansion", "gravar a distribuição",
         [&](bool kill) {
             // The progress callback counts chunks and kills the server on the second, so one
             // chunk has already gone to the server within the transaction. Returning true lets
             // the work go on.
             int chunks = 0;
             return ranges::saveDistribution(*dm, distribution, [&](qint64, qint64) {
                 if (kill && ++chunks == 2)
                     killServer();
                 return true;
             });
         },
         [&] { return movements() + u'/' + admin(QStringLiteral("select count(*) from TBDISTR")); }},
        {"an import", "importar",
         [&](bool kill) {
             writeoff::ImportSummary summary;
             // The server is killed when the import reports the "Números" phase.
             return writeoff::importDos(*dm, month, 2016, 4, summary, [&](const QString& phase, qint64, qint64) {
                 if (kill && phase == QStringLiteral("Números"))
                     killServer();
                 return true;
             });
         },
         writeOffs},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(w.what);
        messages->clear();
        // Taken before the killed run, so the comparison at the end shows whether anything of it
        // survived.
        const QString before = w.state();
        const db::WriteResult lost = w.run(true);
        // The killed run must fail and be classed as a lost connection, not as some other database
        // error.
        ASSERT_FALSE(lost.ok);
        EXPECT_EQ(lost.kind, db::DatabaseError::Kind::ConnectionLost);
        // The report prefixes "Não foi possível <operation>:" on a line of its own, followed by
        // the two recovery lines.
        widgets::reportFailure(QString::fromLatin1(w.operation), lost);
        EXPECT_EQ(errorsText(), QStringLiteral("Não foi possível %1:\n").arg(QString::fromLatin1(w.operation)) + kLost
                                    + u'\n' + kBack);
        EXPECT_EQ(w.state(), before) << "nothing of it is left";
        // The same write, with no restart, must succeed and change the snapshot.
        const db::WriteResult again = w.run(false);
        EXPECT_TRUE(again.ok) << again.error.toStdString();
        EXPECT_NE(w.state(), before);
    }
    // Exactly 200,000 means the killed expansion left nothing that the successful one doubled.
    EXPECT_EQ(movements(), QStringLiteral("200000"));
}

// A report whose rows stop coming half-way: told, and printed when asked again.
TEST_F(ServerFaults, AReportTheServerLosesHalfWayIsToldAndPrintsWhenAskedAgain)
{
    // Previews are kept for inspection here rather than shown, so the test can count the
    // documents.
    reports::KeptPreviewsScope previews;
    reports::TfmRelato relato(*dm);
    reports::TfmParame form(*dm, relato);
    form.show();
    // Rows enough to come in several fetches.
    admin(QStringLiteral("execute block as declare n bigint = 271610200000; begin while (n < 271610205000) do begin "
                         "insert into TBMOVIM (MUNREF, ANOCOMP, MESCOMP, MUNORIG, TIPO, NUMERO, DV, USADA) values "
                         "('2700300', 2016, 7, '2700300', 'E', :n, 0, 'N'); n = n + 1; end end"));
    db::Dataset& rows = dm->dataset(QStringLiteral("quBaixaorianomes"));
    bool killed = false;
    // Kills the server once, at the first fetch whose last row is beyond 100. The flag keeps the
    // retry from being killed too.
    rows.onRowsFetched.push_back([&](int, int last) {
        if (!killed && last > 100) {
            killed = true;
            killServer();
        }
    });
    // Chooses the report through lbOpcao, as the form reads it, then starts it.
    form.lbOpcao->setText(QStringLiteral("6"));
    form.btPesq->click();
    ASSERT_TRUE(killed);
    // A report cut short must show no preview at all.
    EXPECT_TRUE(previews->documents.empty()) << "no half report is shown";
    EXPECT_EQ(errorsText(), kLost + u'\n' + kBack);
    messages->clear();
    // The retry on the same form must produce exactly one preview.
    form.btPesq->click();
    EXPECT_EQ(errorsText(), QString());
    EXPECT_EQ(previews->documents.size(), 1u);
}

} // namespace
} // namespace talvera::test

namespace talvera::test {
namespace {

// A municipal installation's files where a test can make the place fail:
// copies of a data directory in a directory of its own (a small file system
// mounted for the test, when asked for).
class EmbeddedFaults : public ::testing::Test {
protected:
    // The databases are copied from `source`. `place` is a temporary directory that can become the
    // mount point of a small tmpfs.
    DataDir source;
    QTemporaryDir place;
    // Set only after a successful mount, so TearDown unmounts only what prepare mounted.
    bool mounted = false;
    widgets::ScriptedMessagesScope messages;
    std::unique_ptr<DataModule> dm;

    // The trailing slash matters because this prefix is written to CONFIGBD.TXT and used as the
    // built-in directory.
    QString prefix() const { return place.path() + u'/'; }
    QString file(const char* name) const { return prefix() + QLatin1String(name); }

    // The data module is released first so its database files are closed before the filler goes
    // and the file system is detached. MNT_DETACH lets the unmount proceed even if something still
    // holds the mount.
    void TearDown() override
    {
        dm.reset();
        QFile::remove(file("ENCHIMENTO"));
        if (mounted)
            ::umount2(QFile::encodeName(place.path()).constData(), MNT_DETACH);
    }
    // The data directory's files, on a file system of `megabytes` when given.
    bool prepare(int megabytes = 0)
    {
        // For example, prepare(24) mounts with "size=24m". A failed mount, such as one run without
        // root, returns false.
        if (megabytes > 0) {
            const QByteArray options = "size=" + QByteArray::number(megabytes) + "m";
            if (::mount("tmpfs", QFile::encodeName(place.path()).constData(), "tmpfs", 0, options.constData()) != 0)
                return false;
            mounted = true;
        }
        for (const char* name : {"TALVERA.GDB", "TALVERA10.GDB", "PELDRO.GDB", "VORQ.GDB"})
            QFile::copy(source.file(QLatin1String(name)), file(name));
        // CONFIGBD.TXT holds a single line: the prefix of the copied databases.
        QFile config(file("CONFIGBD.TXT"));
        config.open(QIODevice::WriteOnly);
        config.write(QFile::encodeName(prefix()) + '\n');
        config.close();
        return true;
    }
    // Settings come from the source directory, but the built-in directory and the configuration
    // point at the copies, so the faults hit only the copies.
    void start()
    {
        InstallationSettings settings = installationFor(source);
        settings.builtinDir = prefix();
        dm = std::make_unique<DataModule>(Edition::Municipal, settings, file("CONFIGBD.TXT"));
    }
    QString errorsText() const { return messages->texts(Kind::Error).join(u'\n'); }
    // Like ServerFaults::admin: an administrator connection with parameter checking off, returning
    // the first value or an empty string.
    QString one(const QString& sql)
    {
        db::Database a;
        asAdministrator(a, dm->dbAih);
        db::Query q(a);
        q.setSql(sql);
        q.setParamCheck(false);
        q.execSql();
        const QString value = q.isOpen() && !q.eof() ? q.value(0).toString() : QString();
        a.close();
        return value;
    }
};

// A file system that fills up while the import writes: told with the file and
// what is left, nothing written, and the same import goes through once there
// is room again.
TEST_F(EmbeddedFaults, AFullDiskIsNamedAndTheSameImportWorksOnceThereIsRoom)
{
    // tmpfs can be mounted only by root, so the test is skipped otherwise.
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting a small file system needs root";
    ASSERT_TRUE(prepare(24)) << "could not mount a tmpfs";
    start();
    dm->dbVorqwin.open();
    // Numbers enough for the import to need new pages of the main database.
    one(QStringLiteral("execute block as declare n bigint = 271610300000; begin while (n < 271610320000) do begin "
                       "insert into TBMOVIM (MUNREF, ANOCOMP, MESCOMP, MUNORIG, TIPO, NUMERO, DV, USADA) values "
                       "('2700300', 2016, 3, '2700300', 'E', :n, 0, 'N'); n = n + 1; end end"));
    // The DOS files are written in the source directory, outside the small file system, so only
    // the database competes for its space.
    const QString files = source.file(QStringLiteral("vorq dos"));
    QDir().mkpath(files);
    std::vector<F110> admissions;
    for (qint64 n = 271610300000; n < 271610320000; ++n)
        admissions.push_back({nAih(n), "0316", "2700300", "2700300", "PACIENTE DA CONCEICAO", "12345678000199"});
    writeVorqFiles(files, admissions, {{"12345678000199", "HOSPITAL"}});
    writeoff::DosFiles opened;
    ASSERT_EQ(writeoff::openDosFiles(files, opened), QString());
    const writeoff::DosMonth month = writeoff::readDosMonth(opened, QStringLiteral("0316"));
    const QString before = one(QStringLiteral("select count(*) from TBBAIXA"));

    // The rest of the file system, taken.
    {
        // Writes 1 MiB blocks until a write falls short, which leaves the tmpfs full.
        QFile filler(file("ENCHIMENTO"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'x');
        while (filler.write(block) == block.size()) {
        }
        filler.close();
    }
    writeoff::ImportSummary summary;
    const db::WriteResult full = writeoff::importDos(*dm, month, 2016, 4, summary);
    ASSERT_FALSE(full.ok);
    widgets::reportFailure(QStringLiteral("importar"), full);
    // The message names the TALVERA.GDB copy and the space left. That amount follows "(restam "
    // and is not checked exactly.
    EXPECT_TRUE(errorsText().startsWith(QStringLiteral("Não foi possível importar:\nNão há espaço livre no disco do "
                                                       "arquivo %1 (restam ")
                                            .arg(file("TALVERA.GDB"))))
        << errorsText().toStdString();
    EXPECT_TRUE(errorsText().endsWith(QStringLiteral("; nada foi gravado. Libere espaço nesse disco e repita a "
                                                     "operação.")))
        << errorsText().toStdString();
    // The operating system's text for ENOSPC goes under the details, not in the sentence.
    EXPECT_TRUE(messages->shown().back().details.contains("No space left on device"));
    // An unchanged count shows the failed import was undone completely.
    EXPECT_EQ(one(QStringLiteral("select count(*) from TBBAIXA")), before);

    // With the space freed, the same data module and month must import all 20,000 admissions, one
    // write-off each.
    QFile::remove(file("ENCHIMENTO"));
    const db::WriteResult again = writeoff::importDos(*dm, month, 2016, 4, summary);
    EXPECT_TRUE(again.ok) << again.error.toStdString();
    EXPECT_EQ(one(QStringLiteral("select count(*) from TBBAIXA")).toLongLong(), before.toLongLong() + 20000);
}

// A database file made read-only: named, with what to do; writable again,
// the same action works without a restart.
TEST_F(EmbeddedFaults, AReadOnlyFileIsNamedAndWorksOnceWritableAgain)
{
    // `chattr +i` needs root, and it makes the file unwritable even for root.
    if (geteuid() != 0)
        GTEST_SKIP() << "a file even root cannot write needs root (chattr +i)";
    ASSERT_TRUE(prepare());
    // Returns true only when chattr exits with 0.
    const auto chattr = [&](const char* flag) {
        return QProcess::execute(QStringLiteral("chattr"), {QString::fromLatin1(flag), file("TALVERA.GDB")}) == 0;
    };
    // Some file systems refuse the immutable flag, and the test cannot run on those.
    if (!chattr("+i"))
        GTEST_SKIP() << "the file system of " << place.path().toStdString() << " has no immutable files";
    // The data module starts after the file is made immutable, so its first open meets the
    // read-only file.
    start();
    const auto openMunicipalities = [&] {
        // Errors raised inside `guarded` come out as messages, which the checks below read.
        widgets::guarded([&] { dm->dataset(QStringLiteral("quMun")).open(); });
    };
    openMunicipalities();
    EXPECT_EQ(errorsText(),
              QStringLiteral("O banco de dados %1 não pode ser aberto para gravação: o arquivo, ou o disco em que ele "
                             "está, aceita só leitura. Peça ao administrador que devolva a permissão de gravação e "
                             "repita a operação.")
                  .arg(file("TALVERA.GDB")));
    EXPECT_FALSE(messages->shown().back().details.isEmpty());
    // With the flag removed, the same data module must open quMun on the next try.
    ASSERT_TRUE(chattr("-i"));
    messages->clear();
    openMunicipalities();
    EXPECT_EQ(errorsText(), QString());
    EXPECT_TRUE(dm->dataset(QStringLiteral("quMun")).isOpen());
}

} // namespace
} // namespace talvera::test

namespace talvera::test {
namespace {

// A connection the place refuses: the sentence says what happened and what to
// do, the engine's text only under the details.
TEST(ConnectionRefusals, EachSaysWhatHappenedAndWhatToDo)
{
    // Each case builds its own data module from fresh settings, and `setting` alters those
    // settings before the module is built.
    widgets::ScriptedMessagesScope messages;
    DataDir dir;
    struct Case {
        const char* what;
        Edition edition;
        std::function<void(InstallationSettings&)> setting;
        QString message;
    };
    const Case cases[] = {
        {"a wrong password", Edition::State, [](InstallationSettings& s) { s.statePassword = QStringLiteral("errada"); },
         QStringLiteral("O servidor de banco de dados 127.0.0.1 recusou o usuário %1 e a senha com que o programa se "
                        "conecta. Confira usuario e senha na seção [servidor] do arquivo de configurações.")
             .arg(QStringLiteral(TALVERA_TEST_APP_USER))},
        {"an unknown host", Edition::State,
         [](InstallationSettings& s) { s.stateServer = QStringLiteral("servidor-inexistente.invalid"); },
         QStringLiteral("O servidor de banco de dados servidor-inexistente.invalid não foi encontrado na rede (o nome "
                        "não é conhecido). Confira endereco na seção [servidor] do arquivo de configurações.")},
        {"a port where no server listens", Edition::State,
         [](InstallationSettings& s) { s.stateServer = QStringLiteral("127.0.0.1/1"); },
         QStringLiteral("O servidor de banco de dados 127.0.0.1/1 não está aceitando conexões: o Firebird não está em "
                        "execução nele, ou está sendo reiniciado. Tente de novo em instantes; se continuar, avise o "
                        "administrador do servidor.")},
        {"a database file removed", Edition::Municipal,
         [&](InstallationSettings&) { QFile::remove(dir.file(QStringLiteral("TALVERA.GDB"))); },
         QStringLiteral("O banco de dados %1 não existe: o arquivo foi removido ou movido, ou o caminho que o indica "
                        "está errado.")
             .arg(dir.file(QStringLiteral("TALVERA.GDB")))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages->clear();
        InstallationSettings settings = installationFor(dir);
        c.setting(settings);
        DataModule dm(c.edition, settings, dir.configFile());
        // The open runs inside `guarded`, so the refusal becomes one error message instead of an
        // exception.
        widgets::guarded([&] { dm.dbAih.open(); });
        ASSERT_EQ(messages->texts(Kind::Error).size(), 1);
        // The sentence must match exactly, while the engine's own text must be present only under
        // the details.
        EXPECT_EQ(messages->texts(Kind::Error).first(), c.message);
        EXPECT_FALSE(messages->shown().back().details.isEmpty()) << "the engine's text under the details";
    }
}

} // namespace
} // namespace talvera::test
