#pragma once
// What the data layer reports: one exception type with a Portuguese message
// for the operator, and what kind of refusal it was, so that a colleague's
// work at the same moment, and a fault of the place the program runs in (a
// lost connection, a full disk, a read-only file, a server that refuses), are
// told in the operator's words, the engine's own text kept apart as details.

#include <QString>

#include <stdexcept>

namespace talvera::db {

// Any failure of the database layer, with a Portuguese message for the operator.
class DatabaseError : public std::runtime_error {
public:
    // What the engine refused, where another operator's work is the cause.
    enum class Kind {
        Other,
        Conflict,       // the same rows changed by another transaction at the same moment
        DuplicateKey,   // a key another transaction already holds
        LockTimeout,    // another operator's open transaction held the rows too long
        ConnectionLost, // the server closed the connection (a restart, the network, an idle timeout)
        Place,          // the place refused: disk full, a read-only or missing file, a server that refuses
    };
    explicit DatabaseError(const QString& message, Kind kind = Kind::Other, const QString& details = {});
    QString message() const { return QString::fromUtf8(what()); }
    Kind kind() const { return kind_; }
    // The engine's own text, for a "details" part of the message; empty when
    // the message already holds it.
    const QString& details() const { return details_; }
    // A conflict, a duplicate key or a lock timeout: repeating the operation may succeed.
    bool concurrent() const { return isConcurrent(kind_); }
    static bool isConcurrent(Kind kind)
    {
        return kind == Kind::Conflict || kind == Kind::DuplicateKey || kind == Kind::LockTimeout;
    }

private:
    Kind kind_;
    QString details_;
};

// What the operator is told when another operator's work got in the way.
QString concurrentChangeMessage();
QString lockTimeoutMessage();
// ... and when the server closed the connection in the middle of an operation.
QString connectionLostMessage();

// Thrown by work that the operator cancelled; the write helper rolls it back.
class Cancelled : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

} // namespace talvera::db
