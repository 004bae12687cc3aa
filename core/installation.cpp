// Installation settings: the settings file, the trust placed in files that
// steer the program, and what a packaged installation asks of the account
// that runs it.

#include "core/installation.h"

#include "core/buildconfig.h"
#include "core/codepage.h"
#include "core/errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#ifndef _WIN32
#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>
#endif

namespace talvera {

namespace {

// Far more than a settings file ever holds.
constexpr qint64 kMaxSettingsBytes = 64 * 1024;

[[noreturn]] void refuse(const QString& path, const QString& why)
{
    throw db::DatabaseError(QStringLiteral("O arquivo de configurações %1 não pode ser usado: %2.").arg(path, why));
}

// A value without the comment that may follow it: a ';' or '#' after a
// blank starts one, so a password may hold either sign elsewhere. A value in
// double quotes is taken as it stands between them.
QString valueOf(const QString& raw)
{
    // The value is trimmed before anything else, so a quote sign counts only as the first
    // character after the blanks that follow '='.
    const QString text = raw.trimmed();
    // A quoted value ends at the next double quote; without a closing quote the value is empty.
    // For example "a;b" ; note gives a;b.
    if (text.startsWith(u'"')) {
        const qsizetype end = text.indexOf(u'"', 1);
        return end < 0 ? QString() : text.mid(1, end - 1);
    }
    // The scan starts at the second character because a comment sign counts only after a blank.
    // For example abc#d ; note gives abc#d, while abc#d keeps its '#'.
    for (qsizetype i = 1; i < text.size(); ++i) {
        if ((text[i] == u';' || text[i] == u'#') && text[i - 1].isSpace())
            return text.left(i).trimmed();
    }
    return text;
}

#ifndef _WIN32
bool trustedOwner(uid_t owner)
{
    // Accepts root (uid 0) or the effective user of this process.
    return owner == 0 || owner == geteuid();
}

QString userName(uid_t uid)
{
    // Falls back to the numeric uid when the account has no passwd entry, so the message still
    // names something.
    const passwd* pw = getpwuid(uid);
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(uid);
}
#endif

} // namespace

// Starts from the values compiled into the build; readSettingsFile may then replace some of them
// with the settings file's values.
InstallationSettings InstallationSettings::fromBuild()
{
    InstallationSettings s;
    s.builtinDir = QStringLiteral(TALVERA_BUILTIN_DIR);
    s.localPassword = QStringLiteral(TALVERA_LOCAL_PASSWORD);
    return s;
}

QString settingsFilePath()
{
    // A non-empty TALVERA_CONF replaces the platform's default path outright.
    const QString named = qEnvironmentVariable("TALVERA_CONF");
    if (!named.isEmpty())
        return named;
#ifdef _WIN32
    // Without a ProgramData variable, the file is looked for under C:\ProgramData.
    const QString programData = qEnvironmentVariable("ProgramData", QStringLiteral("C:\\ProgramData"));
    return QDir::toNativeSeparators(programData + QStringLiteral("/Talvera/talvera.conf"));
#else
    return QStringLiteral("/etc/talvera/talvera.conf");
#endif
}

// Returns an empty string when nothing objects, and otherwise a Portuguese reason fragment that
// readSettingsFile completes into a sentence. On Windows the result is always empty.
QString writableByOthers(const QString& path, bool ownerTrusted)
{
#ifdef _WIN32
    // Windows keeps who may write in access lists, which the installer sets.
    Q_UNUSED(path)
    Q_UNUSED(ownerTrusted)
    return {};
#else
    const QFileInfo info(path);
    // The canonical path follows links, so the file that is checked is the one that is read. It is
    // empty for a missing file, and the absolute path is used then.
    const QString file = info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    struct stat st {};
    // A failed stat raises no objection here; readSettingsFile then refuses the file if it cannot
    // open it.
    if (::stat(QFile::encodeName(file).constData(), &st) != 0)
        return {};
    // Group or other write bits refuse the file; the mode is shown in octal, for example 0664 as
    // 664.
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return QStringLiteral("outros usuários além do dono podem alterá-lo (permissões %1)")
            .arg(QString::number(st.st_mode & 07777, 8));
    // The owner is checked only when ownerTrusted is set; readSettingsFile always passes true.
    if (ownerTrusted && !trustedOwner(st.st_uid))
        return QStringLiteral("ele pertence ao usuário %1, e não ao administrador (root)").arg(userName(st.st_uid));
    // The directory is the one holding the resolved file, not the one holding a link to it.
    const QString dir = QFileInfo(file).absolutePath();
    struct stat ds {};
    if (::stat(QFile::encodeName(dir).constData(), &ds) != 0)
        return {};
    // In a directory others may write, the file can be replaced; the sticky
    // bit (/tmp) lets only its owner do that.
    if ((ds.st_mode & (S_IWGRP | S_IWOTH)) && !(ds.st_mode & S_ISVTX))
        return QStringLiteral("outros usuários podem substituí-lo no diretório %1 (permissões %2)")
            .arg(dir, QString::number(ds.st_mode & 07777, 8));
    // The directory's owner must pass the same test as the file's owner.
    if (ownerTrusted && !trustedOwner(ds.st_uid))
        return QStringLiteral("o diretório %1 pertence ao usuário %2, e não ao administrador (root)")
            .arg(dir, userName(ds.st_uid));
    return {};
#endif
}

// A missing file leaves the settings as they were. Parsing fills a copy, and the copy is assigned
// only after every line passes, so a refusal part-way changes nothing.
void readSettingsFile(const QString& path, InstallationSettings& settings)
{
    QFile file(path);
    if (!file.exists())
        return;
    // A directory or device at that path is refused.
    if (!QFileInfo(path).isFile())
        refuse(path, QStringLiteral("não é um arquivo comum"));
    // Permissions are judged before the file is opened or any byte is read.
    const QString untrusted = writableByOthers(path, true);
    if (!untrusted.isEmpty())
        refuse(path, untrusted + QStringLiteral(", e quem o altera escolhe o servidor em que os outros operadores "
                                                "gravam e a senha que enviam"));
    if (!file.open(QIODevice::ReadOnly))
        refuse(path, file.errorString());
    // Reading one byte past the limit tells a file of exactly 64 KiB from a longer one.
    const QByteArray raw = file.read(kMaxSettingsBytes + 1);
    if (raw.size() > kMaxSettingsBytes)
        refuse(path, QStringLiteral("ele é grande demais para um arquivo de configurações"));
    // Written by hand, on Linux or Windows: UTF-8 when it is valid, otherwise Windows-1252.
    QString text = QString::fromUtf8(raw);
    // Any invalid UTF-8 sequence turns into replacement characters, and then the whole file is
    // decoded again as Windows-1252.
    if (text.contains(QChar::ReplacementCharacter))
        text = codepage::fromWin1252(raw);

    InstallationSettings read = settings;
    read.file = path;
    QString section;
    QStringList seen;
    const QStringList lines = text.split(u'\n');
    // n counts from 0, while the messages report n+1 as the line number.
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        const QString where = QStringLiteral("linha %1").arg(n + 1);
        // Only whole-line comments are skipped here; comments after a value are cut off by
        // valueOf.
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // A header without ']' gives an empty section name, which the next check refuses.
            // Names are lowercased, so [Servidor] is accepted.
            const qsizetype close = line.indexOf(u']');
            section = close < 0 ? QString() : line.mid(1, close - 1).trimmed().toLower();
            if (section != QLatin1String("servidor") && section != QLatin1String("geral"))
                refuse(path, QStringLiteral("%1: seção desconhecida \"%2\" (as seções são [servidor] e [geral])")
                                 .arg(where, line));
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // The line is refused when it has no '=' at all or when it starts with one.
        if (eq <= 0)
            refuse(path, QStringLiteral("%1: esperava \"chave = valor\"").arg(where));
        const QString key = line.left(eq).trimmed().toLower();
        const QString value = valueOf(line.mid(eq + 1));
        // Duplicates are tracked per section and key, so "banco" may appear once in each section.
        const QString qualified = u'[' + section + u']' + key;
        if (section.isEmpty())
            refuse(path, QStringLiteral("%1: a chave \"%2\" está fora de uma seção").arg(where, key));
        if (seen.contains(qualified))
            refuse(path, QStringLiteral("%1: a chave \"%2\" aparece mais de uma vez").arg(where, key));
        seen << qualified;
        // Only the keys that call required() must be non-empty; senha and papel may be empty.
        const auto required = [&] {
            if (value.isEmpty())
                refuse(path, QStringLiteral("%1: a chave \"%2\" está vazia").arg(where, key));
        };
        if (section == QLatin1String("servidor") && key == QLatin1String("endereco")) {
            required();
            static const QRegularExpression address(QStringLiteral("^[^\\s:/]+(/[0-9]{1,5})?$"));
            if (!address.match(value).hasMatch())
                refuse(path, QStringLiteral("%1: \"%2\" não é um endereço de servidor (nome ou número IP, e "
                                            "opcionalmente /porta, como 10.1.2.3/3050)")
                                 .arg(where, value));
            read.stateServer = value;
        } else if (section == QLatin1String("servidor") && key == QLatin1String("banco")) {
            required();
            read.stateDatabase = value;
        } else if (section == QLatin1String("servidor") && key == QLatin1String("usuario")) {
            required();
            read.stateUser = value;
        } else if (section == QLatin1String("servidor") && key == QLatin1String("senha")) {
            read.statePassword = value;
        } else if (section == QLatin1String("servidor") && key == QLatin1String("papel")) {
            read.stateRole = value;
        } else if (section == QLatin1String("geral") && key == QLatin1String("ultimo_ano")) {
            // An empty or non-numeric value fails toInt and gets the same refusal as a year
            // outside 2011–9999.
            bool ok = false;
            const int year = value.toInt(&ok);
            if (!ok || year < 2011 || year > 9999)
                refuse(path, QStringLiteral("%1: ultimo_ano deve ser um ano de 2011 em diante, não \"%2\"")
                                 .arg(where, value));
            read.lastYear = year;
        } else {
            // Any key not listed above is refused, naming the section it appeared in.
            refuse(path, QStringLiteral("%1: chave desconhecida \"%2\" na seção [%3]").arg(where, key, section));
        }
    }
    settings = read;
}

QString operatorGroup()
{
    return QStringLiteral(TALVERA_OPERATOR_GROUP);
}

QString engineLockDirectory()
{
    return QStringLiteral(TALVERA_LOCK_DIR);
}

QString engineConfigDirectory()
{
    // An empty directory is returned as it is, and configureEmbeddedEngine then sets no FIREBIRD
    // variable.
    const QString dir = QStringLiteral(TALVERA_ENGINE_DIR);
    // A relative directory lies beside the executable (links to it resolved).
    if (dir.isEmpty() || QDir::isAbsolutePath(dir))
        return dir;
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + u'/' + dir);
}

// FIREBIRD_LOCK is set only when a lock directory is built in, and FIREBIRD only when an engine
// directory is.
void configureEmbeddedEngine()
{
    const QString lock = engineLockDirectory();
    if (!lock.isEmpty())
        qputenv("FIREBIRD_LOCK", QFile::encodeName(lock));
    const QString config = engineConfigDirectory();
    if (config.isEmpty())
        return;
    qputenv("FIREBIRD", QFile::encodeName(config));
#ifndef _WIN32
    // The directory reaches the system's character-set module through a link.
    // The engine takes a module's entry points only from the file it loaded,
    // compared by real path, and the loader names a module by the path it was
    // opened with: loading it first by its real path makes the two agree.
    const QString intl = QFileInfo(config + QStringLiteral("/intl/libfbintl.so")).canonicalFilePath();
    // When the link does not resolve, the canonical path is empty and nothing is loaded; the
    // returned handle is not kept.
    if (!intl.isEmpty())
        dlopen(QFile::encodeName(intl).constData(), RTLD_LAZY);
#endif
}

// This form takes the group and the lock directory from the build.
QString operatorProblem()
{
    return operatorProblem(operatorGroup(), engineLockDirectory());
}

// Returns an empty string when the account may run the program, and otherwise one Portuguese
// message for the operator. Root is checked first, then group membership, then the lock
// directory's existence and access.
QString operatorProblem(const QString& group, const QString& lockDir)
{
#ifdef _WIN32
    Q_UNUSED(group)
    Q_UNUSED(lockDir)
    return {};
#else
    // Root is refused only when a lock directory is configured.
    if (!lockDir.isEmpty() && geteuid() == 0)
        return QStringLiteral("O Talvera não é usado pela conta do administrador (root): o que ela grava no "
                              "diretório de travas %1 impediria os operadores de abrir os bancos de dados. "
                              "Entre com a conta de um operador%2.")
            .arg(lockDir, group.isEmpty() ? QString() : QStringLiteral(" (do grupo \"%1\")").arg(group));
    // Root skips the group check, since it reaches here only when there is no lock directory.
    if (!group.isEmpty() && geteuid() != 0) {
        const QString account = userName(geteuid());
        const struct group* entry = getgrnam(QFile::encodeName(group).constData());
        if (!entry)
            return QStringLiteral("O grupo \"%1\", que reúne os operadores do Talvera, não existe neste computador. "
                                  "Reinstale o pacote do Talvera, que o cria.")
                .arg(group);
        // Membership counts the effective group as well as the supplementary ones. The first
        // getgroups call only asks how many there are; if the second call returns a different
        // count, only the effective group counts.
        bool member = getegid() == entry->gr_gid;
        const int count = getgroups(0, nullptr);
        std::vector<gid_t> groups(static_cast<size_t>(std::max(count, 0)));
        if (count > 0 && getgroups(count, groups.data()) == count)
            member = member || std::find(groups.begin(), groups.end(), entry->gr_gid) != groups.end();
        if (!member)
            return QStringLiteral("A conta \"%1\" não é de um operador do Talvera: ela não pertence ao grupo \"%2\". "
                                  "Peça ao administrador que a inclua nele (adduser %1 %2) e entre de novo na "
                                  "sessão.")
                .arg(account, group);
    }
    if (!lockDir.isEmpty()) {
        const QFileInfo info(lockDir);
        if (!info.isDir())
            return QStringLiteral("O diretório de travas dos bancos de dados, %1, não existe. Peça ao administrador "
                                  "que reinstale o pacote do Talvera, que o cria.")
                .arg(lockDir);
        // access() tests with the real user and group IDs, not the effective ones, and needs read,
        // write and search rights together.
        if (access(QFile::encodeName(lockDir).constData(), R_OK | W_OK | X_OK) != 0)
            return QStringLiteral("A conta \"%1\" não pode usar o diretório de travas dos bancos de dados, %2. "
                                  "Peça ao administrador que reinstale o pacote do Talvera, que o recria com as "
                                  "permissões do grupo \"%3\".")
                .arg(userName(geteuid()), lockDir, group);
    }
    return {};
#endif
}

} // namespace talvera
