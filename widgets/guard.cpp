#include "widgets/guard.h"

#include "core/recovery.h"
#include "core/write.h"
#include "widgets/messages.h"

#include <QString>
#include <QtGlobal>

namespace talvera::widgets {

void showDatabaseFailure(const QString& lead, const QString& message, db::DatabaseError::Kind kind,
                         const QString& details)
{
    // Whatever the error said, a connection the server no longer answers is
    // the cause: the first failure after a cut may be a cursor or a
    // transaction the connection took with it.
    const db::Recovery recovery = db::recoverLostConnections();
    if (kind != db::DatabaseError::Kind::ConnectionLost && !recovery.any()) {
        messages().error(lead + message, details);
        return;
    }
    const QString engine = details.isEmpty() ? message : details;
    messages().error(lead + db::connectionLostMessage() + u'\n' + db::recoveryText(recovery), engine);
}

} // namespace talvera::widgets

namespace talvera::widgets::detail {

void reportException(std::exception_ptr error) noexcept
{
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const db::DatabaseError& e) {
        try {
            showDatabaseFailure({}, e.message(), e.kind(), e.details());
            return;
        } catch (...) {
            text = e.message();
        }
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
        text = QStringLiteral("Erro inesperado.");
    }
    if (text.trimmed().isEmpty())
        text = QStringLiteral("Erro inesperado.");
    try {
        messages().error(text);
    } catch (...) {
        // The error box itself failed: the log is all that is left.
        qCritical("%s", qUtf8Printable(text));
    }
}

namespace {
thread_local int depth = 0;
}

bool enterOperation() noexcept
{
    return depth++ == 0;
}

bool leaveOperation(bool outermost) noexcept
{
    --depth;
    if (!outermost)
        return true;
    try {
        db::endOperation();
        return true;
    } catch (...) {
        reportException(std::current_exception());
        return false;
    }
}

} // namespace talvera::widgets::detail
