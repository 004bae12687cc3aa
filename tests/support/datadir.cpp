#include "tests/support/datadir.h"

#include "core/database.h"
#include "core/outside.h"
#include "core/query.h"
#include "schema/grant.h"
#include "schema/schema.h"

#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QTextStream>

#include <map>
#include <memory>
#include <stdexcept>

namespace talvera::test {

namespace {

// Templates live in the build tree, keyed by a hash of the schema and demo
// sources, so the many test processes of one run share them.
QString templateDir(DataDir::Content content, const QString& charset)
{
    static std::map<std::pair<DataDir::Content, QString>, QString> paths;
    auto found = paths.find({content, charset});
    if (found != paths.end())
        return found->second;
    QString name = content == DataDir::Content::Demo ? QStringLiteral("demo") : QStringLiteral("empty");
    if (charset != QLatin1String("WIN1252"))
        name += u'-' + charset;
    const QString root = QStringLiteral(TALVERA_TEST_TEMPLATES) + u'/' + name;
    QDir().mkpath(QStringLiteral(TALVERA_TEST_TEMPLATES));
    // One process makes the templates at a time: granting the role opens the
    // engine's security database, which an embedded engine in Super mode
    // holds for itself alone.
    QLockFile making(QStringLiteral(TALVERA_TEST_TEMPLATES) + QStringLiteral("/making.lock"));
    making.setStaleLockTime(0);
    if (!QFile::exists(root + QStringLiteral("/CONFIGBD.TXT")) && !making.lock())
        throw std::runtime_error("cannot lock the templates' directory");
    if (!QFile::exists(root + QStringLiteral("/CONFIGBD.TXT"))) {
        QTemporaryDir work(QStringLiteral(TALVERA_TEST_TEMPLATES) + u'/' + name + QStringLiteral("-XXXXXX"));
        if (!work.isValid())
            throw std::runtime_error("cannot create a temporary directory");
        schema::DataDirectoryOptions options;
        options.demo = content == DataDir::Content::Demo;
        options.forcedWrites = false;
        options.charset = charset;
        schema::createDataDirectory(work.path(), options);
        // The state edition's tests sign in as the program's own user, with
        // the role talvera-makedata --grant gives a main or archive database.
        for (const char* file : {"TALVERA.GDB", "TALVERA10.GDB"}) {
            db::Database database;
            database.setDatabaseName(work.path() + u'/' + QLatin1String(file));
            schema::grantProgramRole(database, QStringLiteral(TALVERA_TEST_APP_USER));
            database.close();
        }
        if (QDir().rename(work.path(), root))
            work.setAutoRemove(false);
    }
    making.unlock();
    paths[{content, charset}] = root;
    return root;
}

} // namespace

DataDir::DataDir(Content content) : DataDir(content, QStringLiteral("WIN1252")) {}

DataDir::DataDir(Content content, const QString& charset)
{
    if (!dir_.isValid())
        throw std::runtime_error("cannot create a temporary directory");
    const QString from = templateDir(content, charset);
    for (const char* name : {"TALVERA.GDB", "TALVERA10.GDB", "PELDRO.GDB", "VORQ.GDB"}) {
        if (!QFile::copy(from + u'/' + QLatin1String(name), file(QLatin1String(name))))
            throw std::runtime_error("cannot copy a template database");
        QFile(file(QLatin1String(name))).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    writeConfig(prefix());
}

QString DataDir::prefix() const
{
    return QDir(dir_.path()).absolutePath() + u'/';
}

void DataDir::writeConfig(const QString& firstLine) const
{
    QFile f(configFile());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        throw std::runtime_error("cannot write CONFIGBD.TXT");
    QTextStream(&f) << firstLine << '\n';
}

QString DataDir::serverFile(const QString& name) const
{
    const QString local = file(name);
#ifdef _WIN32
    // Under Wine the tests' files are on drive Z:, Wine's name for Linux's
    // root (the Windows test run keeps its temporary files there), and the
    // loopback server runs on Linux: it needs the Linux path.
    if (local.startsWith(QLatin1String("Z:"), Qt::CaseInsensitive))
        return QDir::fromNativeSeparators(local.mid(2));
#endif
    return local;
}

InstallationSettings installationFor(const DataDir& dir, const QString& database)
{
    InstallationSettings s = InstallationSettings::fromBuild();
    s.stateServer = QStringLiteral("127.0.0.1");
    s.stateDatabase = database.isEmpty() ? dir.serverFile(QStringLiteral("TALVERA.GDB")) : database;
    s.builtinDir = dir.prefix();
    s.stateUser = QStringLiteral(TALVERA_TEST_APP_USER);
    s.statePassword = QStringLiteral(TALVERA_TEST_APP_PASSWORD);
    s.stateRole = QLatin1String(schema::kProgramRole);
    return s;
}

QString readOutside(const QString& file, const QString& sql)
{
    db::Database database;
    database.setDatabaseName(file);
    db::treatAsOutside(database);
    db::Query q(database);
    q.setSql(sql);
    q.open();
    const QString value = q.value(0).toString();
    q.close();
    database.close();
    return value;
}

void asAdministrator(db::Database& admin, const db::Database& program)
{
    admin.setDatabaseName(program.databaseName());
    admin.setParams({QStringLiteral("user_name=SYSDBA"),
                     QStringLiteral("password=") + (program.isRemote() ? QStringLiteral(TALVERA_TEST_SERVER_PASSWORD)
                                                                       : InstallationSettings::fromBuild().localPassword)});
}

} // namespace talvera::test
