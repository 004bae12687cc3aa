// talvera-makedata --check and --restore on an installation's databases,
// through the real command as an installer runs it.
#include "core/query.h"
#include "tests/support/datadir.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace talvera::test {
namespace {

// The exit code stays -1 until a finished process sets it.
struct CommandRun {
    int exitCode = -1;
    QString output; // standard output and error together
};

// Runs the real command with the given arguments and waits up to 120 seconds. Output merges both
// channels, and with '\r' removed, tests can split on '\n' and compare whole lines.
CommandRun makedata(const QStringList& arguments)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(TALVERA_MAKEDATA_EXE), arguments);
    EXPECT_TRUE(p.waitForFinished(120000)) << "talvera-makedata did not end";
    // (Windows' console text ends its lines with \r\n.)
    return {p.exitCode(), QString::fromUtf8(p.readAll()).remove(u'\r')};
}

// Each statement on a connection of its own, so DDL is committed before the next.
void execOn(const QString& file, const QString& sql)
{
    // Parameter checking is off, so trigger bodies and DDL run exactly as written. The close at
    // the end ends this connection before the next statement opens its own.
    db::Database database;
    database.setDatabaseName(file);
    db::Query q(database);
    q.setSql(sql);
    q.setParamCheck(false);
    q.execSql();
    database.close();
}

// Returns the first column of the first row, trimmed of padding. With no row it returns "<nenhuma
// linha>", so a missing row is never mistaken for an empty value.
QString readOne(const QString& file, const QString& sql)
{
    db::Database database;
    database.setDatabaseName(file);
    db::Query q(database);
    q.setSql(sql);
    q.open();
    const QString value = q.eof() ? QStringLiteral("<nenhuma linha>") : q.value(0).toString().trimmed();
    database.close();
    return value;
}

QString indexCount(const QString& file, const QString& index)
{
    // Counts the system-table rows with that index name: "1" when the index exists, "0" when it
    // does not.
    return readOne(file, QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_NAME = '%1'").arg(index));
}

// Backs up with gbak -b as SYSDBA. A failed ASSERT here marks the test failed but only returns
// from this helper; the caller then goes on.
void gbakBackup(const QString& database, const QString& backup)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                                     database, backup});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
}

TEST(CheckCommand, FreshInstallationHasNoDifference)
{
    DataDir dir;
    // --check with the installation prefix reports on the installation's databases. A fresh
    // installation must give the no-difference line, no "nota:" line, and "sem diferenças" exactly
    // four times.
    const CommandRun run = makedata({QStringLiteral("--check"), dir.prefix()});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("Nenhuma diferença encontrada."))) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("nota:"))) << run.output.toStdString();
    EXPECT_EQ(run.output.count(QStringLiteral("sem diferenças")), 4) << run.output.toStdString();
}

// One change to one file of a fresh installation, and what the check says of it.
struct CheckCase {
    const char* name;
    const char* file;
    // Run in order, each on its own connection through execOn, so a drop is committed before the
    // add that follows it.
    QStringList statements;
    // 1 when the program cannot work with the change. 0 when the change is accepted, or only gives
    // a note.
    int exitCode;
    const char* expected; // a line of the report
};

TEST(CheckCommand, ReportsEachDifferenceAndChangesNothing)
{
    // A wider NOM_HSP gives exit 0 and no report. A missing speed index gives a "nota:" line with
    // exit 0. A missing column, table or foreign key, a narrower column or CHAR in place of
    // VARCHAR gives exit 1.
    const CheckCase cases[] = {
        {"dropped column", "VORQ.GDB", {QStringLiteral("alter table LAUDO drop OBSERV")}, 1,
         "  tabela LAUDO, coluna OBSERV: a coluna não existe (o programa espera VARCHAR(50))"},
        {"narrower column", "TALVERA.GDB",
         {QStringLiteral("alter table TBBAIXA drop NOMEPAC"), QStringLiteral("alter table TBBAIXA add NOMEPAC varchar(20)")},
         1, "  tabela TBBAIXA, coluna NOMEPAC: o tipo é VARCHAR(20), o programa espera VARCHAR(40)"},
        {"fixed-width text", "PELDRO.GDB",
         {QStringLiteral("alter table TABMUN drop NOME"), QStringLiteral("alter table TABMUN add NOME char(37)")}, 1,
         "  tabela TABMUN, coluna NOME: o tipo é CHAR(37), o programa espera VARCHAR(37)"},
        {"dropped table", "TALVERA10.GDB", {QStringLiteral("drop table TBETIQ")}, 1,
         "  tabela TBETIQ: a tabela não existe"},
        {"dropped key", "TALVERA.GDB", {QStringLiteral("alter table TBMOVIM drop constraint FK_MOVIM2")}, 1,
         "  tabela TBMOVIM, coluna MUNORIG: falta a chave estrangeira FK_MOVIM2 (MUNORIG) para a tabela MUN"},
        {"wider column", "TALVERA.GDB", {QStringLiteral("alter table TBHOSP alter NOM_HSP type varchar(80)")}, 0,
         nullptr},
        {"dropped speed index", "TALVERA.GDB", {QStringLiteral("drop index IX_MOVIM_COMP_ORIG")}, 0,
         "  nota: tabela TBMOVIM: falta o índice de velocidade IX_MOVIM_COMP_ORIG (ANOCOMP, MESCOMP, MUNORIG, NUMERO)"},
        {"dropped write-off month index", "TALVERA10.GDB", {QStringLiteral("drop index IX_BAIXA_PROC")}, 0,
         "  nota: tabela TBBAIXA: falta o índice de velocidade IX_BAIXA_PROC (ANOPROC, MESPROC)"},
    };
    for (const CheckCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new installation, so one case's change never shows up in another case's
        // report.
        DataDir dir(DataDir::Content::Empty);
        for (const QString& sql : c.statements)
            execOn(dir.file(QLatin1String(c.file)), sql);
        // Counts the index rows and column rows of the system tables as "indexes/columns".
        // Comparing the result before and after the check shows that --check changed no metadata.
        const QString metadata = QStringLiteral("select (select count(*) from RDB$INDICES) || '/' || "
                                                "(select count(*) from RDB$RELATION_FIELDS) from RDB$DATABASE");
        const QString before = readOne(dir.file(QLatin1String(c.file)), metadata);
        const CommandRun run = makedata({QStringLiteral("--check"), dir.prefix()});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output.toStdString();
        if (c.expected)
            EXPECT_TRUE(run.output.split(u'\n').contains(QString::fromUtf8(c.expected))) << run.output.toStdString();
        else
            EXPECT_TRUE(run.output.contains(QStringLiteral("Nenhuma diferença encontrada."))) << run.output.toStdString();
        // Only read: no index or column was added.
        EXPECT_EQ(readOne(dir.file(QLatin1String(c.file)), metadata), before);
    }
}

TEST(CheckCommand, MissingDatabaseOrConfiguration)
{
    DataDir dir(DataDir::Content::Empty);
    // With PELDRO.GDB removed, the check exits 1 and names the file with its full path in
    // parentheses.
    ASSERT_TRUE(QFile::remove(dir.file(QStringLiteral("PELDRO.GDB"))));
    CommandRun run = makedata({QStringLiteral("--check"), dir.prefix()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains(QStringLiteral("PELDRO.GDB (%1): não foi possível ler o banco de dados: "
                                                   "o arquivo não existe")
                                        .arg(dir.file(QStringLiteral("PELDRO.GDB")))))
        << run.output.toStdString();

    QTemporaryDir empty;
    // An empty directory has no configuration file, so the check stops with exit 1 before reading
    // any database.
    run = makedata({QStringLiteral("--check"), empty.path()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains(QStringLiteral("Arquivo de configuração não encontrado"))) << run.output.toStdString();
}

// dir holds an installation. out is a temporary directory that receives the backups and the
// restored files, and it is removed along with the fixture.
class RestoreCommand : public ::testing::Test {
protected:
    DataDir dir;
    QTemporaryDir out;
    QString target(const char* name) const { return out.filePath(QLatin1String(name)); }
    QString backupOf(const QString& file)
    {
        // The backup is named after the file's complete base name, so TALVERA.GDB becomes
        // TALVERA.FBK in out.
        const QString backup = out.filePath(QFileInfo(file).completeBaseName() + QStringLiteral(".FBK"));
        gbakBackup(file, backup);
        return backup;
    }
};

TEST_F(RestoreCommand, MainDatabaseGetsItsSpeedIndexesAndIsChecked)
{
    const QString main = dir.file(QStringLiteral("TALVERA.GDB"));
    // The index is dropped before the backup, so the restore must create it. The row count taken
    // here is compared with the restored copy.
    execOn(main, QStringLiteral("drop index IX_MOVIM_COMP_ORIG"));
    const QString rows = readOne(main, QStringLiteral("select count(*) from TBMOVIM"));
    const QString backup = backupOf(main);

    const CommandRun run = makedata({QStringLiteral("--restore"), backup, target("TALVERA.GDB")});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("Índice de velocidade criado: IX_MOVIM_COMP_ORIG")))
        << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("Nenhuma diferença encontrada."))) << run.output.toStdString();
    EXPECT_EQ(readOne(target("TALVERA.GDB"), QStringLiteral("select count(*) from TBMOVIM")), rows);
    EXPECT_EQ(indexCount(target("TALVERA.GDB"), QStringLiteral("IX_MOVIM_COMP_ORIG")), QStringLiteral("1"));
    // After a successful restore, no file ending in .restaurando is left beside the target.
    EXPECT_FALSE(QFileInfo::exists(target("TALVERA.GDB.restaurando")));
}

// A backup sent in from outside whose database runs code of its own on
// connect: the restore, the check that follows it and --check run none of it.
TEST_F(RestoreCommand, ADatabaseFromOutsideRunsNothingWhenRestoredOrChecked)
{
    const QString vorq = dir.file(QStringLiteral("VORQ.GDB"));
    execOn(vorq, QStringLiteral("create table PEGADA (X integer)"));
    // Each connection that runs this trigger adds a row to PEGADA, so PEGADA's row count shows
    // whether any connection ran it.
    execOn(vorq, QStringLiteral("create trigger ENTRADA on connect as begin insert into PEGADA values (1); end"));
    const QString backup = out.filePath(QStringLiteral("VORQ.FBK"));
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        // -nodbtriggers keeps gbak's own connection from firing the trigger while it takes the
        // backup, so the backup holds no row in PEGADA.
        p.start(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-nodbtriggers"), QStringLiteral("-user"),
                                         QStringLiteral("SYSDBA"), vorq, backup});
        ASSERT_TRUE(p.waitForFinished(60000));
        ASSERT_EQ(p.exitCode(), 0) << p.readAll().toStdString();
    }
    const CommandRun run = makedata({QStringLiteral("--restore"), backup, target("VORQ.GDB")});
    EXPECT_TRUE(run.output.contains(QStringLiteral("Cópia de segurança restaurada"))) << run.output.toStdString();
    // The marks, read without running the trigger.
    const auto marks = [](const QString& file) { return readOutside(file, QStringLiteral("select count(*) from PEGADA")); };
    // A count of zero in the restored copy means neither the restore nor the check after it ran
    // the trigger.
    EXPECT_EQ(marks(target("VORQ.GDB")), QStringLiteral("0"));
    makedata({QStringLiteral("--check"), dir.prefix()});
    // --check over the whole installation also leaves the count at zero in the source VORQ.GDB.
    EXPECT_EQ(marks(vorq), QStringLiteral("0"));
}

TEST_F(RestoreCommand, VorqDatabaseKeepsItsOwnSchemaAndReportsDifferences)
{
    const QString vorq = dir.file(QStringLiteral("VORQ.GDB"));
    // After the index and the column are dropped, the restore exits 1 and reports the column. It
    // only notes the missing index and does not create it, unlike the main database in the earlier
    // test.
    execOn(vorq, QStringLiteral("drop index IX_LAUDO_COMP"));
    execOn(vorq, QStringLiteral("alter table LAUDO drop MUNINTERN"));
    const CommandRun run = makedata({QStringLiteral("--restore"), backupOf(vorq), target("VORQ.GDB")});
    EXPECT_EQ(run.exitCode, 1) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("tabela LAUDO, coluna MUNINTERN: a coluna não existe")))
        << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("nota: tabela LAUDO: falta o índice de velocidade IX_LAUDO_COMP")))
        << run.output.toStdString();
    // The restored file is complete and kept; Vorq's schema is left as Vorq made it.
    EXPECT_EQ(readOne(target("VORQ.GDB"), QStringLiteral("select count(*) from LAUDO")), QStringLiteral("2"));
    EXPECT_EQ(indexCount(target("VORQ.GDB"), QStringLiteral("IX_LAUDO_COMP")), QStringLiteral("0"));
}

TEST_F(RestoreCommand, ReplacesAnExistingFileOnlyWithForceAndOnlyWhenComplete)
{
    const QString backup = backupOf(dir.file(QStringLiteral("PELDRO.GDB")));
    // Another database sits at the target, so its TBMOVIM count shows whether the file was
    // replaced.
    QFile::copy(dir.file(QStringLiteral("TALVERA10.GDB")), target("PELDRO.GDB"));
    const QString before = readOne(target("PELDRO.GDB"), QStringLiteral("select count(*) from TBMOVIM"));

    // Without --force, an existing target is refused and left unchanged.
    CommandRun run = makedata({QStringLiteral("--restore"), backup, target("PELDRO.GDB")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains(QStringLiteral("já existe; use --force para substituí-lo")))
        << run.output.toStdString();
    EXPECT_EQ(readOne(target("PELDRO.GDB"), QStringLiteral("select count(*) from TBMOVIM")), before);

    // A broken backup leaves the existing file as it was and nothing beside it.
    QFile broken(out.filePath(QStringLiteral("QUEBRADO.FBK")));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // Plain text that is not a gbak backup, so restoring it must fail.
    broken.write("isto não é uma cópia do gbak");
    broken.close();
    run = makedata({QStringLiteral("--restore"), broken.fileName(), target("PELDRO.GDB"), QStringLiteral("--force")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains(QStringLiteral("Não foi possível restaurar a cópia de segurança")))
        << run.output.toStdString();
    EXPECT_EQ(readOne(target("PELDRO.GDB"), QStringLiteral("select count(*) from TBMOVIM")), before);
    EXPECT_FALSE(QFileInfo::exists(target("PELDRO.GDB.restaurando")));
    // Restoring to a new name fails as well, and leaves neither the target nor a .restaurando
    // file.
    run = makedata({QStringLiteral("--restore"), broken.fileName(), target("NOVO.GDB")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(target("NOVO.GDB")));
    EXPECT_FALSE(QFileInfo::exists(target("NOVO.GDB.restaurando")));

    // With --force and a good backup the file is replaced, and the TABMUN value read from it comes
    // from the PELDRO backup.
    run = makedata({QStringLiteral("--restore"), backup, target("PELDRO.GDB"), QStringLiteral("--force")});
    EXPECT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_EQ(readOne(target("PELDRO.GDB"), QStringLiteral("select CODMUN from TABMUN")), QStringLiteral("2700300"));
}

TEST_F(RestoreCommand, RefusesToReplaceADatabaseInUse)
{
    const QString backup = backupOf(dir.file(QStringLiteral("PELDRO.GDB")));
    // This process has the file open, as a running copy of the program would.
    db::Database inUse;
    inUse.setDatabaseName(dir.file(QStringLiteral("TALVERA.GDB")));
    // The connection stays open during the restore, so the command must refuse even with --force.
    inUse.open();
    const CommandRun run =
        makedata({QStringLiteral("--restore"), backup, dir.file(QStringLiteral("TALVERA.GDB")), QStringLiteral("--force")});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.output.contains(QStringLiteral("está em uso"))) << run.output.toStdString();
    inUse.close();
    // After the connection closes, the file still holds rows, so the refused restore did not
    // replace it.
    EXPECT_NE(readOne(dir.file(QStringLiteral("TALVERA.GDB")), QStringLiteral("select count(*) from TBMOVIM")),
              QStringLiteral("0"));
}

TEST(MakedataUsage, WrongArgumentsShowTheUsage)
{
    // Too few arguments, too many, or an unknown option must each give exit code 2 and print the
    // usage line.
    for (const QStringList& args : {QStringList{QStringLiteral("--restore"), QStringLiteral("a.fbk")},
                                    QStringList{QStringLiteral("--check")},
                                    QStringList{QStringLiteral("--check"), QStringLiteral("a"), QStringLiteral("b")},
                                    QStringList{QStringLiteral("--restaurar"), QStringLiteral("a")}}) {
        const CommandRun run = makedata(args);
        EXPECT_EQ(run.exitCode, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(run.output.contains(QStringLiteral("talvera-makedata --restore CÓPIA ARQUIVO [--force]")));
    }
}

} // namespace
} // namespace talvera::test

int main(int argc, char** argv)
{
    // Creates the Qt application object for the whole run before gtest reads its flags and runs
    // the tests.
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
