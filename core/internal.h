#pragma once
// What the data layer's files share with each other and nobody else: starting
// a transaction on a bare attachment, the connections of a thread, and the
// signal handlers the client library must not take over.

#include <firebird/Interface.h>

#include <vector>

namespace talvera::db {

class Database;

namespace fb {

// Read committed, record versions; a writing one waits a bounded time for
// rows another transaction holds. The connection also uses it for the read
// of its character set, before any Transaction object is in use.
Firebird::ITransaction* startReadCommitted(Firebird::ThrowStatusWrapper& st, Firebird::IAttachment* attachment,
                                           bool readOnly);

// The connections created on the calling thread, for the end of an operation.
std::vector<Database*> connectionsOfThisThread();

// Puts back the signal handlers the program keeps; the client library
// installs its own at an attachment.
void restoreKeptHandlers();

} // namespace fb

} // namespace talvera::db
