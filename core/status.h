#pragma once
// The engine's side of errors, for the data layer's own files: the master
// interface, the per-thread status object every call goes through, and the
// classification of what the engine refused into DatabaseError.
// Not part of the public headers: nothing outside core/ sees Firebird's API.

#include "core/errors.h"

#include <firebird/Interface.h>

#include <QStringList>

#include <utility>
#include <vector>

namespace talvera::db::fb {

Firebird::IMaster* master();

// Firebird's character set numbers of the two codes texts travel in: UTF-8,
// and Windows-1252 for databases without a character set.
inline constexpr unsigned kUtf8CharSet = 4;
inline constexpr unsigned kWin1252CharSet = 53;

// Whether the status vector holds the error code anywhere in its chain.
bool hasError(const Firebird::IStatus* status, ISC_STATUS code);
// The engine's own text of a failure.
QString statusText(const Firebird::IStatus* status);
// The failure as the operator is told it: a colleague's work in the
// operator's words, anything else as `what` followed by the engine's text.
[[noreturn]] void raise(const QString& what, const Firebird::IStatus* status);

// What a status vector holds: its error codes, its string arguments in order
// (a file's name, a host's), and the system's error number, if any.
struct StatusReading {
    std::vector<ISC_STATUS> codes;
    QStringList strings;
    int osError = 0;
    bool has(ISC_STATUS code) const;
};
StatusReading readStatus(const Firebird::IStatus* status);
// A fault of the place in the operator's words (a full disk naming the file
// and what is left, a read-only or vanished file, the lock directory); empty
// when the status is not one.
QString placeFault(const StatusReading& reading);
// Whether the status says the connection to the server is gone.
bool connectionLost(const StatusReading& reading);

// The status object of this thread, made ready for a call. One per thread is
// reused: allocating one per call shows in tight insert loops.
Firebird::IStatus* threadStatus();

// Runs a block with a throwing status wrapper and turns failures into DatabaseError.
template <class F>
auto call(const QString& what, F&& f) -> decltype(f(std::declval<Firebird::ThrowStatusWrapper&>()))
{
    Firebird::ThrowStatusWrapper status(threadStatus());
    try {
        return f(status);
    } catch (const Firebird::FbException& e) {
        raise(what, e.getStatus());
    }
}

// Ends an interface's life without reporting: for clean-up on a path that is
// already failing, where the engine may have gone away.
template <class I, class F>
void quietly(I* object, F&& f)
{
    Firebird::CheckStatusWrapper status(master()->getStatus());
    f(object, &status);
    if (status.getState() & Firebird::IStatus::STATE_ERRORS)
        object->release();
    status.dispose();
}

} // namespace talvera::db::fb
