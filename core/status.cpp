// Turns the engine's status vectors into DatabaseError: the refusals that
// another operator's work at the same moment causes get the operator's texts.

#include "core/status.h"

#include <cstring>

using namespace Firebird;

namespace talvera::db {

namespace fb {

IMaster* master()
{
    static IMaster* m = fb_get_master_interface();
    return m;
}

IStatus* threadStatus()
{
    thread_local IStatus* shared = master()->getStatus();
    shared->init();
    return shared;
}

bool hasError(const IStatus* status, ISC_STATUS code)
{
    for (const ISC_STATUS* v = status->getErrors(); v && *v != isc_arg_end;) {
        const ISC_STATUS kind = *v++;
        if (kind == isc_arg_gds && *v == code)
            return true;
        ++v; // every argument kind is followed by one value, except the interpreted string
        if (kind == isc_arg_cstring)
            ++v;
    }
    return false;
}

QString statusText(const IStatus* status)
{
    char buffer[2048];
    master()->getUtilInterface()->formatStatus(buffer, sizeof(buffer), const_cast<IStatus*>(status));
    return QString::fromUtf8(buffer).trimmed();
}

namespace {

// The engine's bare text for a row another transaction deleted, and
// committed, while this one waited to change it.
bool erasedMeanwhile(const IStatus* status)
{
    const ISC_STATUS* v = status->getErrors();
    return v && v[0] == isc_arg_gds && v[1] == isc_random && v[2] == isc_arg_string
           && std::strcmp(reinterpret_cast<const char*>(v[3]), "cannot update erased record") == 0;
}

// Refusals caused by another transaction at the same moment. A wait for a row
// that runs out comes as an update conflict or a duplicate key, like the real thing.
DatabaseError::Kind errorKind(const IStatus* status)
{
    using Kind = DatabaseError::Kind;
    if (hasError(status, isc_lock_timeout))
        return Kind::LockTimeout;
    if (hasError(status, isc_unique_key_violation) || hasError(status, isc_no_dup))
        return Kind::DuplicateKey;
    if (hasError(status, isc_update_conflict) || hasError(status, isc_deadlock) || hasError(status, isc_lock_conflict)
        || erasedMeanwhile(status))
        return Kind::Conflict;
    return Kind::Other;
}

} // namespace

void raise(const QString& what, const IStatus* status)
{
    const QString text = statusText(status);
    const DatabaseError::Kind kind = errorKind(status);
    threadStatus(); // the shared object is clean again for the next call
    if (kind == DatabaseError::Kind::LockTimeout)
        throw DatabaseError(lockTimeoutMessage(), kind);
    if (kind != DatabaseError::Kind::Other)
        throw DatabaseError(concurrentChangeMessage(), kind);
    throw DatabaseError(what.isEmpty() ? text : what + QStringLiteral(":\n") + text);
}

} // namespace fb

} // namespace talvera::db
