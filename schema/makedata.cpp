// talvera-makedata: creates, restores and checks the databases of an
// installation, and gives the program its own user on the state server.
//   talvera-makedata DIR [--force] [--empty]
//   talvera-makedata --restore BACKUP FILE [--force]
//   talvera-makedata --check DIR
//   talvera-makedata --grant USER [SERVER:DATABASE]
#include "core/errors.h"
#include "core/installation.h"
#include "core/outside.h"
#include "core/database.h"
#include "schema/grant.h"
#include "schema/restore.h"
#include "schema/schema.h"
#include "schema/schemacheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace {

// Printed whole in two ways: after a problem on the error stream, through usage, and on standard
// output for --help or -h.
const char* const kUsage =
    "Uso:\n"
    "  talvera-makedata DIRETÓRIO [--force] [--empty]\n"
    "      cria TALVERA.GDB, TALVERA10.GDB, PELDRO.GDB, VORQ.GDB e CONFIGBD.TXT em DIRETÓRIO\n"
    "      --force  recria os bancos que já existirem\n"
    "      --empty  cria os bancos sem os dados de demonstração\n"
    "  talvera-makedata --restore CÓPIA ARQUIVO [--force]\n"
    "      restaura em ARQUIVO uma cópia de segurança feita com o gbak (por exemplo a de um\n"
    "      banco de outra versão do Firebird), cria os índices de velocidade do programa se\n"
    "      for o banco principal ou o arquivo morto e confere o banco restaurado\n"
    "      --force  substitui ARQUIVO se ele já existir\n"
    "  talvera-makedata --check DIRETÓRIO\n"
    "      confere os quatro bancos do CONFIGBD.TXT de DIRETÓRIO com o esquema do programa\n"
    "      (tabelas, colunas, tipos e chaves); não altera nada\n"
    "  talvera-makedata --grant USUÁRIO [SERVIDOR:BANCO]\n"
    "      no banco principal (ou no arquivo morto) do servidor estadual, dá ao papel TALVERA\n"
    "      exatamente os direitos que o programa usa e o papel a USUÁRIO, que é criado se não\n"
    "      existir; sem SERVIDOR:BANCO, o do arquivo de configurações. O administrador do\n"
    "      servidor vem de ISC_USER e ISC_PASSWORD; a senha de USUÁRIO, de TALVERA_PASSWORD\n"
    "      (ou é pedida no terminal)\n"
    "Saída: 0 quando deu certo e não há diferenças; 1 quando falhou ou há diferenças;\n"
    "2 quando as opções estão erradas. Índices de velocidade ausentes são apenas notas.\n";

// Writes the problem first when there is one, then the whole usage text, and returns 2 so that
// main can return it directly as the exit code for wrong options.
int usage(QTextStream& err, const QString& problem = {})
{
    if (!problem.isEmpty())
        err << problem << '\n';
    err << kUsage;
    return 2;
}

// Counts only the differences that are not notes: three differences, one of them a note, give 2.
// This is why missing speed indexes, which are notes, leave the restore's exit code at 0.
int countDifferences(const std::vector<talvera::schema::Difference>& differences)
{
    int n = 0;
    for (const auto& d : differences)
        n += d.note() ? 0 : 1;
    return n;
}

// Picks the singular or the plural: 0 gives the "none found" sentence, 1 gives "1 diferença
// encontrada." and 5 gives "5 diferenças encontradas.".
QString summary(int differences)
{
    if (differences == 0)
        return QStringLiteral("Nenhuma diferença encontrada.");
    return differences == 1 ? QStringLiteral("1 diferença encontrada.")
                            : QStringLiteral("%1 diferenças encontradas.").arg(differences);
}

// Describes every database first and prints the totals after. The exit code comes from each
// check's fit(), not from the printed count, so the number in the summary and the exit code are
// decided separately.
int check(const QString& dir, QTextStream& out)
{
    const auto checks = talvera::schema::checkDataDirectory(dir);
    out << talvera::schema::describe(checks);
    int differences = 0;
    bool unreadable = false;
    bool fit = true;
    for (const auto& c : checks) {
        differences += countDifferences(c.differences);
        // Any check that carries an error text marks the directory as not fully checked. This
        // changes only the extra line printed; the exit code still comes from fit().
        unreadable = unreadable || !c.error.isEmpty();
        fit = fit && c.fit();
    }
    if (unreadable)
        out << "Há bancos de dados que não puderam ser conferidos.\n";
    out << summary(differences) << '\n';
    return fit ? 0 : 1;
}

// Run by root on a packaged installation, the work is done as the
// installation's own account, the system user named after the operators'
// group: what it creates belongs to that account and group, and the engine's
// lock files stay the group's (run as root, the engine would give them to its
// own). `directory` is where the work writes: made and given to the account
// when it is missing and `create` is set, and checked to be writable.
void becomeInstallationAccount(const QString& directory, bool create)
{
#ifdef Q_OS_UNIX
    // The account is named after the operators' group. With no such name, or when not running as
    // root, nothing changes and the work goes on as the current user.
    const QString account = talvera::operatorGroup();
    if (account.isEmpty() || geteuid() != 0)
        return;
    // A missing account is an error rather than a reason to keep working as root.
    const passwd* pw = getpwnam(QFile::encodeName(account).constData());
    if (!pw)
        throw talvera::db::DatabaseError(QStringLiteral("A conta de sistema \"%1\" não existe neste computador; "
                                                        "reinstale o pacote do Talvera, que a cria.")
                                             .arg(account));
    const uid_t uid = pw->pw_uid;
    const gid_t gid = pw->pw_gid;
    // The directory is made only when `create` is set and it is missing. It is chowned while the
    // process is still root, because after the switch below the process could no longer give the
    // directory away.
    if (create && !directory.isEmpty() && !QFileInfo::exists(directory)) {
        const QByteArray path = QFile::encodeName(directory);
        if (!QDir().mkpath(directory) || ::chown(path.constData(), uid, gid) != 0 || ::chmod(path.constData(), 0755) != 0)
            throw talvera::db::DatabaseError(QStringLiteral("Não foi possível criar o diretório %1").arg(directory));
    }
    // setgroups and setgid must come before setuid: once setuid drops root, the process can no
    // longer change its groups. Afterwards the account's primary group is its only group.
    if (::setgroups(1, &gid) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0)
        throw talvera::db::DatabaseError(
            QStringLiteral("Não foi possível passar a trabalhar com a conta \"%1\"").arg(account));
    // Checked after the switch, so the test uses the account's rights rather than root's.
    if (!directory.isEmpty() && ::access(QFile::encodeName(directory).constData(), W_OK | X_OK) != 0)
        throw talvera::db::DatabaseError(QStringLiteral("O diretório %1 não pode ser gravado pela conta \"%2\", com a "
                                                        "qual o talvera-makedata trabalha. Dê o diretório a ela: "
                                                        "chown %2:%2 %1")
                                             .arg(directory, account));
#else
    Q_UNUSED(directory)
    Q_UNUSED(create)
#endif
}

// A password typed on the terminal, without showing it.
QString askPassword(const QString& prompt, QTextStream& err)
{
#ifdef Q_OS_UNIX
    // Without a terminal there is nothing to ask, and the empty result reads to the caller as "no
    // password given".
    if (!::isatty(STDIN_FILENO))
        return {};
    err << prompt;
    err.flush();
    // Echo is off only around the one readLine, and the saved settings are put back afterwards.
    // The newline is written because the user's Enter was not shown.
    termios saved {};
    ::tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    QTextStream in(stdin);
    const QString line = in.readLine();
    ::tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    err << '\n';
    return line;
#else
    Q_UNUSED(prompt)
    Q_UNUSED(err)
    return {};
#endif
}

// Validates everything before connecting: the user name, then the database (taken from the
// settings file when none is given), which must be on a server, then the administrator's
// credentials and then the password. Only after that does it connect, check that the database is a
// main one, set the user's password and grant the role.
int grant(const QString& user, QString database, QTextStream& out, QTextStream& err)
{
    using talvera::db::DatabaseError;
    talvera::schema::checkUserName(user);
    if (database.isEmpty()) {
        talvera::InstallationSettings settings;
        talvera::readSettingsFile(talvera::settingsFilePath(), settings);
        if (settings.stateServer.isEmpty() || settings.stateDatabase.isEmpty())
            throw DatabaseError(QStringLiteral("Indique SERVIDOR:BANCO: o arquivo de configurações %1 não diz "
                                               "endereco e banco em [servidor]")
                                    .arg(talvera::settingsFilePath()));
        database = settings.stateConnection();
    }
    talvera::db::Database admin(QStringLiteral("administrador"));
    admin.setDatabaseName(database);
    if (!admin.isRemote())
        throw DatabaseError(QStringLiteral("--grant trabalha num banco do servidor (SERVIDOR:BANCO), não em %1")
                                .arg(database));
    const QString adminUser = qEnvironmentVariable("ISC_USER");
    const QString adminPassword = qEnvironmentVariable("ISC_PASSWORD");
    if (adminUser.isEmpty() || adminPassword.isEmpty())
        throw DatabaseError(QStringLiteral("Defina ISC_USER e ISC_PASSWORD com o usuário e a senha do "
                                           "administrador do servidor"));
    QString password = qEnvironmentVariable("TALVERA_PASSWORD");
    if (password.isEmpty()) {
        password = askPassword(QStringLiteral("Senha de %1: ").arg(user.toUpper()), err);
        // The second prompt comes only when the first answer is not empty. An empty first answer
        // falls through to the empty-password error below.
        if (!password.isEmpty() && password != askPassword(QStringLiteral("A mesma senha outra vez: "), err))
            throw DatabaseError(QStringLiteral("As duas senhas digitadas são diferentes"));
    }
    if (password.isEmpty())
        throw DatabaseError(QStringLiteral("Defina TALVERA_PASSWORD com a senha de %1, ou rode o comando num "
                                           "terminal, que a pede")
                                .arg(user.toUpper()));
    // The administrator signs in with the credentials from ISC_USER and ISC_PASSWORD. The database
    // is treated as coming from outside before it is opened, as restore.cpp does for restored
    // files.
    admin.setParams({QStringLiteral("user_name=") + adminUser, QStringLiteral("password=") + adminPassword});
    talvera::db::treatAsOutside(admin);
    admin.open();
    // Any database whose tables do not make it Main is refused before any user or grant is
    // touched.
    const auto kind = talvera::schema::detectKind(admin);
    if (kind != talvera::schema::Kind::Main)
        throw DatabaseError(QStringLiteral("%1 não é um banco principal nem um arquivo morto do programa").arg(database));
    talvera::schema::setServerUser(admin, user, password);
    talvera::schema::grantProgramRole(admin, user);
    admin.close();
    // Lists the same statements that grantProgramRole ran, rebuilt from programGrants.
    out << QStringLiteral("O usuário %1 tem o papel %2 em %3, com os direitos que o programa usa:\n")
               .arg(user.toUpper(), QLatin1String(talvera::schema::kProgramRole), database);
    for (const QString& g : talvera::schema::programGrants())
        out << "  " << g << '\n';
    return 0;
}

// The account switch is made with `create` off, so the target's directory must already exist and
// be writable by the account. The exit code is 1 when the tables match no known database, and
// otherwise 0 only when there are no differences beyond notes.
int restore(const QString& backup, const QString& file, bool force, QTextStream& out)
{
    // Opened with the rights of whoever runs the command, before they are given up.
    const std::unique_ptr<QFile> opened = talvera::schema::openBackup(backup);
    becomeInstallationAccount(QFileInfo(file).absolutePath(), false);
    const auto result = talvera::schema::restoreBackup(*opened, file, force, [&](const QString& step) {
        out << step << '\n';
        out.flush();
    });
    out << "Cópia de segurança restaurada em " << result.file << '\n';
    for (const QString& index : result.indexesCreated)
        out << "Índice de velocidade criado: " << index << '\n';
    // By this point restoreBackup has already moved the restored file into place. An unknown kind
    // still makes the exit code 1, even though the file stays.
    if (!result.kind) {
        out << "O banco restaurado não tem as tabelas de nenhum dos bancos do programa.\n";
        return 1;
    }
    out << talvera::schema::describe(result.differences);
    const int differences = countDifferences(result.differences);
    out << summary(differences) << '\n';
    return differences == 0 ? 0 : 1;
}

} // namespace

// Options may come in any order among the positional arguments. --help ends the run at once with 0
// wherever it appears, and any other unknown "--" word ends it with 2.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // The same lock directory and engine configuration as the program: two
    // engines that use different ones on one file can corrupt it.
    talvera::configureEmbeddedEngine();
    QTextStream err(stderr);
    QTextStream out(stdout);
    QStringList positional;
    bool force = false;
    bool empty = false;
    QString mode;
    for (const QString& arg : app.arguments().mid(1)) {
        if (arg == QLatin1String("--force"))
            force = true;
        else if (arg == QLatin1String("--empty"))
            empty = true;
        else if (arg == QLatin1String("--restore") || arg == QLatin1String("--check")
                 || arg == QLatin1String("--grant")) {
            // A second mode, even the same one repeated, is refused.
            if (!mode.isEmpty())
                return usage(err, QStringLiteral("Use só uma de --restore, --check e --grant"));
            mode = arg;
        } else if (arg == QLatin1String("--help") || arg == QLatin1String("-h")) {
            out << kUsage;
            return 0;
        } else if (!arg.startsWith(QLatin1String("--")))
            positional << arg;
        else
            return usage(err, QStringLiteral("Opção desconhecida: ") + arg);
    }
    try {
        if (mode == QLatin1String("--restore")) {
            // Each mode refuses the flags that do not apply to it: --empty with --restore, and
            // --force or --empty with --grant and --check.
            if (positional.size() != 2 || empty)
                return usage(err, QStringLiteral("--restore precisa de CÓPIA e ARQUIVO"));
            return restore(positional.at(0), positional.at(1), force, out);
        }
        if (mode == QLatin1String("--grant")) {
            if (positional.isEmpty() || positional.size() > 2 || force || empty)
                return usage(err, QStringLiteral("--grant precisa de USUÁRIO e, se quiser, SERVIDOR:BANCO"));
            // An empty directory means only the account switch happens, with no directory made or
            // checked.
            becomeInstallationAccount({}, false);
            // value(1) is an empty string when only USER is given, which makes grant read the
            // server from the settings file.
            return grant(positional.at(0), positional.value(1), out, err);
        }
        if (mode == QLatin1String("--check")) {
            if (positional.size() != 1 || force || empty)
                return usage(err, QStringLiteral("--check precisa só de DIRETÓRIO"));
            becomeInstallationAccount({}, false);
            return check(positional.at(0), out);
        }
        // With no mode, exactly one DIRETÓRIO is required.
        if (positional.size() != 1)
            return usage(err);
        // The absolute path is passed so that the directory made and chowned is the one
        // createDataDirectory then uses.
        becomeInstallationAccount(QDir(positional.at(0)).absolutePath(), true);
        talvera::schema::DataDirectoryOptions options;
        options.overwrite = force;
        // Demonstration data is written unless --empty was given.
        options.demo = !empty;
        talvera::schema::createDataDirectory(positional.at(0), options);
        out << "Bancos de dados criados em " << positional.at(0) << '\n';
        return 0;
    } catch (const std::exception& e) {
        out.flush();
        err << QString::fromUtf8(e.what()) << '\n';
        return 1;
    }
}
