// The state edition meeting databases that lack what its forms read.
#include "shell/startupcheck.h"
#include "tests/shell/shellfixture.h"

#include <QFile>
#include <QTemporaryDir>

namespace talvera::test {
namespace {

// An empty subclass, so these cases get a suite name of their own while keeping ShellTest's setup
// and teardown.
class StateStartupSchema : public ShellTest {};

TEST_F(StateStartupSchema, MainDatabaseOnTheServerEndsTheProgram)
{
    // Dropping a column from the main database on the server makes start-up fail with one message
    // that names the database by host and path.
    execOn(QStringLiteral("TALVERA.GDB"), QStringLiteral("alter table PROCEDIMENTO drop VLR_SP"));
    start();
    ASSERT_EQ(shown().size(), 1) << shown().join(u'\n').toStdString();
    EXPECT_TRUE(shown().front().contains(QStringLiteral("127.0.0.1:") + dir.serverFile(QStringLiteral("TALVERA.GDB"))))
        << shown().front().toStdString();
    EXPECT_TRUE(shown().front().contains(QStringLiteral("tabela PROCEDIMENTO, coluna VLR_SP: a coluna não existe")));
    EXPECT_TRUE(fm().programEnded());
}

TEST_F(StateStartupSchema, LocalVorqDatabaseIsNamedAndTheProgramGoesOn)
{
    execOn(QStringLiteral("VORQ.GDB"), QStringLiteral("alter table LAUDO drop OBSERV"));
    start();
    ASSERT_EQ(shown().size(), 1) << shown().join(u'\n').toStdString();
    EXPECT_TRUE(shown().front().contains(QStringLiteral("tabela LAUDO, coluna OBSERV: a coluna não existe")));
    // A local VORQ database that lacks a column is only reported: the program keeps running, and
    // login still enables Cadastros.
    EXPECT_FALSE(fm().programEnded());
    login(QStringLiteral("operador"), QStringLiteral("talvera"));
    EXPECT_TRUE(action("Cadastros1")->isEnabled());
}

// A state edition built without the server's password, and a settings file
// without one: start-up names the file and the key to fill.
TEST(StateSettings, WithoutAPasswordStartUpSaysWhereToGiveIt)
{
    QTemporaryDir etc;
    const QString conf = etc.filePath(QStringLiteral("talvera.conf"));
    QFile f(conf);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[servidor]\nendereco = 10.1.2.3\nbanco = /srv/firebird/TALVERA.GDB\nusuario = TALVERA\n");
    f.close();
    // The settings file is found through TALVERA_CONF, which is unset at the end so that later
    // tests do not read this file.
    qputenv("TALVERA_CONF", QFile::encodeName(conf));
    // The settings are taken from the build once. The second prepareInstallation call sees the key
    // appended below, so the file is read on each call.
    InstallationSettings settings = InstallationSettings::fromBuild();
    EXPECT_EQ(prepareInstallation(Edition::State, settings),
              "A senha do servidor de banco de dados estadual não foi configurada. Preencha a chave \"senha\" da "
              "seção [servidor] do arquivo " + conf + ", com a senha do usuário \"TALVERA\" do servidor 10.1.2.3.");
    f.open(QIODevice::Append);
    f.write("senha = x\n");
    f.close();
    EXPECT_EQ(prepareInstallation(Edition::State, settings), QString());
    // Once a password is given, the state connection joins endereco and banco as host:path.
    EXPECT_EQ(settings.stateConnection(), "10.1.2.3:/srv/firebird/TALVERA.GDB");
    qunsetenv("TALVERA_CONF");
}

} // namespace
} // namespace talvera::test
