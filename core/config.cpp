#include "core/config.h"

#include "core/buildconfig.h"
#include "core/codepage.h"
#include "core/errors.h"
#include "core/installation.h"

#include <QFile>
#include <QFileInfo>

namespace talvera {

namespace {
int lastYearOverride = 0;
}

int lastYear()
{
    return lastYearOverride != 0 ? lastYearOverride : TALVERA_LAST_YEAR;
}

void setLastYear(int year)
{
    lastYearOverride = year;
}

QString readDataDirectory(const QString& configFile)
{
    QFile file(configFile);
    const QString shown = QFileInfo(configFile).absoluteFilePath();
    if (!file.exists())
        throw db::DatabaseError(
            QStringLiteral("Arquivo de configuração não encontrado: %1").arg(shown));
    // Whoever may change the file chooses the databases, and in the state
    // edition the server the operator's password is sent to.
    if (const QString untrusted = writableByOthers(configFile, false); !untrusted.isEmpty())
        throw db::DatabaseError(QStringLiteral("O arquivo de configuração %1 não pode ser usado: %2.").arg(shown, untrusted));
    if (!QFileInfo(configFile).isFile())
        throw db::DatabaseError(QStringLiteral("O arquivo de configuração %1 não é um arquivo comum.").arg(shown));
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw db::DatabaseError(QStringLiteral("Não foi possível ler o arquivo de configuração %1: %2")
                                    .arg(shown, file.errorString()));
    // The file is written by hand on Windows machines: take UTF-8 when it is
    // valid, otherwise read it as Windows-1252.
    const QByteArray raw = file.readLine();
    QString line = QString::fromUtf8(raw);
    if (line.contains(QChar::ReplacementCharacter))
        line = codepage::fromWin1252(raw);
    line = line.trimmed();
    if (line.isEmpty())
        throw db::DatabaseError(
            QStringLiteral("A primeira linha do arquivo de configuração %1 está vazia: "
                           "ela deve indicar o diretório dos bancos de dados")
                .arg(shown));
    return line;
}

} // namespace talvera
