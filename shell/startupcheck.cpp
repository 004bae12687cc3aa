/*
 * Runs the start-up checks main() and the main window need. prepareInstallation checks that the
 * account may operate, reads the settings file over the build's values, requires the state
 * password and raises the last year. The two schema checks list, per database, the tables and
 * columns schema::missingTablesAndColumns reports, in text that missingSchemaMessage wraps for
 * display.
 */
#include "shell/startupcheck.h"

#include "core/datamodule.h"
#include "core/errors.h"
#include "schema/schemacheck.h"

#include <QFileInfo>

namespace talvera {

namespace {

// Returns the database's name, a colon and a newline, then the described list. It returns empty
// when nothing is missing, so the callers' concatenation is empty only when every part is.
QString missingIn(db::Database& database, schema::Kind kind)
{
    const auto missing = schema::missingTablesAndColumns(database, kind);
    if (missing.empty())
        return {};
    return database.databaseName() + QStringLiteral(":\n") + schema::describe(missing);
}

} // namespace

// The checks stop at the first problem, in order: the operator, the settings file (its
// DatabaseError becomes the message), then the state password. lastYear is only ever raised, never
// lowered.
QString prepareInstallation(Edition edition, InstallationSettings& settings)
{
    const QString problem = operatorProblem();
    if (!problem.isEmpty())
        return problem;
    const QString path = settingsFilePath();
    try {
        readSettingsFile(path, settings);
    } catch (const db::DatabaseError& e) {
        return e.message();
    }
    if (edition == Edition::State && settings.statePassword.isEmpty())
        return QStringLiteral("A senha do servidor de banco de dados estadual não foi configurada. Preencha a chave "
                              "\"senha\" da seção [servidor] do arquivo %1, com a senha do usuário \"%2\" do "
                              "servidor %3.")
            .arg(path, settings.stateUser, settings.stateServer);
    if (settings.lastYear > lastYear())
        setLastYear(settings.lastYear);
    return {};
}

QString missingInVorqAndParameter(DataModule& dm)
{
    return missingIn(dm.dbVorqwin, schema::Kind::Vorq) + missingIn(dm.dbMun, schema::Kind::Parameter);
}

QString missingInMainAndArchive(DataModule& dm)
{
    QString missing = missingIn(dm.dbAih, schema::Kind::Main);
    // The archive is connected only by the consultations; its file is looked at
    // here so that they do not fail on it later. A missing file is their own
    // connection error.
    const QString archive = dm.settings.aih10;
    // The probe is a connection separate from the data module's. It is skipped for a remote name
    // or an absent file.
    db::Database probe;
    probe.setDatabaseName(archive);
    if (!probe.isRemote() && QFileInfo(archive).isFile()) {
        probe.setParam(QStringLiteral("Password"), dm.settings.senha2);
        probe.open();
        missing += missingIn(probe, schema::Kind::Main);
        probe.close();
    }
    return missing;
}

QString missingSchemaMessage(const QString& missing)
{
    return QStringLiteral("Os bancos de dados não têm as tabelas e colunas de que o programa precisa:\n\n%1\n"
                          "Confira os bancos com \"talvera-makedata --check\" no diretório do CONFIGBD.TXT "
                          "antes de usar o programa.")
        .arg(missing);
}

} // namespace talvera
