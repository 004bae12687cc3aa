#pragma once
// What the data layer reports: one exception type with a Portuguese message
// for the operator, and what kind of refusal it was, so that a colleague's
// work at the same moment is told in the operator's words.

#include <QString>

#include <stdexcept>

namespace talvera::db {

// Any failure of the database layer, with a Portuguese message for the operator.
class DatabaseError : public std::runtime_error {
public:
    // What the engine refused, where another operator's work is the cause.
    enum class Kind {
        Other,
        Conflict,     // the same rows changed by another transaction at the same moment
        DuplicateKey, // a key another transaction already holds
        LockTimeout,  // another operator's open transaction held the rows too long
    };
    explicit DatabaseError(const QString& message, Kind kind = Kind::Other);
    QString message() const { return QString::fromUtf8(what()); }
    Kind kind() const { return kind_; }
    // A conflict, a duplicate key or a lock timeout: repeating the operation may succeed.
    bool concurrent() const { return kind_ != Kind::Other; }

private:
    Kind kind_;
};

// What the operator is told when another operator's work got in the way.
QString concurrentChangeMessage();
QString lockTimeoutMessage();

// Thrown by work that the operator cancelled; the write helper rolls it back.
class Cancelled : public DatabaseError {
public:
    using DatabaseError::DatabaseError;
};

} // namespace talvera::db
