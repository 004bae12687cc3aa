#include "schema/restore.h"

#include "core/config.h"
#include "core/database.h"
#include "core/installation.h"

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
#include <unistd.h>
#endif

namespace talvera::schema {

namespace {

QString gbakProgram()
{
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
#else
    Q_UNUSED(path);
    return false;
#endif
}

void refuseInUse(const QString& path)
{
    if (QFileInfo::exists(path) && inUse(path))
        throw db::DatabaseError(QStringLiteral("O arquivo %1 está em uso (pelo programa ou pelo servidor Firebird); "
                                               "feche-o antes de substituí-lo")
                                    .arg(path));
}

void openDatabase(db::Database& database, const QString& path)
{
    database.setDatabaseName(path);
    database.setParam(QStringLiteral("password"), InstallationSettings::fromBuild().localPassword);
    database.open();
}

} // namespace

RestoreResult restoreBackup(const QString& backup, const QString& file, bool overwrite,
                            const std::function<void(const QString&)>& progress)
{
    auto say = [&](const QString& text) {
        if (progress)
            progress(text);
    };
    const QFileInfo source(backup);
    const QFileInfo target(file);
    if (!source.isFile() || !source.isReadable())
        throw db::DatabaseError(QStringLiteral("A cópia de segurança %1 não existe ou não pode ser lida")
                                    .arg(source.absoluteFilePath()));
    if (!target.absoluteDir().exists())
        throw db::DatabaseError(QStringLiteral("O diretório %1 não existe").arg(target.absolutePath()));
    if (source.absoluteFilePath() == target.absoluteFilePath())
        throw db::DatabaseError(QStringLiteral("A cópia de segurança e o banco de dados restaurado "
                                               "não podem ser o mesmo arquivo"));
    if (target.exists() && !overwrite)
        throw db::DatabaseError(QStringLiteral("O arquivo %1 já existe; use --force para substituí-lo")
                                    .arg(target.absoluteFilePath()));
    const QString finalPath = target.absoluteFilePath();
    refuseInUse(finalPath);

    // The restore goes to a file of its own beside the target; the target is
    // replaced only when the new database is complete.
    PartialFile partial(finalPath + QStringLiteral(".restaurando"));
    if (QFileInfo::exists(partial.path()) && !QFile::remove(partial.path()))
        throw db::DatabaseError(QStringLiteral("Não foi possível apagar %1").arg(partial.path()));

    say(QStringLiteral("Restaurando %1 em %2...").arg(source.absoluteFilePath(), finalPath));
    QProcess gbak;
    gbak.setProcessChannelMode(QProcess::MergedChannels);
    gbak.start(gbakProgram(), {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
                               source.absoluteFilePath(), partial.path()});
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
