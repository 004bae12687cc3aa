// Turns the engine's status vectors into DatabaseError: the refusals that
// another operator's work at the same moment causes get the operator's texts.

#include "core/status.h"

#include <QFileInfo>
#include <QLocale>
#include <QStorageInfo>

#include <algorithm>
#include <cerrno>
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

// Values of StatusReading::osError beyond errno's: a Windows file that ended
// early, and any other Windows error.
constexpr int kShortFile = -1;
constexpr int kOtherWindowsError = -2;

// A Windows system error (from the Windows engine, or from a Windows server
// the program talks to) in errno's terms, which the rules below speak.
int errnoOfWindowsError(long code)
{
    switch (code) {
    case 2:  // ERROR_FILE_NOT_FOUND
    case 3:  // ERROR_PATH_NOT_FOUND
        return ENOENT;
    case 5: // ERROR_ACCESS_DENIED
        return EACCES;
    case 19: // ERROR_WRITE_PROTECT
        return EROFS;
    case 38: // ERROR_HANDLE_EOF: a file shorter than a database's first page
        return kShortFile;
    case 39:  // ERROR_HANDLE_DISK_FULL
    case 112: // ERROR_DISK_FULL
        return ENOSPC;
    case 10061: // WSAECONNREFUSED
        return ECONNREFUSED;
    default:
        return kOtherWindowsError;
    }
}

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

StatusReading readStatus(const IStatus* status)
{
    StatusReading r;
    for (const ISC_STATUS* v = status->getErrors(); v && *v != isc_arg_end;) {
        const ISC_STATUS kind = *v++;
        switch (kind) {
        case isc_arg_gds:
            r.codes.push_back(*v++);
            break;
        case isc_arg_string:
        case isc_arg_interpreted:
        case isc_arg_sql_state:
            r.strings << QString::fromLocal8Bit(reinterpret_cast<const char*>(*v++));
            break;
        case isc_arg_cstring: {
            const auto length = static_cast<qsizetype>(*v++);
            r.strings << QString::fromLocal8Bit(reinterpret_cast<const char*>(*v++), length);
            break;
        }
        case isc_arg_unix:
            r.osError = static_cast<int>(*v++);
            break;
        case isc_arg_win32:
            r.osError = errnoOfWindowsError(static_cast<long>(*v++));
            break;
        default:
            ++v;
        }
    }
    return r;
}

bool StatusReading::has(ISC_STATUS code) const
{
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

namespace {

// The free space of the file system a file is on, in words.
QString freeSpaceOf(const QString& file)
{
    const QStorageInfo storage(QFileInfo(file).absolutePath());
    if (!storage.isValid())
        return {};
    return QLocale(QLocale::Portuguese, QLocale::Brazil).formattedDataSize(storage.bytesAvailable());
}

} // namespace

QString placeFault(const StatusReading& r)
{
    if (r.has(isc_lock_dir_access))
        return QStringLiteral("O diretório de travas do Firebird%1 não existe ou não pode ser usado; nada foi gravado. "
                              "Peça ao administrador que o recrie (reinstalar o programa o recria) e repita a "
                              "operação.")
            .arg(r.strings.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(r.strings.last()));
    if (r.has(isc_read_only_database) || r.has(isc_read_only))
        return QStringLiteral("O banco de dados está aberto somente para leitura (o arquivo, ou o disco em que ele "
                              "está, não aceita gravação); nada foi gravado. Peça ao administrador que devolva a "
                              "permissão de gravação e repita a operação.");
    // A file that ends before a database's first page is no database: not a
    // fault of the place.
    if (!r.has(isc_io_error) || r.osError == kShortFile)
        return {};
    // "I/O error during <operation> for file <name>", then the system's reason.
    const QString file = r.strings.size() > 1 ? r.strings.at(1) : QString();
    switch (r.osError) {
    case ENOSPC: {
        const QString free = freeSpaceOf(file);
        return QStringLiteral("Não há espaço livre no disco do arquivo %1%2; nada foi gravado. Libere espaço nesse "
                              "disco e repita a operação.")
            .arg(file, free.isEmpty() ? QString() : QStringLiteral(" (restam %1 livres)").arg(free));
    }
    case EROFS:
    case EACCES:
    case EPERM:
        return QStringLiteral("O arquivo %1 não pode ser gravado: ele, ou o disco em que está, aceita só leitura; "
                              "nada foi gravado. Peça ao administrador que devolva a permissão de gravação e repita "
                              "a operação.")
            .arg(file);
    case ENOENT:
        return QStringLiteral("O arquivo %1 não existe mais (foi removido ou movido); nada foi gravado. Peça ao "
                              "administrador que o recoloque no lugar e repita a operação.")
            .arg(file);
    default:
        return QStringLiteral("O sistema não conseguiu ler ou gravar o arquivo %1; nada foi gravado. Verifique o "
                              "disco e repita a operação.")
            .arg(file);
    }
}

bool connectionLost(const StatusReading& r)
{
    for (const ISC_STATUS code : {isc_net_read_err, isc_net_write_err, isc_network_error, isc_lost_db_connection,
                                  isc_att_shutdown, isc_shutdown, isc_conn_lost})
        if (r.has(code))
            return true;
    return false;
}

void raise(const QString& what, const IStatus* status)
{
    const QString text = statusText(status);
    const DatabaseError::Kind kind = errorKind(status);
    const StatusReading reading = readStatus(status);
    threadStatus(); // the shared object is clean again for the next call
    if (kind == DatabaseError::Kind::LockTimeout)
        throw DatabaseError(lockTimeoutMessage(), kind);
    if (kind != DatabaseError::Kind::Other)
        throw DatabaseError(concurrentChangeMessage(), kind);
    // The place's faults in the operator's words, the engine's text apart.
    if (connectionLost(reading))
        throw DatabaseError(connectionLostMessage(), DatabaseError::Kind::ConnectionLost, text);
    if (const QString fault = placeFault(reading); !fault.isEmpty())
        throw DatabaseError(fault, DatabaseError::Kind::Place, text);
    throw DatabaseError(what.isEmpty() ? text : what + QStringLiteral(":\n") + text);
}

} // namespace fb

} // namespace talvera::db
