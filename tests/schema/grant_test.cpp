// talvera-makedata --grant on the loopback server, as the server's
// administrator runs it: the user it makes does what the program does and
// nothing else.
#include "core/query.h"
#include "schema/grant.h"
#include "tests/support/datadir.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

namespace talvera::test {
namespace {

// A user of this run only, dropped at the end.
const QString kUser = QStringLiteral("TALVERA_GRANT_%1").arg(QCoreApplication::applicationPid() % 100000);

// The exit code stays -1 until a finished process sets it.
struct CommandRun {
    int exitCode = -1;
    QString output;
};

// Runs the command with --grant before the given arguments. The server administrator's name and
// password go in through ISC_USER and ISC_PASSWORD, and the new user's password through
// TALVERA_PASSWORD, so none of them appear on the command line. Output merges standard output and
// error. If the process is still running after 60 seconds, the expectation fails, but the code and
// output are still read.
CommandRun grant(const QStringList& arguments, const QString& password)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ISC_USER"), QStringLiteral("SYSDBA"));
    env.insert(QStringLiteral("ISC_PASSWORD"), QStringLiteral(TALVERA_TEST_SERVER_PASSWORD));
    env.insert(QStringLiteral("TALVERA_PASSWORD"), password);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral(TALVERA_MAKEDATA_EXE), QStringList{QStringLiteral("--grant")} + arguments);
    EXPECT_TRUE(p.waitForFinished(60000)) << "talvera-makedata did not end";
    return {p.exitCode(), QString::fromUtf8(p.readAll())};
}

class GrantCommand : public ::testing::Test {
protected:
    DataDir dir;
    // The server database of this run's data directory, named as host:path through the loopback
    // address.
    QString main() const { return QStringLiteral("127.0.0.1:") + dir.serverFile(QStringLiteral("TALVERA.GDB")); }

    // Drops the run's user as SYSDBA. A failing drop, for example when the command never created
    // the user, is caught and ignored, so tear-down adds no error of its own.
    void TearDown() override
    {
        db::Database admin;
        admin.setDatabaseName(main());
        admin.setParams({QStringLiteral("user_name=SYSDBA"),
                         QStringLiteral("password=") + QStringLiteral(TALVERA_TEST_SERVER_PASSWORD)});
        db::Query q(admin);
        q.setSql(QStringLiteral("drop user ") + kUser);
        try {
            q.execSql();
            admin.close();
        } catch (const db::DatabaseError&) {
        }
    }

    // What the statement does as the user with the role: empty when it ran,
    // otherwise the engine's refusal.
    QString as(const QString& database, const QString& password, const QString& sql)
    {
        // Connects as kUser with the TALVERA role, with parameter checking off so the statement
        // text runs as written. On success it commits, closes and returns an empty text. On
        // DatabaseError it abandons the connection and returns the engine's message.
        db::Database d;
        d.setDatabaseName(database);
        d.setParams({QStringLiteral("user_name=") + kUser, QStringLiteral("password=") + password,
                     QStringLiteral("sql_role_name=TALVERA")});
        try {
            db::Query q(d);
            q.setSql(sql);
            q.setParamCheck(false);
            q.execSql();
            d.transaction().commit();
            d.close();
            return {};
        } catch (const db::DatabaseError& e) {
            d.abandon();
            return e.message();
        }
    }
};

TEST_F(GrantCommand, TheUserDoesWhatTheProgramDoesAndNothingElse)
{
    // The first run uses the password "primeira". It must exit with 0 and report that the user has
    // the TALVERA role.
    const CommandRun run = grant({kUser, main()}, QStringLiteral("primeira"));
    ASSERT_EQ(run.exitCode, 0) << run.output.toStdString();
    EXPECT_TRUE(run.output.contains(QStringLiteral("O usuário %1 tem o papel TALVERA").arg(kUser)))
        << run.output.toStdString();

    // What the program does.
    EXPECT_EQ(as(main(), "primeira", "select count(*) from TBMOVIM"), QString());
    // Setting USADA or SENHA to itself changes no data, but it still needs the UPDATE privilege on
    // that column, so these lines test the grants without touching any rows.
    EXPECT_EQ(as(main(), "primeira", "update TBMOVIM set USADA = USADA where NUMERO = 271610000001"), QString());
    EXPECT_EQ(as(main(), "primeira", "delete from TBETIQ"), QString());
    EXPECT_EQ(as(main(), "primeira", "update USUARIO set SENHA = SENHA where CODUSU = '1'"), QString());
    // And nothing else: not a column it never changes, no table of its own, no
    // other user, no other database.
    const struct {
        // Each statement is paired with a part of the message the engine must give when it refuses
        // it.
        const char* statement;
        const char* refusal;
    } refused[] = {
        {"update TBMOVIM set NUMERO = NUMERO where NUMERO = 271610000001", "no permission for UPDATE access to COLUMN"},
        {"update USUARIO set CODUSU = CODUSU", "no permission for UPDATE access to COLUMN"},
        {"delete from TBBAIXA", "no permission for DELETE access to TABLE TBBAIXA"},
        {"create table INTRUSA (A integer)", "There is no privilege for this operation"},
        {"drop table TBMOVIM", "no permission for DROP access to TABLE TBMOVIM"},
        {"alter user SYSDBA password 'tomada'", "SYSDBA"},
    };
    // Every refusal must contain its expected text. The last case only requires the name SYSDBA to
    // appear in the message.
    for (const auto& r : refused) {
        SCOPED_TRACE(r.statement);
        const QString refusal = as(main(), "primeira", QLatin1String(r.statement));
        EXPECT_TRUE(refusal.contains(QLatin1String(r.refusal))) << refusal.toStdString();
    }
    // A second data directory with its own server database. The same user must be refused SELECT
    // on USUARIO there.
    DataDir other;
    const QString elsewhere = as(QStringLiteral("127.0.0.1:") + other.serverFile(QStringLiteral("TALVERA.GDB")), "primeira",
                                 "select count(*) from USUARIO");
    EXPECT_TRUE(elsewhere.contains("no permission for SELECT access to TABLE USUARIO")) << elsewhere.toStdString();

    // Again: the grants are brought up to date (a privilege given by hand goes)
    // and the password is the new one.
    {
        db::Database admin;
        admin.setDatabaseName(main());
        admin.setParams({QStringLiteral("user_name=SYSDBA"),
                         QStringLiteral("password=") + QStringLiteral(TALVERA_TEST_SERVER_PASSWORD)});
        db::Query q(admin);
        // Adds, as SYSDBA, a DELETE privilege on TBBAIXA to the role by hand, outside the command,
        // to see whether the next run takes it away.
        q.setSql(QStringLiteral("grant delete on TBBAIXA to role TALVERA"));
        q.execSql();
        admin.close();
    }
    // The second run uses "segunda". The privilege added by hand must be gone, SELECT must still
    // work with the new password, and the old password must now give an error.
    const CommandRun again = grant({kUser, main()}, QStringLiteral("segunda"));
    ASSERT_EQ(again.exitCode, 0) << again.output.toStdString();
    EXPECT_TRUE(as(main(), "segunda", "delete from TBBAIXA").contains("no permission for DELETE access"));
    EXPECT_EQ(as(main(), "segunda", "select count(*) from TBBAIXA"), QString());
    EXPECT_FALSE(as(main(), "primeira", "select count(*) from TBBAIXA").isEmpty());
}

TEST_F(GrantCommand, RefusalsSayWhatIsWrong)
{
    const struct {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{QStringLiteral("TALVERA"), main()}, "O usuário não pode se chamar TALVERA"},
        {{QStringLiteral("1NOME"), main()}, "não é um nome de usuário válido"},
        {{kUser, dir.file(QStringLiteral("TALVERA.GDB"))}, "--grant trabalha num banco do servidor"},
        {{kUser, QStringLiteral("127.0.0.1:") + dir.serverFile(QStringLiteral("VORQ.GDB"))},
         "não é um banco principal nem um arquivo morto do programa"},
    };
    // Every bad argument set must end with exit code 1 and its message in the output. The third
    // case gives a local file path instead of a host:path on the server.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const CommandRun run = grant(c.arguments, QStringLiteral("x"));
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_TRUE(run.output.contains(QString::fromUtf8(c.message))) << run.output.toStdString();
    }
}

} // namespace
} // namespace talvera::test

// Creates the Qt application object for the whole run, then lets gtest read its flags and run
// every test.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
