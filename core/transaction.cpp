// Transactions: every one reads committed data; a writing one waits a bounded
// time for rows another transaction holds. A transaction starts when start()
// is called or when a query first needs one; it ends with commit() or
// rollback(), which close the cursors that read in it first.

#include "core/transaction.h"

#include "core/database.h"
#include "core/query.h"
#include "core/status.h"
#include "core/internal.h"

using namespace Firebird;

namespace talvera::db {

Transaction::Transaction(Database& db, bool readOnly) : db_(db), readOnly_(readOnly) {}

Transaction::~Transaction()
{
    if (handle_) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

void Transaction::start()
{
    if (handle_)
        return;
    if (!db_.connected())
        db_.open();
    handle_ = fb::call(QStringLiteral("Erro ao iniciar a transação"), [&](ThrowStatusWrapper& st) {
        return fb::startReadCommitted(st, db_.attachment(), readOnly_);
    });
    starter_ = nullptr;
}

void Transaction::startedBy(Query* q) { starter_ = q; }

// Its connection is gone: the handle is let go without a word to the server.
void Transaction::dropLost()
{
    if (handle_)
        fb::quietly(handle_, [](ITransaction* t, CheckStatusWrapper* st) { t->rollback(st); });
    handle_ = nullptr;
    starter_ = nullptr;
}

void Transaction::closeCursors()
{
    for (Query* q : db_.queries_) {
        if (&q->transaction() == this)
            q->closeCursor();
    }
}

void Transaction::commit()
{
    if (!handle_)
        return;
    closeCursors();
    fb::call(QStringLiteral("Erro ao gravar a transação"), [&](ThrowStatusWrapper& st) { handle_->commit(&st); });
    handle_ = nullptr;
    starter_ = nullptr;
}

void Transaction::rollback()
{
    if (!handle_)
        return;
    closeCursors();
    fb::call(QStringLiteral("Erro ao desfazer a transação"), [&](ThrowStatusWrapper& st) { handle_->rollback(&st); });
    handle_ = nullptr;
    starter_ = nullptr;
}

void Transaction::commitRetaining()
{
    if (!handle_)
        start();
    fb::call(QStringLiteral("Erro ao gravar a transação"),
             [&](ThrowStatusWrapper& st) { handle_->commitRetaining(&st); });
}

void Transaction::rollbackRetaining()
{
    if (!handle_)
        return;
    fb::call(QStringLiteral("Erro ao desfazer a transação"),
             [&](ThrowStatusWrapper& st) { handle_->rollbackRetaining(&st); });
}

// A transaction that a query started by itself ends, committed, when that query
// closes while no other query of the connection still has a cursor open.
void Transaction::queryClosed(Query* q)
{
    if (!handle_ || starter_ != q)
        return;
    for (Query* other : db_.queries_) {
        if (other->isOpen() && &other->transaction() == this)
            return;
    }
    commit();
}

} // namespace talvera::db

namespace talvera::db::fb {

ITransaction* startReadCommitted(ThrowStatusWrapper& st, IAttachment* attachment, bool readOnly)
{
    IXpbBuilder* tpb = master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::TPB, nullptr, 0);
    tpb->insertTag(&st, isc_tpb_read_committed);
    tpb->insertTag(&st, isc_tpb_rec_version);
    if (readOnly) {
        tpb->insertTag(&st, isc_tpb_read);
    } else {
        tpb->insertTag(&st, isc_tpb_write);
        tpb->insertTag(&st, isc_tpb_wait);
        tpb->insertInt(&st, isc_tpb_lock_timeout, Transaction::kLockTimeoutSeconds);
    }
    ITransaction* started = nullptr;
    try {
        started = attachment->startTransaction(&st, tpb->getBufferLength(&st), tpb->getBuffer(&st));
    } catch (...) {
        tpb->dispose();
        throw;
    }
    tpb->dispose();
    return started;
}

} // namespace talvera::db::fb
