// The settings file: what it sets, what it leaves to the build, and the files
// it refuses, with the message naming the file.
#include "core/errors.h"
#include "core/installation.h"
#include "tests/support/qtprint.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

using namespace talvera;

namespace {

// Each test writes talvera.conf in its own temporary directory and reads it with readSettingsFile
// over a fresh copy of build()'s settings.
class SettingsFile : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path() const { return dir.filePath(QStringLiteral("talvera.conf")); }

    void write(const QByteArray& text, QFile::Permissions permissions = QFile::ReadOwner | QFile::WriteOwner)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        // Owner read and write are always added, so passing WriteGroup gives mode 620.
        f.setPermissions(permissions | QFile::ReadUser | QFile::WriteUser);
    }
    // Settings as the build gives them. stateUser and lastYear are left at their defaults, which
    // is why an untouched file reads as "SYSDBA" and 0.
    static InstallationSettings build()
    {
        InstallationSettings s;
        s.stateServer = QStringLiteral("localhost");
        s.stateDatabase = QStringLiteral("E:\\FIREBIRD\\BASES\\TALVERA.GDB");
        s.statePassword = QStringLiteral("compilada");
        return s;
    }
    // The message of the refusal, or empty when the file is taken.
    QString refusal(InstallationSettings& s)
    {
        // readSettingsFile either fills s or throws a DatabaseError; an empty return therefore
        // means the file was accepted.
        try {
            readSettingsFile(path(), s);
            return {};
        } catch (const db::DatabaseError& e) {
            return e.message();
        }
    }
};

TEST_F(SettingsFile, SetsWhatItSaysAndLeavesTheRestToTheBuild)
{
    // A ';' starts a comment at the start of a line or after a blank, so "a;b#c" keeps its signs.
    // Section names compare without case, as "[GERAL]" shows. endereco may carry "/port".
    write("; written by the administrator\n"
          "[servidor]            ; state edition: where the main database lives\n"
          "endereco = 10.1.2.3/3051   ; host, host/port\n"
          "banco = /srv/firebird/TALVERA.GDB\n"
          "usuario = TALVERA\n"
          "senha = a;b#c ; the signs count only after a blank\n"
          "papel = TALVERA\n"
          "\n"
          "[GERAL]\n"
          "ultimo_ano = 2027\n");
    InstallationSettings s = build();
    ASSERT_EQ(refusal(s), QString());
    EXPECT_EQ(s.stateConnection(), "10.1.2.3/3051:/srv/firebird/TALVERA.GDB");
    EXPECT_EQ(s.stateUser, "TALVERA");
    EXPECT_EQ(s.statePassword, "a;b#c");
    EXPECT_EQ(s.stateRole, "TALVERA");
    EXPECT_EQ(s.lastYear, 2027);
    // file records the path that was read, and stays empty when no file exists.
    EXPECT_EQ(s.file, path());

    // Keys left out keep the build's values; a quoted value keeps its blanks.
    write("[servidor]\nsenha = \" com ; espaços \"\n");
    s = build();
    ASSERT_EQ(refusal(s), QString());
    EXPECT_EQ(s.stateConnection(), "localhost:E:\\FIREBIRD\\BASES\\TALVERA.GDB");
    EXPECT_EQ(s.stateUser, "SYSDBA");
    EXPECT_EQ(s.statePassword, " com ; espaços ");
    EXPECT_EQ(s.lastYear, 0);

    // No file: the build's settings as they are.
    QFile::remove(path());
    s = build();
    ASSERT_EQ(refusal(s), QString());
    EXPECT_EQ(s.statePassword, "compilada");
    EXPECT_EQ(s.file, QString());
}

TEST_F(SettingsFile, RefusesWhatItCannotTakeAndChangesNothing)
{
    const struct {
        const char* text;
        const char* reason;
    } cases[] = {
        {"[servidor]\nsenhas = x\n", "linha 2: chave desconhecida \"senhas\" na seção [servidor]"},
        {"[cliente]\n", "linha 1: seção desconhecida \"[cliente]\""},
        {"senha = x\n", "linha 1: a chave \"senha\" está fora de uma seção"},
        {"[servidor]\nsenha = x\nsenha = y\n", "linha 3: a chave \"senha\" aparece mais de uma vez"},
        {"[servidor]\nendereco = 10.1.2.3:/srv\n", "linha 2: \"10.1.2.3:/srv\" não é um endereço de servidor"},
        {"[servidor]\nbanco =\n", "linha 2: a chave \"banco\" está vazia"},
        {"[geral]\nultimo_ano = 16\n", "linha 2: ultimo_ano deve ser um ano de 2011 em diante, não \"16\""},
        {"[servidor]\nsenha\n", "linha 2: esperava \"chave = valor\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        write(c.text);
        InstallationSettings s = build();
        const QString message = refusal(s);
        EXPECT_TRUE(message.startsWith("O arquivo de configurações " + path() + " não pode ser usado: "))
            << message.toStdString();
        EXPECT_TRUE(message.contains(QString::fromUtf8(c.reason))) << message.toStdString();
        EXPECT_EQ(s.stateConnection(), build().stateConnection());
        EXPECT_EQ(s.statePassword, "compilada");
    }
}

#ifndef _WIN32
// Permissions and owners, as POSIX keeps them (Windows keeps access lists,
// which its installer sets).

// A file someone else may change would let one operator send the others, with
// their password, to a server of his choosing.
TEST_F(SettingsFile, RefusesAFileOthersMayChange)
{
    // Write permission for the group makes mode 620, which is refused, and stateServer stays as
    // built.
    write("[servidor]\nendereco = 10.9.9.9\n", QFile::ReadOwner | QFile::WriteOwner | QFile::WriteGroup);
    InstallationSettings s = build();
    EXPECT_TRUE(refusal(s).contains("outros usuários além do dono podem alterá-lo (permissões 620)"))
        << refusal(s).toStdString();
    EXPECT_EQ(s.stateServer, "localhost");

    write("[servidor]\nendereco = 10.9.9.9\n");
    // With the file at 600 but its directory writable by all, the refusal names the canonical
    // directory, since others could replace the file there.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0777), 0);
    EXPECT_TRUE(refusal(s).contains("outros usuários podem substituí-lo no diretório " + QDir(dir.path()).canonicalPath()))
        << refusal(s).toStdString();
    // Restored so that the remaining check concerns only the file's owner.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0700), 0);

    if (geteuid() != 0)
        GTEST_SKIP() << "giving the file to another owner needs root";
    // A gid of -1 leaves the file's group unchanged and gives only the owner away.
    ASSERT_EQ(::chown(QFile::encodeName(path()).constData(), 65534, static_cast<gid_t>(-1)), 0);
    EXPECT_TRUE(refusal(s).contains("ele pertence ao usuário ")) << refusal(s).toStdString();
    EXPECT_EQ(s.stateServer, "localhost");
}
#endif

} // namespace

#ifndef _WIN32
namespace {

// What operatorProblem says in a process of another account: a child that
// gives up root, asks, and hands the answer back through a pipe.
QString problemAs(uid_t uid, gid_t gid, const QString& group, const QString& lockDir)
{
    // The child drops supplementary groups, then the gid, then the uid. The uid goes last because
    // after leaving root the process could no longer change its groups. _exit ends the child
    // without running the parent's exit handlers or destructors.
    int fds[2];
    if (pipe(fds) != 0)
        return QStringLiteral("pipe failed");
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const QByteArray answer =
            setgroups(0, nullptr) == 0 && setgid(gid) == 0 && setuid(uid) == 0
                ? operatorProblem(group, lockDir).toUtf8()
                : QByteArray("could not change account");
        [[maybe_unused]] const ssize_t n = write(fds[1], answer.constData(), static_cast<size_t>(answer.size()));
        _exit(0);
    }
    // The parent closes its copy of the write end; otherwise read would never return 0 and the
    // loop would not end.
    close(fds[1]);
    QByteArray answer;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, n);
    close(fds[0]);
    // Reaps the child so it does not linger as a zombie.
    waitpid(child, nullptr, 0);
    return QString::fromUtf8(answer);
}

} // namespace

// Who may run a packaged installation: its operators, never root, and only
// with the shared lock directory in place.
TEST(Operators, AreTheGroupsMembersAndNotRoot)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "running as other accounts needs root";
    QTemporaryDir lock;
    // Mode 0777 lets the unprivileged child use the lock directory.
    ASSERT_EQ(::chmod(QFile::encodeName(lock.path()).constData(), 0777), 0);
    const uid_t nobody = 65534;
    const gid_t nogroup = 65534;
    // With no group and no lock directory configured, no problem is reported, even for root.
    EXPECT_EQ(operatorProblem({}, {}), QString());
    EXPECT_TRUE(operatorProblem(QStringLiteral("root"), lock.path())
                    .startsWith("O Talvera não é usado pela conta do administrador (root)"));
    // An account outside the operators' group is told which group it lacks and the adduser line to
    // ask for.
    EXPECT_EQ(problemAs(nobody, nogroup, QStringLiteral("root"), lock.path()),
              "A conta \"nobody\" não é de um operador do Talvera: ela não pertence ao grupo \"root\". Peça ao "
              "administrador que a inclua nele (adduser nobody root) e entre de novo na sessão.");
    // With the group set to the child's own group, nogroup, the account passes.
    EXPECT_EQ(problemAs(nobody, nogroup, QStringLiteral("nogroup"), lock.path()), QString());
    // A lock directory that does not exist is reported with its path.
    EXPECT_TRUE(problemAs(nobody, nogroup, QStringLiteral("nogroup"), lock.path() + QStringLiteral("/nada"))
                    .startsWith("O diretório de travas dos bancos de dados, " + lock.path() + "/nada, não existe"));
    // An operators' group that does not exist is reported by its name.
    EXPECT_TRUE(problemAs(nobody, nogroup, QStringLiteral("grupo-que-nao-existe"), {})
                    .startsWith("O grupo \"grupo-que-nao-existe\", que reúne os operadores do Talvera, não existe"));
}
#endif
