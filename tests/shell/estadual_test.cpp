/*
 * Runs the state edition through start-up and login. The main database is reached through the
 * loopback server. A password typed in the wrong case is refused, then the right one is accepted,
 * and user 1 sees Cadastros and Utilitários but not Vorq. A stale VERSAO in PARAMETRO ends the
 * program and closes dbAih.
 */
#include "shellfixture.h"

using namespace talvera;
using talvera::test::ShellTest;

// The main database is served by the loopback Firebird server with the state
// edition's SYSDBA password; the other databases are local files.
TEST_F(ShellTest, StateLoginLooksUserOneUpAndShowsTheStateMenu)
{
    start();
    ASSERT_TRUE(errors().isEmpty()) << errors().join('|').toStdString();
    EXPECT_EQ(dm().dbAih.databaseName(), "127.0.0.1:" + dir.serverFile("TALVERA.GDB"));
    EXPECT_TRUE(dm().dbAih.connected());
    EXPECT_TRUE(fm().lbPref->isHidden());
    EXPECT_EQ(fm().edPref->text(), "");

    login("1", "ESTADO");
    EXPECT_EQ(shown(), QStringList({"Senha incorreta"}));
    // Cleared so that shown() holds only what the second login reports.
    messages->clear();
    login("1", "estado");
    EXPECT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
    EXPECT_EQ(dm().settings.user, "1");
    EXPECT_TRUE(action("Cadastros1")->isVisible());
    EXPECT_TRUE(action("Cadastros1")->isEnabled());
    EXPECT_FALSE(action("Vorq1")->isVisible());
    EXPECT_TRUE(action("Utilitrios1")->isVisible());
    for (const char* name : {"ImportaodoVORQmunicipal1", "ImportaodoVORQ1", "GerarParmetroMunicipal1",
                             "GerarParmetroMunicipalVORQ1"})
        EXPECT_TRUE(action(name)->isVisible()) << name;
    EXPECT_FALSE(action("LimparBaseMensal1")->isVisible());
    EXPECT_FALSE(fm().programEnded());
}

TEST_F(ShellTest, StateVersionCheckEndsTheProgram)
{
    // Written before start(), so the version that login reads is already out of date.
    execOn("TALVERA.GDB", "update PARAMETRO set VERSAO = 'v.2015.01.1'");
    start();
    login("1", "estado");
    EXPECT_EQ(shown(), QStringList({"Versão desatualizada, entre em contato com o DELCOR"}));
    EXPECT_TRUE(fm().programEnded());
    EXPECT_FALSE(dm().dbAih.connected());
}
