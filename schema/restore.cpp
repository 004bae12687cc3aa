#include "schema/restore.h"

#include "core/config.h"
#include "core/database.h"
#include "core/installation.h"
#include "core/outside.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <filesystem>
#include <system_error>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#ifdef _WIN32
#include <windows.h>
#endif

namespace talvera::schema {

namespace {

QString gbakProgram()
{
#ifdef Q_OS_WIN
    // The installer puts the engine's gbak beside the program.
    const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/gbak.exe");
    if (QFileInfo::exists(beside))
        return beside;
#endif
    QString found = QStandardPaths::findExecutable(QStringLiteral("gbak"));
    if (found.isEmpty())
        found = QStandardPaths::findExecutable(QStringLiteral("gbak"), {QStringLiteral("/usr/bin"),
                                                                        QStringLiteral("/usr/sbin")});
    if (found.isEmpty())
        throw db::DatabaseError(QStringLiteral("O programa gbak do Firebird não foi encontrado; "
                                               "instale o pacote firebird3.0-utils"));
    return found;
}

// Removes the half-made file unless the work reached its end.
class PartialFile {
public:
    explicit PartialFile(QString path) : path_(std::move(path)) {}
    ~PartialFile()
    {
        if (!kept_)
            QFile::remove(path_);
    }
    PartialFile(const PartialFile&) = delete;
    PartialFile& operator=(const PartialFile&) = delete;
    const QString& path() const { return path_; }
    void keep() { kept_ = true; }

private:
    QString path_;
    bool kept_ = false;
};

// The Firebird engine holds an exclusive lock on every database file it has
// open, in the program as in a server. Replacing such a file would leave its
// user writing into a file that is no longer there.
bool inUse(const QString& path)
{
#ifdef Q_OS_UNIX
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool busy = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd); // also releases the lock when it was taken
    return busy;
#elif defined(_WIN32)
    // The engine shares its files for reading and writing; a file that cannot
    // be opened for this process alone is open elsewhere.
    const HANDLE file = CreateFileW(reinterpret_cast<const wchar_t*>(QDir::toNativeSeparators(path).utf16()),
                                    GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError() == ERROR_SHARING_VIOLATION;
    CloseHandle(file);
    return false;
#else
    Q_UNUSED(path);
    return false;
#endif
}

// A link would have the restore write wherever it points.
void refuseLink(const QString& path)
{
    if (QFileInfo(path).isSymLink())
        throw db::DatabaseError(
            QStringLiteral("O arquivo %1 é um link simbólico; o talvera-makedata não grava através de links").arg(path));
}

void refuseInUse(const QString& path)
{
    if (QFileInfo::exists(path) && inUse(path))
        throw db::DatabaseError(QStringLiteral("O arquivo %1 está em uso (pelo programa ou pelo servidor Firebird); "
                                               "feche-o antes de substituí-lo")
                                    .arg(path));
}

// The restored file is a database from outside: its own code does not run.
void openDatabase(db::Database& database, const QString& path)
{
    database.setDatabaseName(path);
    db::treatAsOutside(database);
    database.setParam(QStringLiteral("password"), InstallationSettings::fromBuild().localPassword);
    database.open();
}

} // namespace

std::unique_ptr<QFile> openBackup(const QString& backup)
{
    const QString shown = QFileInfo(backup).absoluteFilePath();
    auto file = std::make_unique<QFile>(backup);
#ifdef Q_OS_UNIX
    // Without waiting for a writer, should it be a FIFO.
    const int fd = ::open(QFile::encodeName(backup).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool opened = fd >= 0;
        if (opened)
            ::close(fd);
        throw db::DatabaseError(opened ? QStringLiteral("A cópia de segurança %1 não é um arquivo comum").arg(shown)
                                       : QStringLiteral("A cópia de segurança %1 não existe ou não pode ser lida")
                                             .arg(shown));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw db::DatabaseError(QStringLiteral("A cópia de segurança %1 não pode ser lida").arg(shown));
    }
#else
    if (!QFileInfo(backup).isFile() || !file->open(QIODevice::ReadOnly))
        throw db::DatabaseError(QStringLiteral("A cópia de segurança %1 não existe ou não pode ser lida").arg(shown));
#endif
    return file;
}

RestoreResult restoreBackup(const QString& backup, const QString& file, bool overwrite,
                            const std::function<void(const QString&)>& progress)
{
    const std::unique_ptr<QFile> opened = openBackup(backup);
    return restoreBackup(*opened, file, overwrite, progress);
}

RestoreResult restoreBackup(QFile& backup, const QString& file, bool overwrite,
                            const std::function<void(const QString&)>& progress)
{
    auto say = [&](const QString& text) {
        if (progress)
            progress(text);
    };
    const QFileInfo source(backup.fileName());
    const QFileInfo target(file);
    if (!target.absoluteDir().exists())
        throw db::DatabaseError(QStringLiteral("O diretório %1 não existe").arg(target.absolutePath()));
    if (source.absoluteFilePath() == target.absoluteFilePath())
        throw db::DatabaseError(QStringLiteral("A cópia de segurança e o banco de dados restaurado "
                                               "não podem ser o mesmo arquivo"));
    refuseLink(target.absoluteFilePath());
    if (target.exists() && !overwrite)
        throw db::DatabaseError(QStringLiteral("O arquivo %1 já existe; use --force para substituí-lo")
                                    .arg(target.absoluteFilePath()));
    const QString finalPath = target.absoluteFilePath();
    refuseInUse(finalPath);

    // The restore goes to a file of its own beside the target; the target is
    // replaced only when the new database is complete.
    PartialFile partial(finalPath + QStringLiteral(".restaurando"));
    const QFileInfo leftOver(partial.path());
    if ((leftOver.exists() || leftOver.isSymLink()) && !QFile::remove(partial.path()))
        throw db::DatabaseError(QStringLiteral("Não foi possível apagar %1").arg(partial.path()));

    say(QStringLiteral("Restaurando %1 em %2...").arg(source.absoluteFilePath(), finalPath));
    QProcess gbak;
    gbak.setProcessChannelMode(QProcess::MergedChannels);
    // gbak makes a new file nobody else has open: the system's engine
    // configuration serves it, with the same lock directory as the program.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("FIREBIRD"));
    gbak.setProcessEnvironment(environment);
    // gbak reads the backup from its standard input, the file already open.
    backup.seek(0);
#ifdef Q_OS_UNIX
    const int fd = backup.handle();
    gbak.setChildProcessModifier([fd] { ::dup2(fd, STDIN_FILENO); });
#else
    gbak.setStandardInputFile(backup.fileName());
#endif
    gbak.start(gbakProgram(), {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                               QStringLiteral("stdin"), partial.path()});
    if (!gbak.waitForStarted())
        throw db::DatabaseError(QStringLiteral("Não foi possível executar o gbak: %1").arg(gbak.errorString()));
    gbak.waitForFinished(-1);
    const QString output = QString::fromLocal8Bit(gbak.readAll()).trimmed();
    if (gbak.exitStatus() != QProcess::NormalExit || gbak.exitCode() != 0 || !QFileInfo::exists(partial.path()))
        throw db::DatabaseError(QStringLiteral("Não foi possível restaurar a cópia de segurança %1: %2")
                                    .arg(source.absoluteFilePath(),
                                         output.isEmpty() ? QStringLiteral("o gbak terminou com erro") : output));

    RestoreResult result;
    result.file = finalPath;
    {
        db::Database database;
        openDatabase(database, partial.path());
        result.kind = detectKind(database);
        if (result.kind == Kind::Main) {
            say(QStringLiteral("Criando os índices de velocidade..."));
            try {
                result.indexesCreated = createSpeedIndexes(database, *result.kind);
            } catch (const db::DatabaseError& e) {
                database.abandon();
                throw db::DatabaseError(
                    QStringLiteral("Não foi possível criar os índices de velocidade em %1: %2").arg(finalPath, e.message()));
            }
        }
        database.close();
    }

    refuseInUse(finalPath);
    std::error_code error;
    std::filesystem::rename(QFile::encodeName(partial.path()).toStdString(),
                            QFile::encodeName(finalPath).toStdString(), error);
    if (error)
        throw db::DatabaseError(QStringLiteral("Não foi possível gravar %1: %2")
                                    .arg(finalPath, QString::fromLocal8Bit(error.message().c_str())));
    partial.keep();

    if (result.kind) {
        db::Database database;
        openDatabase(database, finalPath);
        result.differences = compareSchema(database, *result.kind);
        database.close();
    }
    return result;
}

} // namespace talvera::schema
