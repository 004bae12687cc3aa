// The write helper and the end of an operation: where the program's writes
// commit (retaining, inside an operation) and where their transactions end.

#include "core/write.h"

#include "core/database.h"
#include "core/internal.h"

#include <QStringList>

namespace talvera::db {

WriteResult guardedWrite(Transaction& tr, const std::function<void()>& work)
{
    try {
        if (!tr.active())
            tr.start();
        tr.claim();
        work();
        tr.commitRetaining();
        return {};
    } catch (const std::exception& e) {
        WriteResult result{false, QString::fromUtf8(e.what()), dynamic_cast<const Cancelled*>(&e) != nullptr};
        if (const auto* refused = dynamic_cast<const DatabaseError*>(&e)) {
            result.kind = refused->kind();
            result.details = refused->details();
        }
        // A connection the server closed took the transaction with it: there
        // is nothing left to roll back, and asking would only fail again.
        if (result.kind == DatabaseError::Kind::ConnectionLost)
            return result;
        try {
            tr.rollbackRetaining();
        } catch (const std::exception& again) {
            result.error += u'\n' + QString::fromUtf8(again.what());
        }
        return result;
    }
}

void endOperation()
{
    QStringList failures;
    for (Database* d : fb::connectionsOfThisThread()) {
        Transaction& tr = d->transaction();
        if (!d->connected() || !tr.active())
            continue;
        try {
            tr.commit();
        } catch (const DatabaseError& e) {
            failures << e.message();
            try {
                tr.rollback();
            } catch (const DatabaseError&) {
            }
        }
    }
    if (!failures.isEmpty())
        throw DatabaseError(failures.join(u'\n'));
}

} // namespace talvera::db
