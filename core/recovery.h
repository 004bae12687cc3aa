#pragma once
// After an operation met a connection the server closed (a restart, the
// network, the server's idle timeout): the connections are made again, and
// nothing the operation did is repeated behind the operator's back.

#include <QStringList>

namespace talvera::db {

struct Recovery {
    QStringList reconnected; // databases connected again, their lists reopened
    QStringList stillDown;   // databases that do not answer yet: the next action tries again
    QString stillDownWhy;    // the refusal of the first of them, in the operator's words
    bool any() const { return !reconnected.isEmpty() || !stillDown.isEmpty(); }
};

// Every connection of this thread that the server no longer answers lets go
// of it, attaches again with the same name and settings (the main or the
// archive database, as it was), and reopens the datasets that were open on
// it. One that cannot attach yet is left closed, its datasets empty.
Recovery recoverLostConnections();

// What the operator is told of it, after the message of the failed operation.
QString recoveryText(const Recovery& recovery);

} // namespace talvera::db
