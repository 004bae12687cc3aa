// The data layer's error and the operator's texts for a colleague's work.

#include "core/errors.h"

namespace talvera::db {

// The message is kept as the UTF-8 text of std::runtime_error, which message() decodes back; kind
// and details are stored beside it.
DatabaseError::DatabaseError(const QString& message, Kind kind, const QString& details)
    : std::runtime_error(message.toStdString()), kind_(kind), details_(details)
{
}

// Fixed operator text for a conflict or duplicate key.
QString concurrentChangeMessage()
{
    return QStringLiteral("Outro operador alterou, ou está alterando, os mesmos dados neste mesmo momento; "
                          "nada foi gravado. Repita a operação.");
}

QString lockTimeoutMessage()
{
    return QStringLiteral("Os dados estão em uso por outro operador e não foram liberados a tempo; nada foi gravado. "
                          "Repita a operação em instantes.");
}

// Fixed operator text for a connection the server closed.
QString connectionLostMessage()
{
    return QStringLiteral("A conexão com o servidor de banco de dados foi perdida; a operação não foi gravada.");
}

} // namespace talvera::db
