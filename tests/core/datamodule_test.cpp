/*
 * Tests the DataModule's connect-time setup. On the first connection it reads the directory from
 * the configuration file. It names the main, municipal, parameter and archive databases after that
 * directory, fills the settings the program shows, and fails with a message naming CONFIGBD.TXT
 * when the configuration is unusable. Other tests cover switching the main connection to the
 * archive file and back, and closeAll closing every connection while reporting each refused
 * commit. Each test builds its own DataDir and a DataModule from buildFor, and starts the setup by
 * opening dbVorqwin.
 */
#include "core/datamodule.h"
#include "tests/support/datadir.h"
#include "tests/support/qtprint.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace talvera;
using talvera::test::DataDir;

namespace {

InstallationSettings buildFor(const DataDir& dir)
{
    return test::installationFor(dir, "/nao/existe/TALVERA.GDB");
}

} // namespace

// Blanks and tabs on both sides of the configured directory are trimmed before the file names are
// appended, so "   <prefix>  \t" gives "<prefix>TALVERA.GDB". Opening dbVorqwin alone is enough to
// also connect dbMun and fill the settings.
TEST(BeforeConnect, BlanksAroundTheDirectoryAreDropped)
{
    DataDir dir;
    dir.writeConfig("   " + dir.prefix() + "  \t");
    DataModule dm(Edition::Municipal, buildFor(dir), dir.configFile());
    dm.dbVorqwin.open();
    EXPECT_EQ(dm.dbAih.databaseName(), dir.prefix() + "TALVERA.GDB");
    EXPECT_EQ(dm.dbMun.databaseName(), dir.prefix() + "PELDRO.GDB");
    EXPECT_EQ(dm.dbVorqwin.databaseName(), dir.prefix() + "VORQ.GDB");
    EXPECT_EQ(dm.dbAih.param("Password"), "plomvadre");
    EXPECT_EQ(dm.settings.pvez, "1");
    EXPECT_EQ(dm.settings.aih, dir.prefix() + "TALVERA.GDB");
    EXPECT_EQ(dm.settings.aih10, dir.prefix() + "TALVERA10.GDB");
    EXPECT_EQ(dm.settings.senha1, "plomvadre");
    EXPECT_EQ(dm.settings.senha2, "plomvadre");
    // The installation's municipality comes from the parameter database.
    EXPECT_EQ(dm.settings.edPref, "2700300");
    EXPECT_EQ(dm.settings.pref, "Arapiraca");
    EXPECT_TRUE(dm.dbMun.connected());
}

// The directory is joined to the file names exactly as written, with nothing added. A prefix whose
// last character was cut off therefore yields names with no separator before "TALVERA.GDB".
TEST(BeforeConnect, DirectoryWithoutSeparatorIsAPlainPrefix)
{
    DataDir dir;
    const QString noSeparator = dir.prefix().chopped(1);
    dir.writeConfig(noSeparator);
    DataModule dm(Edition::Municipal, buildFor(dir), dir.configFile());
    // The parameter database is opened under the glued name, which does not exist.
    EXPECT_THROW(dm.dbVorqwin.open(), db::DatabaseError);
    // The names are already set even though the open failed.
    EXPECT_EQ(dm.dbAih.databaseName(), noSeparator + "TALVERA.GDB");
    EXPECT_EQ(dm.dbVorqwin.databaseName(), noSeparator + "VORQ.GDB");
}

// The setup runs only on the first connection. After the configuration file is rewritten, closing
// and reopening dbMun and opening dbAih still use the names from the first run.
TEST(BeforeConnect, RunsOncePerRun)
{
    DataDir dir;
    DataModule dm(Edition::Municipal, buildFor(dir), dir.configFile());
    dm.dbVorqwin.open();
    dir.writeConfig("/outro/diretorio/");
    dm.dbMun.close();
    dm.dbMun.open();
    dm.dbAih.open();
    EXPECT_EQ(dm.dbAih.databaseName(), dir.prefix() + "TALVERA.GDB");
    EXPECT_EQ(dm.settings.aih10, dir.prefix() + "TALVERA10.GDB");
}

// Each case uses a fresh DataDir and DataModule, so the run-once setup of one case cannot hide the
// failure of the next.
TEST(BeforeConnect, BadConfigurationNamesTheFileAndConnectsNothing)
{
    struct Case {
        const char* what;
        bool remove;
        QString firstLine;
    };
    // A first line of only blanks becomes empty after trimming, so it fails like a missing file.
    const Case cases[] = {{"missing", true, {}}, {"empty first line", false, "   "}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DataDir dir;
        if (c.remove)
            QFile::remove(dir.configFile());
        else
            dir.writeConfig(c.firstLine);
        DataModule dm(Edition::Municipal, buildFor(dir), dir.configFile());
        try {
            dm.dbVorqwin.open();
            // FAIL() returns from the test body, so reaching it also ends the loop.
            FAIL() << "connected without a configuration";
        } catch (const db::DatabaseError& e) {
            EXPECT_TRUE(e.message().contains("CONFIGBD.TXT")) << e.what();
        }
        EXPECT_FALSE(dm.dbVorqwin.connected());
        EXPECT_FALSE(dm.dbMun.connected());
        // The step has run; the settings keep their design texts.
        EXPECT_EQ(dm.settings.pvez, "1");
        EXPECT_EQ(dm.settings.aih, "lbAih");
        EXPECT_EQ(dm.settings.pref, "Prefeitura");
    }
}

// In the state edition the main database is the installation's state connection, using the
// installation's user, password and the role "TALVERA". The municipality name and code stay empty.
// dbMun remains the local file with its own password, set under the lowercase key "password".
TEST(BeforeConnect, StateEdition)
{
    DataDir dir;
    const InstallationSettings installation = buildFor(dir);
    DataModule dm(Edition::State, installation, dir.configFile());
    dm.dbVorqwin.open(); // keeps its built-in name, here the data directory
    EXPECT_EQ(dm.dbAih.databaseName(), "127.0.0.1:/nao/existe/TALVERA.GDB");
    // The user, password and role the settings give.
    EXPECT_EQ(dm.dbAih.param("user_name"), installation.stateUser);
    EXPECT_EQ(dm.dbAih.param("password"), installation.statePassword);
    EXPECT_EQ(dm.dbAih.param("sql_role_name"), "TALVERA");
    EXPECT_EQ(dm.settings.aih, "127.0.0.1:/nao/existe/TALVERA.GDB");
    EXPECT_EQ(dm.settings.aih10, dir.prefix() + "TALVERA10.GDB");
    EXPECT_EQ(dm.settings.senha2, installation.statePassword);
    EXPECT_EQ(dm.settings.pref, "");
    EXPECT_EQ(dm.settings.edPref, "");
    EXPECT_EQ(dm.dbMun.databaseName(), dir.prefix() + "PELDRO.GDB");
    EXPECT_EQ(dm.dbMun.param("password"), "plomvadre");
    // The archive is a local file in the state edition too, opened with the
    // same user and role.
    dm.switchMainDatabase(true);
    auto& anual = dm.dataset("quAnual");
    anual.open();
    ASSERT_FALSE(anual.eof());
    EXPECT_EQ(anual.value("ANO").toInt(), 2010);
}

// Switching to the archive and back commits work pending on trAih instead of losing it. The switch
// also closes open datasets such as quMun, and each switch renames dbAih to the other file.
TEST(ArchiveSwitch, CommitsPendingWorkAndReturns)
{
    DataDir dir;
    DataModule dm(Edition::Municipal, buildFor(dir), dir.configFile());
    dm.dbVorqwin.open();
    // Started explicitly, so the delete and the insert stay pending until something commits them;
    // here only the switch can.
    dm.trAih().start();
    dm.quAtualiza.setSql("delete from TBETIQ");
    dm.quAtualiza.execSql();
    dm.quAtualiza.setSql("insert into TBETIQ (NUMERO, DV) values (:n, :d)");
    dm.quAtualiza.setParam(0, 271610000001LL);
    dm.quAtualiza.setParam(1, 0);
    dm.quAtualiza.execSql(); // pending, no commit of its own
    auto& mun = dm.dataset("quMun");
    mun.open();

    dm.switchMainDatabase(true);
    EXPECT_FALSE(mun.isOpen());
    EXPECT_EQ(dm.dbAih.databaseName(), dir.prefix() + "TALVERA10.GDB");
    dm.switchMainDatabase(false);
    EXPECT_EQ(dm.dbAih.databaseName(), dir.prefix() + "TALVERA.GDB");
    dm.quConsulta.setSql("select count(*) from TBETIQ");
    dm.quConsulta.open();
    // One row: the delete emptied TBETIQ and the insert added a single row, and both survived the
    // switch.
    EXPECT_EQ(dm.quConsulta.value(0).toInt(), 1);
}

// closeAll keeps going after a failed commit. Two refused commits produce "commit refused" twice
// in one DatabaseError, and all three connections end up disconnected.
TEST(CloseAll, ClosesEveryConnectionAndReportsEachFailure)
{
    DataDir dir;
    // A commit trigger that refuses while the transaction says so, on two of the files.
    for (const char* file : {"PELDRO.GDB", "VORQ.GDB"}) {
        db::Database d;
        d.setDatabaseName(dir.file(file));
        db::Query q(d);
        q.setSql("create exception e_refused 'commit refused'");
        q.execSql();
        // Commits the exception before the trigger that raises it is created.
        d.transaction().commitRetaining();
        q.setSql("create trigger refuse_commit on transaction commit as begin "
                 "if (rdb$get_context('USER_TRANSACTION', 'refuse') = '1') then exception e_refused; end");
        q.setParamCheck(false);
        q.execSql();
        d.close();
    }
    DataModule dm(Edition::Municipal, buildFor(dir), dir.configFile());
    dm.dbVorqwin.open();
    dm.dataset("quMun").open();
    // Each query sets 'refuse' inside an explicitly started transaction on its connection, so the
    // commit that closeAll makes there is refused by the trigger.
    for (db::Query* q : {&dm.quAltmun, &dm.quConsvorq}) {
        q->database().transaction().start();
        q->setStatement("select rdb$set_context('USER_TRANSACTION', 'refuse', '1') from rdb$database");
        q->open();
        q->close();
    }
    try {
        dm.closeAll();
        FAIL() << "the refused commits are reported";
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(e.message().count("commit refused"), 2) << e.message().toStdString();
    }
    EXPECT_FALSE(dm.dbAih.connected());
    EXPECT_FALSE(dm.dbMun.connected());
    EXPECT_FALSE(dm.dbVorqwin.connected());
}
