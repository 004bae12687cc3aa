// Reconnecting after the server closed a connection.

#include "core/recovery.h"

#include "core/dataset.h"
#include "core/internal.h"

#include <vector>

namespace talvera::db {

Recovery recoverLostConnections()
{
    Recovery recovery;
    for (Database* d : fb::connectionsOfThisThread()) {
        if (!d->connected() || d->answers())
            continue;
        // The lists on show, to be read again once the connection is back.
        std::vector<Dataset*> open;
        for (Query* q : d->queries()) {
            if (auto* ds = dynamic_cast<Dataset*>(q); ds && ds->isOpen())
                open.push_back(ds);
        }
        d->dropLost();
        try {
            d->open();
        } catch (const DatabaseError& e) {
            recovery.stillDown << d->databaseName();
            if (recovery.stillDownWhy.isEmpty())
                recovery.stillDownWhy = e.message();
            for (Dataset* ds : open)
                ds->close();
            continue;
        }
        recovery.reconnected << d->databaseName();
        for (Dataset* ds : open) {
            if (ds->isOpen())
                continue; // opened already, as another's lookup
            try {
                ds->open();
            } catch (const DatabaseError&) {
                ds->close(); // the next action that reads it says why
            }
        }
    }
    return recovery;
}

QString recoveryText(const Recovery& recovery)
{
    if (!recovery.stillDown.isEmpty())
        return recovery.stillDownWhy
               + QStringLiteral(" A próxima ação tentará conectar de novo; as listas voltam quando o servidor "
                                "responder.");
    if (!recovery.reconnected.isEmpty())
        return QStringLiteral("A conexão foi refeita e as listas foram lidas de novo; repita a operação.");
    return QStringLiteral("Repita a operação.");
}

} // namespace talvera::db
