/*
 * Wraps the Firebird client interfaces behind Database, Transaction and Query, with every engine
 * call made through call, which turns engine failures into DatabaseError with a kind. Database
 * attaches in UTF-8 and reattaches in Windows-1252 when the file has no character set. It owns a
 * write and a read Transaction and keeps the list of its queries. Query prepares its text, builds
 * an input message from QVariant parameters, rewrites the output description into a few plain
 * forms and decodes each fetched row into QVariants. The usual path is open → prepare →
 * ensureReady → buildInput → describeOutput → openCursor → fetchRow. guardedWrite and endOperation
 * end work, the latter for the connections registered by the calling thread.
 */
#include "core/firebird.h"

#include "core/codepage.h"
#include "core/sqltext.h"

#include <firebird/Interface.h>

#include <QDateTime>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <signal.h>

using namespace Firebird;

namespace talvera::db {

namespace {

IMaster* master()
{
    // The master interface is fetched on the first call and reused for the life of the process.
    static IMaster* m = fb_get_master_interface();
    return m;
}

// Firebird's character set numbers of the two codes texts travel in: UTF-8,
// and Windows-1252 for databases without a character set.
constexpr unsigned kUtf8CharSet = 4;
constexpr unsigned kWin1252CharSet = 53;

// Declared ahead because errorKind uses it before its definition further down.
bool hasError(const IStatus* status, ISC_STATUS code);

// The engine's bare text for a row another transaction deleted, and
// committed, while this one waited to change it.
bool erasedMeanwhile(const IStatus* status)
{
    // Matches only when the first entry of the status vector is isc_random with exactly this
    // string argument; the text sits in the vector as a pointer to characters.
    const ISC_STATUS* v = status->getErrors();
    return v && v[0] == isc_arg_gds && v[1] == isc_random && v[2] == isc_arg_string
           && std::strcmp(reinterpret_cast<const char*>(v[3]), "cannot update erased record") == 0;
}

// Refusals caused by another transaction at the same moment, told in the
// operator's words rather than the engine's. A wait for a row that runs out
// comes as an update conflict or a duplicate key, like the real thing.
DatabaseError::Kind errorKind(const IStatus* status)
{
    using Kind = DatabaseError::Kind;
    // Checked in this order, so a status carrying both a lock timeout and an update conflict
    // counts as LockTimeout, and a duplicate key is reported before a conflict.
    if (hasError(status, isc_lock_timeout))
        return Kind::LockTimeout;
    if (hasError(status, isc_unique_key_violation) || hasError(status, isc_no_dup))
        return Kind::DuplicateKey;
    if (hasError(status, isc_update_conflict) || hasError(status, isc_deadlock) || hasError(status, isc_lock_conflict)
        || erasedMeanwhile(status))
        return Kind::Conflict;
    return Kind::Other;
}

QString statusText(const FbException& e)
{
    // The engine's formatted text is cut to this buffer and trimmed of surrounding whitespace.
    char buffer[2048];
    master()->getUtilInterface()->formatStatus(buffer, sizeof(buffer), e.getStatus());
    return QString::fromUtf8(buffer).trimmed();
}

// Runs a block with a throwing status wrapper and turns failures into
// DatabaseError. One status object per thread is reused: allocating one per
// call shows in tight insert loops.
template <class F>
auto call(const QString& what, F&& f) -> decltype(f(std::declval<ThrowStatusWrapper&>()))
{
    // One status per thread, reset before each call so that errors from an earlier call on the
    // thread are not seen again.
    thread_local IStatus* shared = master()->getStatus();
    shared->init();
    ThrowStatusWrapper status(shared);
    try {
        return f(status);
    } catch (const FbException& e) {
        // Text and kind are read from the exception first; the shared status is then reset so that
        // the next call on this thread starts clean.
        const QString text = statusText(e);
        const DatabaseError::Kind kind = errorKind(e.getStatus());
        shared->init();
        // Concurrent refusals carry only the fixed operator text and lose the engine's. Other
        // failures join the label and the engine text: "Erro ao gravar a transação" and engine
        // text T give "Erro ao gravar a transação:\nT"; an empty label leaves T alone.
        if (kind == DatabaseError::Kind::LockTimeout)
            throw DatabaseError(lockTimeoutMessage(), kind);
        if (kind != DatabaseError::Kind::Other)
            throw DatabaseError(concurrentChangeMessage(), kind);
        throw DatabaseError(what.isEmpty() ? text : what + QStringLiteral(":\n") + text);
    }
}

// Clears the lowest bit, which marks a nullable type: SQL_VARYING | 1 becomes SQL_VARYING.
unsigned baseType(unsigned type) { return type & ~1u; }

// Used by buildInput to send blank text as null for these parameter types.
bool isNumericOrDate(unsigned type)
{
    switch (baseType(type)) {
    case SQL_SHORT: case SQL_LONG: case SQL_INT64: case SQL_FLOAT: case SQL_DOUBLE:
    case SQL_D_FLOAT: case SQL_TYPE_DATE: case SQL_TIMESTAMP: case SQL_TYPE_TIME:
    case SQL_BOOLEAN:
        return true;
    default:
        return false;
    }
}

QString connectionLabel(const QString& name)
{
    return QStringLiteral("Não foi possível conectar ao banco de dados \"%1\"").arg(name);
}

// Parameters are "name=value" lines. The name is compared trimmed and case-insensitively, the
// first match wins, and the value is returned untrimmed: for "key = v", asking for "KEY" returns "
// v". An absent name gives an empty string.
std::string dbParam(const QStringList& params, const QString& name)
{
    for (const QString& line : params) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(eq + 1).toStdString();
    }
    return {};
}

// A file whose on-disk structure another version of the engine wrote.
QString otherEngineMessage(const QString& name)
{
    return QStringLiteral("O banco de dados \"%1\" foi criado por outra versão do servidor de banco de dados "
                          "(Firebird) e não pode ser aberto por esta.\n"
                          "Para convertê-lo, faça uma cópia de segurança dele com o gbak do servidor antigo e "
                          "restaure-a aqui com o comando\n"
                          "talvera-makedata --restore BACKUP.FBK FILE.GDB\n"
                          "em que BACKUP.FBK é a cópia de segurança e FILE.GDB, o banco de dados a criar.")
        .arg(name);
}

// "Database already opened with engine instance, incompatible with current":
// another process holds the file in its own embedded engine.
constexpr ISC_STATUS kAlreadyOpened = 335545107;

// Walks the status vector, where a gds entry holds the error code and every other entry is
// followed by its value; it stops at isc_arg_end.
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

struct KeptHandler {
    int signal;
    void (*handler)(int);
};
std::vector<KeptHandler>& keptHandlers()
{
    static std::vector<KeptHandler> handlers;
    return handlers;
}

// Puts every kept handler back with an empty mask and SA_RESTART. It runs after each attachment in
// Database::open and whenever a handler is kept.
void installKeptHandlers()
{
    for (const KeptHandler& kept : keptHandlers()) {
        struct sigaction action {};
        action.sa_handler = kept.handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(kept.signal, &action, nullptr);
    }
}

// Set by the first shutdown so that later calls return at once.
bool engineDown = false;

// Param values in the form the input message carries them.
enum class Slot : char { Null = 'n', Text = 't', Int = 'i', Double = 'd', Date = 'a', Stamp = 's' };

} // namespace

// This constructor leaves details empty.
DatabaseError::DatabaseError(const QString& message, Kind kind)
    : std::runtime_error(message.toStdString()), kind_(kind)
{
}

QString concurrentChangeMessage()
{
    return QStringLiteral("Outro operador alterou, ou está alterando, os mesmos dados neste mesmo momento; "
                          "nada foi gravado. Repita a operação.");
}

QString lockTimeoutMessage()
{
    return QStringLiteral("Os dados estão em uso por outro operador e não foram liberados a tempo; nada foi gravado. "
                          "Repita a operação em instantes.");
}

namespace {

// The connections of each thread, for the end of an operation.
struct Registered {
    // Connection registered at construction and removed by its destructor.
    Database* database;
    // Thread that constructed the connection; endOperation ends only the calling thread's
    // connections.
    std::thread::id thread;
};
// Guards registry(), since connections are built and destroyed on different threads.
std::mutex registryMutex;
std::vector<Registered>& registry()
{
    static std::vector<Registered> all;
    return all;
}

} // namespace

// ---------------------------------------------------------------- Transaction

Transaction::Transaction(Database& db, bool readOnly) : db_(db), readOnly_(readOnly) {}

// An active transaction is rolled back on destruction; a failure there is swallowed.
Transaction::~Transaction()
{
    if (handle_) {
        try {
            rollback();
        } catch (...) {
        }
    }
}

namespace {

// Every transaction reads committed data; a writing one waits a bounded time
// for rows another transaction holds.
ITransaction* startReadCommitted(ThrowStatusWrapper& st, IAttachment* attachment, bool readOnly)
{
    // Every transaction reads committed data and takes the latest committed version of a row. A
    // read-only one is marked read; a writing one waits up to kLockTimeoutSeconds for rows held by
    // others before failing.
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
    // The builder is disposed whether the start succeeds or throws.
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

// Detaches, or at least lets go of, an attachment whose work is abandoned.
void detachQuietly(IAttachment* attachment)
{
    // Uses its own status so that a failure never throws. If the detach fails, the interface is
    // released so it is not left held.
    CheckStatusWrapper status(master()->getStatus());
    attachment->detach(&status);
    if (status.getState() & IStatus::STATE_ERRORS)
        attachment->release();
    status.dispose();
}

} // namespace

// A no-op while a transaction is active; the database is opened first when it is not connected.
void Transaction::start()
{
    if (handle_)
        return;
    if (!db_.connected())
        db_.open();
    handle_ = call(QStringLiteral("Erro ao iniciar a transação"), [&](ThrowStatusWrapper& st) {
        return startReadCommitted(st, db_.attachment(), readOnly_);
    });
    // A fresh transaction has no starter until Query::ensureReady names itself through startedBy.
    // Started any other way, it is never committed by queryClosed.
    starter_ = nullptr;
}

void Transaction::startedBy(Query* q) { starter_ = q; }

// Closes the cursors of the queries bound to this transaction, so that none is left on a
// transaction that has ended; queries of the other transaction are untouched.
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
    call(QStringLiteral("Erro ao gravar a transação"),
         [&](ThrowStatusWrapper& st) { handle_->commit(&st); });
    // The handle is cleared only after success; after a failed commit it stays, so that callers
    // such as detachAll and endOperation can still roll back.
    handle_ = nullptr;
    starter_ = nullptr;
}

void Transaction::rollback()
{
    if (!handle_)
        return;
    closeCursors();
    call(QStringLiteral("Erro ao desfazer a transação"),
         [&](ThrowStatusWrapper& st) { handle_->rollback(&st); });
    handle_ = nullptr;
    starter_ = nullptr;
}

// Starts a transaction if there is none. A retaining commit keeps the same handle open, and the
// cursors with it.
void Transaction::commitRetaining()
{
    if (!handle_)
        start();
    call(QStringLiteral("Erro ao gravar a transação"),
         [&](ThrowStatusWrapper& st) { handle_->commitRetaining(&st); });
}

// Does nothing without a transaction; otherwise it undoes the work since the last retaining commit
// and keeps the handle.
void Transaction::rollbackRetaining()
{
    if (!handle_)
        return;
    call(QStringLiteral("Erro ao desfazer a transação"),
         [&](ThrowStatusWrapper& st) { handle_->rollbackRetaining(&st); });
}

// A transaction that a query started by itself ends, committed, when that query
// closes while no other query of the connection still has a cursor open.
void Transaction::queryClosed(Query* q)
{
    // If another query of the connection still has a cursor open on this transaction, the commit
    // waits for the last one of them to close. Only the query named as starter triggers it.
    if (!handle_ || starter_ != q)
        return;
    for (Query* other : db_.queries_) {
        if (other->isOpen() && &other->transaction() == this)
            return;
    }
    commit();
}

// ------------------------------------------------------------------- Database

Database::Database(QString componentName)
    : componentName_(std::move(componentName)), transaction_(*this), readTransaction_(*this, true)
{
    // Registers the connection with the constructing thread for endOperation.
    std::lock_guard lock(registryMutex);
    registry().push_back({this, std::this_thread::get_id()});
}

Database::~Database()
{
    {
        std::lock_guard lock(registryMutex);
        auto& all = registry();
        // Removes every entry for this connection before closing it.
        all.erase(std::remove_if(all.begin(), all.end(), [this](const Registered& r) { return r.database == this; }),
                  all.end());
    }
    try {
        close();
    } catch (...) {
        // Nothing sensible to report while tearing down.
    }
    // Queries still attached after the close give up their prepared statements.
    for (Query* q : queries_)
        q->releaseStatement();
}

QString Database::param(const QString& name) const
{
    return QString::fromStdString(dbParam(params_, name));
}

// An existing line keeps its own spelling of the name and gets the new value. A new name is
// appended in lower case: "Password" with value x becomes "password=x".
void Database::setParam(const QString& name, const QString& value)
{
    for (QString& line : params_) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && line.left(eq).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
            line = line.left(eq + 1) + value;
            return;
        }
    }
    params_ << name.toLower() + u'=' + value;
}

// Already connected: nothing to do. beforeConnect runs before the name is checked, so it may set
// the name.
void Database::open()
{
    if (connected())
        return;
    if (beforeConnect)
        beforeConnect(*this);
    if (name_.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("O banco de dados %1 não tem nome definido").arg(componentName_));
    windows1252_ = false;
    charset_.clear();
    // The first attachment is always in UTF-8 and is used to read the database's own character
    // set.
    attachment_ = attachWith("UTF8");
    try {
        charset_ = readCharset();
        // A database without a character set holds Windows-1252 bytes, which
        // the engine passes through untouched: the connection then speaks
        // Windows-1252, so they are read and written as what they are.
        if (charset_ == QLatin1String("NONE")) {
            // std::exchange clears attachment_ before the new attach, so the catch below never
            // detaches the same attachment twice.
            detachQuietly(std::exchange(attachment_, nullptr));
            attachment_ = attachWith("WIN1252");
            windows1252_ = true;
        }
    } catch (...) {
        if (IAttachment* att = std::exchange(attachment_, nullptr))
            detachQuietly(att);
        windows1252_ = false;
        throw;
    }
    // The client library may install its own signal handlers on attachment, so the kept ones are
    // reinstalled after each open.
    installKeptHandlers();
}

IAttachment* Database::attachWith(const char* characterSet)
{
    // A copy of the name, used for both the message label and the file path.
    const QString name = name_;
    return call(connectionLabel(name), [&](ThrowStatusWrapper& st) {
        IXpbBuilder* dpb = master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        std::string user = dbParam(params_, QStringLiteral("user_name"));
        // Without a user_name parameter the attachment is made as SYSDBA; the password is sent
        // only when one is given.
        if (user.empty())
            user = "SYSDBA";
        dpb->insertString(&st, isc_dpb_user_name, user.c_str());
        const std::string password = dbParam(params_, QStringLiteral("password"));
        if (!password.empty())
            dpb->insertString(&st, isc_dpb_password, password.c_str());
        // The connection character set decides how texts are encoded and decoded on this
        // attachment.
        dpb->insertString(&st, isc_dpb_lc_ctype, characterSet);
        const QByteArray file = name.toUtf8();
        IAttachment* att = nullptr;
        try {
            att = master()->getDispatcher()->attachDatabase(&st, file.constData(),
                                                            dpb->getBufferLength(&st),
                                                            dpb->getBuffer(&st));
        } catch (const FbException& e) {
            dpb->dispose();
            // These two refusals get their own operator messages; any other engine failure is
            // rethrown, and call labels it with connectionLabel.
            if (hasError(e.getStatus(), kAlreadyOpened))
                throw DatabaseError(QStringLiteral("Os bancos de dados estão em uso por outra cópia do programa "
                                                   "neste computador (\"%1\"). Feche a outra cópia e tente de novo.")
                                        .arg(name));
            if (hasError(e.getStatus(), isc_wrong_ods))
                throw DatabaseError(otherEngineMessage(name));
            throw;
        } catch (...) {
            dpb->dispose();
            throw;
        }
        dpb->dispose();
        return att;
    });
}

// The default character set of the attached database; NONE when it has none.
QString Database::readCharset()
{
    // Uses its own read-only transaction and an output message built by hand: one nullable VARYING
    // of 256 bytes in UTF-8.
    return call(connectionLabel(name_), [&](ThrowStatusWrapper& st) {
        ITransaction* tr = startReadCommitted(st, attachment_, true);
        QString result;
        try {
            IMetadataBuilder* b = master()->getMetadataBuilder(&st, 1);
            b->setType(&st, 0, SQL_VARYING | 1u);
            b->setLength(&st, 0, 256);
            b->setCharSet(&st, 0, kUtf8CharSet);
            IMessageMetadata* out = b->getMetadata(&st);
            b->release();
            std::vector<unsigned char> buffer(out->getMessageLength(&st), 0);
            const unsigned offset = out->getOffset(&st, 0);
            const unsigned nullOffset = out->getNullOffset(&st, 0);
            try {
                attachment_->execute(&st, tr, 0, "select rdb$character_set_name from rdb$database",
                                     SQL_DIALECT_V6, nullptr, nullptr, out, buffer.data());
            } catch (...) {
                out->release();
                throw;
            }
            out->release();
            // The null indicator is a short; a VARYING value is a 2-byte length followed by that
            // many bytes.
            short isNull = 0;
            std::memcpy(&isNull, buffer.data() + nullOffset, sizeof(isNull));
            if (!isNull) {
                unsigned short len = 0;
                std::memcpy(&len, buffer.data() + offset, sizeof(len));
                result = QString::fromUtf8(reinterpret_cast<const char*>(buffer.data() + offset + sizeof(len)), len)
                             .trimmed()
                             .toUpper();
            }
            // Committed on success. On failure it is rolled back with a separate status, so that
            // the original exception is the one rethrown, and released if the rollback fails too.
            tr->commit(&st);
        } catch (...) {
            CheckStatusWrapper status(master()->getStatus());
            tr->rollback(&status);
            if (status.getState() & IStatus::STATE_ERRORS)
                tr->release();
            status.dispose();
            throw;
        }
        // A null or empty name is reported as NONE.
        return result.isEmpty() ? QStringLiteral("NONE") : result;
    });
}

namespace {

// Whether a character set has a character; sets not listed here are left to
// the engine to judge.
bool charsetHolds(const QString& charset, char32_t c)
{
    // NONE is judged as Windows-1252, and characters beyond 0xFFFF never fit it. ISO8859_1 holds
    // up to 0xFF and ASCII up to 0x7F. Any other set accepts everything.
    if (charset == QLatin1String("NONE") || charset == QLatin1String("WIN1252"))
        return c <= 0xFFFF && codepage::win1252Holds(QString(QChar(static_cast<char16_t>(c))));
    if (charset == QLatin1String("ISO8859_1"))
        return c <= 0xFF;
    if (charset == QLatin1String("ASCII"))
        return c <= 0x7F;
    return true;
}

} // namespace

// A connection speaking Windows-1252 is judged by those rules, whatever charset_ says.
bool Database::holds(const QString& text) const
{
    const QString set = windows1252_ ? QStringLiteral("NONE") : charset_;
    for (const char32_t c : text.toUcs4()) {
        if (!charsetHolds(set, c))
            return false;
    }
    return true;
}

QString Database::heldText(const QString& text) const
{
    if (holds(text))
        return text;
    const QString set = windows1252_ ? QStringLiteral("NONE") : charset_;
    QString out;
    for (const char32_t c : text.toUcs4())
        out += charsetHolds(set, c) ? QString::fromUcs4(&c, 1) : QStringLiteral("?");
    return out;
}

// Texts go out in the connection's code: Windows-1252 bytes after a NONE database, UTF-8
// otherwise.
QByteArray Database::encode(const QString& text) const
{
    return windows1252_ ? codepage::toWin1252(text) : text.toUtf8();
}

QString Database::decode(const char* bytes, qsizetype size) const
{
    return windows1252_ ? codepage::fromWin1252(QByteArray::fromRawData(bytes, size))
                        : QString::fromUtf8(bytes, size);
}

// A colon marks a server prefix. On Windows a colon at index 1 is a drive letter: "C:\x" is local
// and "srv:C:\x" remote. Elsewhere any colon past the first character counts.
bool Database::isRemote() const
{
    const qsizetype colon = name_.indexOf(u':');
#ifdef Q_OS_WIN
    return colon > 1; // "C:\\..." is a drive letter
#else
    return colon > 0;
#endif
}

void Database::close()
{
    detachAll(true);
}

void Database::abandon()
{
    detachAll(false);
}

// Order matters. Starters are cleared so that closing the queries commits nothing on its own.
// Cursors close, the read transaction ends, the write one is committed or rolled back, statements
// are released and the attachment is detached. Errors are gathered and thrown only at the end.
void Database::detachAll(bool commit)
{
    if (!attachment_)
        return;
    // The transactions end below, once, whichever query started them.
    transaction_.starter_ = nullptr;
    readTransaction_.starter_ = nullptr;
    for (Query* q : queries_)
        q->close();
    try {
        readTransaction_.commit(); // it changed nothing
    } catch (const DatabaseError&) {
        try {
            readTransaction_.rollback();
        } catch (const DatabaseError&) {
        }
    }
    // Whatever happens to the transaction, the connection goes: a failed
    // commit is reported after the detach, and nothing is left half-open.
    QString failure;
    try {
        if (commit)
            transaction_.commit();
        else
            transaction_.rollback();
    } catch (const DatabaseError& e) {
        failure = e.message();
        try {
            transaction_.rollback();
        } catch (const DatabaseError&) {
        }
    }
    for (Query* q : queries_)
        q->releaseStatement();
    IAttachment* attachment = std::exchange(attachment_, nullptr);
    try {
        call(QStringLiteral("Erro ao desconectar o banco de dados \"%1\"").arg(name_),
             [&](ThrowStatusWrapper& st) { attachment->detach(&st); });
    } catch (const DatabaseError& e) {
        // A failed detach leaves the interface with us: let it go.
        attachment->release();
        // Commit and detach failures are joined with a newline into one error.
        failure += (failure.isEmpty() ? QString() : QStringLiteral("\n")) + e.message();
    }
    if (!failure.isEmpty())
        throw DatabaseError(failure);
}

// Removes the query from the connection's list; called by the query's destructor.
void Database::detach(Query* q)
{
    queries_.erase(std::remove(queries_.begin(), queries_.end(), q), queries_.end());
}

// Creates the file as SYSDBA in dialect 3 with 8192-byte pages and the given default character
// set. forcedWrites false turns forced writes off.
void Database::create(const QString& path, const QString& password, const QString& charset,
                      bool forcedWrites)
{
    call(QStringLiteral("Não foi possível criar o banco de dados \"%1\"").arg(path), [&](ThrowStatusWrapper& st) {
        IXpbBuilder* dpb = master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&st, isc_dpb_password, password.toStdString().c_str());
        dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
        dpb->insertString(&st, isc_dpb_set_db_charset, charset.toStdString().c_str());
        dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
        dpb->insertInt(&st, isc_dpb_page_size, 8192);
        if (!forcedWrites)
            dpb->insertInt(&st, isc_dpb_force_write, 0);
        const QByteArray file = path.toUtf8();
        IAttachment* att = master()->getDispatcher()->createDatabase(
            &st, file.constData(), dpb->getBufferLength(&st), dpb->getBuffer(&st));
        dpb->dispose();
        // The new database is detached at once; callers attach through Database::open.
        att->detach(&st);
    });
}

// ---------------------------------------------------------------------- Query

Query::Query(Database& db, QString componentName) : db_(db), componentName_(std::move(componentName))
{
    // Each query registers with its connection, which closes and releases it on close and
    // destruction.
    db_.attach(this);
}

// Closes any cursor, swallowing errors, frees the statement and then leaves the connection's list.
Query::~Query()
{
    try {
        close();
    } catch (...) {
    }
    releaseStatement();
    db_.detach(this);
}

// A new text starts with the parameter check on: turning it off belongs to
// the one text that needs it, never to the next statement of the query.
void Query::clearSql()
{
    lines_.clear();
    paramCheck_ = true;
    sqlChanged_ = true;
}

// Marks the text changed so that the next prepare compares it again.
void Query::addLine(const QString& line)
{
    lines_ << line;
    sqlChanged_ = true;
}

void Query::setSql(const QString& sql)
{
    lines_ = sql.split(u'\n');
    paramCheck_ = true;
    sqlChanged_ = true;
}

// Negative indexes are ignored. The list grows with invalid values, which bind as null:
// setParam(3, x) on an empty list leaves indexes 0 to 2 null.
void Query::setParam(int index, const QVariant& value)
{
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= params_.size())
        params_.resize(static_cast<size_t>(index) + 1);
    params_[static_cast<size_t>(index)] = value;
}

// The parameters are set before prepare, which prepares the new text at once; the cursor only
// opens with open.
void Query::setStatement(const QString& sql, const QVariantList& params)
{
    close();
    clearSql();
    addLine(sql);
    clearParams();
    for (int i = 0; i < params.size(); ++i)
        setParam(i, params.at(i));
    prepare();
}

// A prepared statement counts its input metadata. Otherwise the text is counted: named parameters
// through toPositional when the check is on, raw "?" marks when it is off.
int Query::paramCount() const
{
    if (statement_ && statementInput_)
        return static_cast<int>(targetTypes_.size());
    return paramCheck_ ? static_cast<int>(toPositional(sqlText()).parameters.size())
                       : static_cast<int>(sqlText().count(u'?'));
}

// Closes the cursor and frees every interface the statement held; the next prepare starts from
// nothing.
void Query::releaseStatement()
{
    closeCursor();
    if (input_) { input_->release(); input_ = nullptr; }
    if (output_) { output_->release(); output_ = nullptr; }
    if (statementInput_) { statementInput_->release(); statementInput_ = nullptr; }
    if (statementOutput_) { statementOutput_->release(); statementOutput_ = nullptr; }
    if (statement_) {
        IStatus* st = master()->getStatus();
        CheckStatusWrapper status(st);
        statement_->free(&status);
        status.dispose();
        statement_ = nullptr;
    }
    inputShape_.clear();
    // The connection may come back in another character set: encode anew.
    textSources_.clear();
    preparedText_.clear();
    sqlChanged_ = true;
}

// A transaction started here is marked as this query's, so queryClosed may commit it when the
// query closes.
void Query::ensureReady()
{
    if (!db_.connected())
        db_.open();
    Transaction& tr = transaction();
    if (!tr.active()) {
        tr.start();
        tr.startedBy(this);
    }
}

// Returns early when nothing changed. If the text was rebuilt but reads the same as the prepared
// one, the statement is kept too.
void Query::prepare()
{
    if (statement_ && !sqlChanged_)
        return;
    const QString text = paramCheck_ ? toPositional(sqlText()).text : sqlText();
    sqlChanged_ = false;
    if (statement_ && text == preparedText_)
        return;
    close();
    releaseStatement();
    ensureReady();
    // Encoded in the connection's code, like parameter texts.
    const QByteArray utf8 = db_.encode(text);
    statement_ = call(QStringLiteral("Erro no comando SQL"), [&](ThrowStatusWrapper& st) {
        return db_.attachment()->prepare(&st, transaction().handle(), 0, utf8.constData(),
                                         SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
    });
    preparedText_ = text;
    call(QStringLiteral("Erro no comando SQL"), [&](ThrowStatusWrapper& st) {
        statementInput_ = statement_->getInputMetadata(&st);
        const unsigned count = statementInput_->getCount(&st);
        targetTypes_.resize(count);
        for (unsigned i = 0; i < count; ++i)
            targetTypes_[i] = baseType(statementInput_->getType(&st, i));
        // Flags tell open whether the statement has a cursor. A statement without one gets a
        // buffer for its single output row when it returns any columns.
        flags_ = statement_->getFlags(&st);
        if (!(flags_ & IStatement::FLAG_HAS_CURSOR)) {
            // Statements that return one row (EXECUTE BLOCK with RETURNS, RETURNING).
            statementOutput_ = statement_->getOutputMetadata(&st);
            if (statementOutput_->getCount(&st) > 0)
                singletonBuffer_.assign(statementOutput_->getMessageLength(&st), 0);
            else
                singletonBuffer_.clear();
        }
    });
}

// Builds an input message shaped after the values given, so the engine coerces
// them to the column types; the message layout is rebuilt only when the kinds
// or text sizes of the values change.
void Query::buildInput()
{
    // Each slot's shape packs the slot letter in the low byte and, for text, the capacity above
    // it. An unchanged shape reuses the last input message.
    const size_t count = targetTypes_.size();
    std::vector<char>& kinds = kindsScratch_;
    kinds.assign(count, static_cast<char>(Slot::Null));
    std::vector<QByteArray>& texts = texts_;
    texts.resize(count);
    textSources_.resize(count);
    // Each slot's shape: its kind, and for text the capacity of its layout.
    std::vector<unsigned>& shape = shapeScratch_;
    shape.assign(count, 0);
    for (size_t i = 0; i < count; ++i) {
        static const QVariant none;
        // Positions beyond the parameters given are sent as null.
        const QVariant& v = i < params_.size() ? params_[i] : none;
        Slot slot = Slot::Null;
        if (v.isValid() && !v.isNull()) {
            switch (v.typeId()) {
            case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
            case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
            case QMetaType::Long: case QMetaType::ULong: case QMetaType::Bool:
                slot = Slot::Int;
                break;
            case QMetaType::Double: case QMetaType::Float:
                slot = Slot::Double;
                break;
            case QMetaType::QDate:
                slot = Slot::Date;
                break;
            case QMetaType::QDateTime:
                slot = Slot::Stamp;
                break;
            default: {
                const QString s = v.toString();
                // Empty text into a numeric or date parameter is null.
                if (!(s.trimmed().isEmpty() && isNumericOrDate(targetTypes_[i]))) {
                    slot = Slot::Text;
                    // Loops rebind the same codes row after row: encode only a changed text.
                    if (textSources_[i] != s) {
                        // A connection in Windows-1252 refuses what that code cannot hold,
                        // as the engine does between character sets.
                        if (db_.windows1252Text() && !codepage::win1252Holds(s))
                            throw DatabaseError(
                                QStringLiteral("O texto \"%1\" tem caracteres que o banco de dados \"%2\" não pode "
                                               "guardar (Windows-1252)")
                                    .arg(s, db_.databaseName()));
                        texts[i] = db_.encode(s);
                        textSources_[i] = s;
                    }
                }
            }
            }
        }
        kinds[i] = static_cast<char>(slot);
        shape[i] = static_cast<unsigned>(slot);
        if (slot == Slot::Text) {
            // Text slots grow in steps so that similar values share one layout.
            unsigned cap = 32;
            while (cap < static_cast<unsigned>(texts[i].size()))
                cap *= 2;
            shape[i] |= cap << 8;
        }
    }

    // Metadata and buffer are rebuilt only when a slot's kind or text capacity differs from the
    // previous call.
    if (!input_ || shape != inputShape_) {
        if (input_) {
            input_->release();
            input_ = nullptr;
        }
        call(QStringLiteral("Erro nos parâmetros do comando"), [&](ThrowStatusWrapper& st) {
            IMetadataBuilder* b = master()->getMetadataBuilder(&st, static_cast<unsigned>(count));
            for (unsigned i = 0; i < count; ++i) {
                switch (static_cast<Slot>(kinds[i])) {
                case Slot::Null:
                    // A null keeps the statement's own description.
                    b->setType(&st, i, statementInput_->getType(&st, i) | 1u);
                    b->setSubType(&st, i, statementInput_->getSubType(&st, i));
                    b->setLength(&st, i, statementInput_->getLength(&st, i));
                    b->setScale(&st, i, statementInput_->getScale(&st, i));
                    b->setCharSet(&st, i, statementInput_->getCharSet(&st, i));
                    break;
                case Slot::Text:
                    b->setType(&st, i, SQL_VARYING | 1u);
                    b->setLength(&st, i, shape[i] >> 8);
                    b->setCharSet(&st, i, db_.windows1252Text() ? kWin1252CharSet : kUtf8CharSet);
                    break;
                case Slot::Int:
                    b->setType(&st, i, SQL_INT64 | 1u);
                    b->setLength(&st, i, sizeof(ISC_INT64));
                    b->setScale(&st, i, 0);
                    break;
                case Slot::Double:
                    b->setType(&st, i, SQL_DOUBLE | 1u);
                    b->setLength(&st, i, sizeof(double));
                    break;
                case Slot::Date:
                    b->setType(&st, i, SQL_TYPE_DATE | 1u);
                    b->setLength(&st, i, sizeof(ISC_DATE));
                    break;
                case Slot::Stamp:
                    b->setType(&st, i, SQL_TIMESTAMP | 1u);
                    b->setLength(&st, i, sizeof(ISC_TIMESTAMP));
                    break;
                }
            }
            input_ = b->getMetadata(&st);
            b->release();
            // A new buffer starts zeroed; offsets are cached for the fill below.
            inputBuffer_.assign(input_->getMessageLength(&st), 0);
            inputOffsets_.resize(count);
            for (unsigned i = 0; i < count; ++i)
                inputOffsets_[i] = {input_->getOffset(&st, i), input_->getNullOffset(&st, i)};
        });
        inputShape_ = shape;
    }

    IUtil* util = master()->getUtilInterface();
    unsigned char* buf = inputBuffer_.data();
    for (size_t i = 0; i < count; ++i) {
        auto* null = reinterpret_cast<short*>(buf + inputOffsets_[i].second);
        unsigned char* data = buf + inputOffsets_[i].first;
        *null = static_cast<Slot>(kinds[i]) == Slot::Null ? -1 : 0;
        const QVariant& v = params_.size() > i ? params_[i] : QVariant();
        switch (static_cast<Slot>(kinds[i])) {
        case Slot::Null:
            break;
        case Slot::Text: {
            const QByteArray& t = texts[i];
            // A VARYING value is a 2-byte length followed by the bytes, within the capacity chosen
            // above.
            const auto len = static_cast<unsigned short>(t.size());
            std::memcpy(data, &len, sizeof(len));
            std::memcpy(data + sizeof(len), t.constData(), len);
            break;
        }
        case Slot::Int: {
            const ISC_INT64 n = v.toLongLong();
            std::memcpy(data, &n, sizeof(n));
            break;
        }
        case Slot::Double: {
            const double d = v.toDouble();
            std::memcpy(data, &d, sizeof(d));
            break;
        }
        case Slot::Date: {
            const QDate d = v.toDate();
            const ISC_DATE enc = util->encodeDate(static_cast<unsigned>(d.year()),
                                                  static_cast<unsigned>(d.month()),
                                                  static_cast<unsigned>(d.day()));
            std::memcpy(data, &enc, sizeof(enc));
            break;
        }
        case Slot::Stamp: {
            const QDateTime dt = v.toDateTime();
            ISC_TIMESTAMP ts;
            ts.timestamp_date = util->encodeDate(static_cast<unsigned>(dt.date().year()),
                                                 static_cast<unsigned>(dt.date().month()),
                                                 static_cast<unsigned>(dt.date().day()));
            const QTime t = dt.time();
            ts.timestamp_time = util->encodeTime(static_cast<unsigned>(t.hour()),
                                                 static_cast<unsigned>(t.minute()),
                                                 static_cast<unsigned>(t.second()),
                                                 static_cast<unsigned>(t.msec() * 10));
            std::memcpy(data, &ts, sizeof(ts));
            break;
        }
        }
    }
}

// Asks for every column in a few plain forms. Fixed text becomes VARYING and blobs VARYING of
// 32000 in the connection's code. Floats become doubles, and so do scaled integers, so a NUMERIC
// value such as 12.34 arrives as the double 12.34.
void Query::describeOutput()
{
    columns_.clear();
    if (output_) {
        output_->release();
        output_ = nullptr;
    }
    call(QStringLiteral("Erro ao ler o resultado"), [&](ThrowStatusWrapper& st) {
        IMessageMetadata* meta = statement_->getOutputMetadata(&st);
        const unsigned count = meta->getCount(&st);
        // Ask for the values in a few plain forms; the engine converts the rest.
        IMetadataBuilder* b = meta->getBuilder(&st);
        for (unsigned i = 0; i < count; ++i) {
            const unsigned t = baseType(meta->getType(&st, i));
            if (t == SQL_TEXT) {
                b->setType(&st, i, SQL_VARYING | 1u);
            } else if (t == SQL_BLOB) {
                // Text blobs are read as text of a generous size.
                b->setType(&st, i, SQL_VARYING | 1u);
                b->setLength(&st, i, 32000);
                b->setCharSet(&st, i, db_.windows1252Text() ? kWin1252CharSet : kUtf8CharSet);
            } else if (t == SQL_FLOAT || t == SQL_D_FLOAT) {
                b->setType(&st, i, SQL_DOUBLE | 1u);
                b->setLength(&st, i, sizeof(double));
            } else if (t == SQL_LONG || t == SQL_SHORT) {
                if (meta->getScale(&st, i) != 0) {
                    b->setType(&st, i, SQL_DOUBLE | 1u);
                    b->setLength(&st, i, sizeof(double));
                    b->setScale(&st, i, 0);
                }
            } else if (t == SQL_INT64 && meta->getScale(&st, i) != 0) {
                b->setType(&st, i, SQL_DOUBLE | 1u);
                b->setLength(&st, i, sizeof(double));
                b->setScale(&st, i, 0);
            }
        }
        output_ = b->getMetadata(&st);
        b->release();
        for (unsigned i = 0; i < count; ++i) {
            Column c;
            const char* alias = meta->getAlias(&st, i);
            // The alias names the column when there is one, otherwise the field; names are decoded
            // and kept in upper case for columnIndex.
            const char* label = alias && *alias ? alias : meta->getField(&st, i);
            c.name = db_.decode(label, static_cast<qsizetype>(std::strlen(label))).toUpper();
            c.type = baseType(output_->getType(&st, i));
            c.subType = output_->getSubType(&st, i);
            c.scale = output_->getScale(&st, i);
            c.length = output_->getLength(&st, i);
            c.offset = output_->getOffset(&st, i);
            c.nullOffset = output_->getNullOffset(&st, i);
            columns_.push_back(c);
        }
        meta->release();
        outputBuffer_.assign(output_->getMessageLength(&st), 0);
    });
    // Row values and the per-column text cache are sized to the new columns.
    row_.assign(columns_.size(), QVariant());
    lastText_.assign(columns_.size(), std::string());
}

// A statement without a cursor is run by execSql and leaves the query closed at end of data.
// Otherwise the cursor opens and the first row is fetched at once.
void Query::open()
{
    close();
    prepare();
    ensureReady();
    if (!(flags_ & IStatement::FLAG_HAS_CURSOR)) {
        // Opening an insert, update or delete runs it; no rows come back.
        execSql();
        eof_ = true;
        return;
    }
    buildInput();
    describeOutput();
    cursor_ = call(QStringLiteral("Erro ao abrir a consulta"), [&](ThrowStatusWrapper& st) {
        return statement_->openCursor(&st, transaction().handle(), input_,
                                      inputBuffer_.empty() ? nullptr : inputBuffer_.data(),
                                      output_, 0);
    });
    open_ = true;
    // eof_ is true right after open when the result has no rows.
    eof_ = !fetchRow();
}

// Runs the statement without keeping a cursor; a statement that does have one is opened instead.
void Query::execSql()
{
    closeCursor();
    prepare();
    ensureReady();
    buildInput();
    if (flags_ & IStatement::FLAG_HAS_CURSOR) {
        open();
        return;
    }
    call(QStringLiteral("Erro ao executar o comando"), [&](ThrowStatusWrapper& st) {
        statement_->execute(&st, transaction().handle(), input_,
                            inputBuffer_.empty() ? nullptr : inputBuffer_.data(), statementOutput_,
                            singletonBuffer_.empty() ? nullptr : singletonBuffer_.data());
    });
}

// Runs a statement that returns one row and decodes it into the row values; the output is
// described afresh each time.
void Query::execRow()
{
    closeCursor();
    prepare();
    ensureReady();
    buildInput();
    describeOutput();
    call(QStringLiteral("Erro ao executar o comando"), [&](ThrowStatusWrapper& st) {
        statement_->execute(&st, transaction().handle(), input_,
                            inputBuffer_.empty() ? nullptr : inputBuffer_.data(), output_, outputBuffer_.data());
    });
    decodeRow();
}

// Closes the cursor only, not the transaction. If the close fails, the interface is released
// instead.
void Query::closeCursor()
{
    if (cursor_) {
        IStatus* st = master()->getStatus();
        CheckStatusWrapper status(st);
        cursor_->close(&status);
        if (status.getState() & IStatus::STATE_ERRORS)
            cursor_->release();
        status.dispose();
        cursor_ = nullptr;
    }
    open_ = false;
    eof_ = true;
}

// Only a query that had a cursor open tells its transaction, which may then commit.
void Query::close()
{
    const bool wasOpen = open_;
    closeCursor();
    if (wasOpen)
        transaction().queryClosed(this);
}

// Returns false without a cursor, and on any fetch result other than a row.
bool Query::fetchRow()
{
    if (!cursor_)
        return false;
    const int result = call(QStringLiteral("Erro ao ler o resultado"), [&](ThrowStatusWrapper& st) {
        return cursor_->fetchNext(&st, outputBuffer_.data());
    });
    if (result != IStatus::RESULT_OK)
        return false;
    decodeRow();
    return true;
}

// Does nothing when closed or already at end of data.
void Query::next()
{
    if (!open_ || eof_)
        return;
    eof_ = !fetchRow();
}

// Fills row_ from the output buffer. A set null indicator gives an invalid QVariant and skips the
// data.
void Query::decodeRow()
{
    IUtil* util = master()->getUtilInterface();
    const unsigned char* buf = outputBuffer_.data();
    for (size_t i = 0; i < columns_.size(); ++i) {
        const Column& c = columns_[i];
        if (*reinterpret_cast<const short*>(buf + c.nullOffset)) {
            row_[i] = QVariant();
            continue;
        }
        const unsigned char* d = buf + c.offset;
        switch (c.type) {
        case SQL_VARYING: {
            unsigned short len = 0;
            std::memcpy(&len, d, sizeof(len));
            const char* text = reinterpret_cast<const char*>(d + sizeof(len));
            // Codes repeat from row to row: share the previous row's string
            // instead of allocating an equal one, which keeps large results small.
            std::string& last = lastText_[i];
            // When the bytes match the previous row's, the previous QString is kept as it is.
            if (row_[i].typeId() == QMetaType::QString && last.size() == len
                && std::memcmp(last.data(), text, len) == 0)
                break;
            last.assign(text, len);
            row_[i] = db_.decode(text, len);
            break;
        }
        case SQL_SHORT: {
            short v = 0;
            std::memcpy(&v, d, sizeof(v));
            row_[i] = static_cast<int>(v);
            break;
        }
        case SQL_LONG: {
            ISC_LONG v = 0;
            std::memcpy(&v, d, sizeof(v));
            row_[i] = static_cast<int>(v);
            break;
        }
        case SQL_INT64: {
            ISC_INT64 v = 0;
            std::memcpy(&v, d, sizeof(v));
            row_[i] = static_cast<qlonglong>(v);
            break;
        }
        case SQL_DOUBLE: {
            double v = 0;
            std::memcpy(&v, d, sizeof(v));
            row_[i] = v;
            break;
        }
        case SQL_TYPE_DATE: {
            ISC_DATE v = 0;
            std::memcpy(&v, d, sizeof(v));
            unsigned y = 0, m = 0, day = 0;
            util->decodeDate(v, &y, &m, &day);
            row_[i] = QDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(day));
            break;
        }
        case SQL_TIMESTAMP: {
            ISC_TIMESTAMP v;
            std::memcpy(&v, d, sizeof(v));
            unsigned y = 0, m = 0, day = 0, h = 0, mi = 0, s = 0, frac = 0;
            util->decodeDate(v.timestamp_date, &y, &m, &day);
            util->decodeTime(v.timestamp_time, &h, &mi, &s, &frac);
            row_[i] = QDateTime(QDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(day)),
                                QTime(static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s),
                                      static_cast<int>(frac / 10)));
            break;
        }
        case SQL_TYPE_TIME: {
            ISC_TIME v = 0;
            std::memcpy(&v, d, sizeof(v));
            unsigned h = 0, mi = 0, s = 0, frac = 0;
            util->decodeTime(v, &h, &mi, &s, &frac);
            row_[i] = QTime(static_cast<int>(h), static_cast<int>(mi), static_cast<int>(s),
                            static_cast<int>(frac / 10));
            break;
        }
        case SQL_BOOLEAN:
            // Any nonzero byte reads as true.
            row_[i] = *d != 0;
            break;
        // Types not handled above come back null.
        default:
            row_[i] = QVariant();
        }
    }
}

// Column names are stored in upper case, so the search upper-cases too; with duplicate names the
// first column wins.
int Query::columnIndex(const QString& name) const
{
    const QString upper = name.toUpper();
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].name == upper)
            return static_cast<int>(i);
    }
    return -1;
}

QVariant Query::value(int column) const
{
    if (column < 0 || static_cast<size_t>(column) >= row_.size())
        return {};
    return row_[static_cast<size_t>(column)];
}

// Unlike value(int), an unknown name throws instead of returning an invalid value.
QVariant Query::value(const QString& column) const
{
    const int i = columnIndex(column);
    if (i < 0)
        throw DatabaseError(QStringLiteral("Campo %1 não encontrado em %2").arg(column, componentName_));
    return value(i);
}

// Sets the text and parameters, prepares them, then opens.
void openStatement(Query& query, const Statement& statement)
{
    query.setStatement(statement.sql, statement.params);
    query.open();
}

// ------------------------------------------------------------- write helper

WriteResult guardedWrite(Transaction& tr, const std::function<void()>& work)
{
    // Starts the transaction if needed, runs the work and commits retaining, so the transaction
    // stays open for the next write. Any std::exception is turned into a result, and a retaining
    // rollback undoes what was done since the last commit.
    try {
        if (!tr.active())
            tr.start();
        tr.claim();
        work();
        tr.commitRetaining();
        return {};
    } catch (const std::exception& e) {
        // The result records the message and whether the work was cancelled; the kind is copied
        // only from a DatabaseError.
        WriteResult result{false, QString::fromUtf8(e.what()), dynamic_cast<const Cancelled*>(&e) != nullptr};
        if (const auto* refused = dynamic_cast<const DatabaseError*>(&e))
            result.kind = refused->kind();
        try {
            tr.rollbackRetaining();
        } catch (const std::exception& again) {
            // A failed rollback adds its message on a new line.
            result.error += u'\n' + QString::fromUtf8(again.what());
        }
        return result;
    }
}

// Copies the calling thread's connections under the lock, then commits outside it. Connections
// that are closed or have no active transaction are skipped, and failures are gathered into one
// error.
void endOperation()
{
    std::vector<Database*> mine;
    {
        std::lock_guard lock(registryMutex);
        for (const Registered& r : registry()) {
            if (r.thread == std::this_thread::get_id())
                mine.push_back(r.database);
        }
    }
    QStringList failures;
    for (Database* d : mine) {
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

namespace engine {

// Runs once: later calls return at once, and an engine failure is swallowed, since the program is
// ending.
void shutdown()
{
    if (engineDown)
        return;
    engineDown = true;
    // Waits at most this long for the engine's own threads.
    constexpr unsigned kTimeoutMs = 3000;
    try {
        call(QStringLiteral("Erro ao encerrar o Firebird"), [&](ThrowStatusWrapper& st) {
            master()->getDispatcher()->shutdown(&st, kTimeoutMs, fb_shutrsn_app_stopped);
        });
    } catch (const DatabaseError&) {
        // Ending anyway: there is nothing left to undo.
    }
}

bool isShutDown()
{
    return engineDown;
}

// Replaces any earlier handler kept for the same signal and installs it straight away.
void keepSignalHandler(int signal, void (*handler)(int))
{
    auto& handlers = keptHandlers();
    handlers.erase(std::remove_if(handlers.begin(), handlers.end(),
                                  [&](const KeptHandler& k) { return k.signal == signal; }),
                   handlers.end());
    handlers.push_back({signal, handler});
    installKeptHandlers();
}

} // namespace engine

} // namespace talvera::db
