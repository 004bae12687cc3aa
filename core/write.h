#pragma once
// The write convention and the end of an operator's action.

#include "core/errors.h"

#include <QString>

#include <functional>

namespace talvera::db {

class Transaction;

// The write convention: start the transaction if needed, run the work, commit
// with retaining; on any error roll back with retaining and report it.
// A failure caused by another operator (`concurrent`) carries a Portuguese
// message of its own in `error`, never the engine's text.
// A fault of the place (`kind` ConnectionLost or Place) carries the
// Portuguese sentence in `error` and the engine's text in `details`.
struct WriteResult {
    bool ok = true;
    QString error;
    bool cancelled = false;
    DatabaseError::Kind kind = DatabaseError::Kind::Other;
    QString details;
    bool concurrent() const { return DatabaseError::isConcurrent(kind); }
    explicit operator bool() const { return ok; }
};
WriteResult guardedWrite(Transaction& tr, const std::function<void()>& work);

// An operation is an operator's action (a click, a field exit) from its start
// to its end. When one ends, endOperation() ends the read-write transaction of
// every connection of the thread for good, so that nothing is held open
// between operations and the next one starts from what is committed by then.
// The general queries' cursors close; the datasets keep theirs.
// Commits every active read-write transaction of this thread's connections.
void endOperation();

} // namespace talvera::db
