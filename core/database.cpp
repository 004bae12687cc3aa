// Connections: attaching with the user, password and character set of the
// connection's parameters, reading the database's own character set, closing
// (commit, or rollback for work abandoned, then detach) and creating files.

#include "core/database.h"

#include "core/codepage.h"
#include "core/internal.h"
#include "core/query.h"
#include "core/status.h"

#include <QDir>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <cstring>
#include <mutex>
#include <thread>
#include <utility>

using namespace Firebird;

namespace talvera::db {

namespace {

// The heading handed to fb::call for any failure while attaching to the named database or reading
// its character set.
QString connectionLabel(const QString& name)
{
    return QStringLiteral("Não foi possível conectar ao banco de dados \"%1\"").arg(name);
}

// Returns the text after the first '=' of the first line whose name matches, ignoring case and
// blanks around the name; the value itself is not trimmed. Example: " Password =abc" looked up as
// "password" gives "abc". A line without '=' or with nothing before it (eq <= 0) is skipped. A
// missing name and an empty value both give an empty string, and callers treat them alike.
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

// The connections of each thread, for the end of an operation.
struct Registered {
    // Not owned: the entry only points at a live Database, which removes it in its destructor.
    Database* database;
    // The thread that constructed the connection, not the thread that last used it.
    std::thread::id thread;
};
// Guards the registry, since connections may be built and destroyed on any thread.
std::mutex registryMutex;
std::vector<Registered>& registry()
{
    // Function-local static, so the vector exists on first use whatever the order of static
    // initialisation.
    static std::vector<Registered> all;
    return all;
}

// Detaches, or at least lets go of, an attachment whose work is abandoned.
void detachQuietly(IAttachment* attachment)
{
    // Used on error paths and for abandoned attachments, where a second exception would hide the
    // first or would have no one to catch it.
    fb::quietly(attachment, [](IAttachment* a, CheckStatusWrapper* st) { a->detach(st); });
}

// Whether a character set has a character; sets not listed here are left to
// the engine to judge.
bool charsetHolds(const QString& charset, char32_t c)
{
    // A database without a character set holds Windows-1252 bytes, so NONE is judged as
    // Windows-1252. Code points above 0xFFFF are rejected before the narrowing to char16_t, which
    // would otherwise test the wrong character: U+1F600 would become U+F600.
    if (charset == QLatin1String("NONE") || charset == QLatin1String("WIN1252"))
        return c <= 0xFFFF && codepage::win1252Holds(QString(QChar(static_cast<char16_t>(c))));
    // ISO8859_1 has exactly the code points 0 to 255.
    if (charset == QLatin1String("ISO8859_1"))
        return c <= 0xFF;
    if (charset == QLatin1String("ASCII"))
        return c <= 0x7F;
    // UTF8 and any unlisted set count as holding everything; the engine reports what it refuses.
    return true;
}

} // namespace

// Copies, under the lock, the connections constructed on the calling thread; one built elsewhere
// is not included even if it is used here.
std::vector<Database*> fb::connectionsOfThisThread()
{
    std::vector<Database*> mine;
    std::lock_guard lock(registryMutex);
    for (const Registered& r : registry()) {
        if (r.thread == std::this_thread::get_id())
            mine.push_back(r.database);
    }
    return mine;
}

// Both transactions are bound to this connection; the second is the read transaction of the
// datasets. Registration records the constructing thread.
Database::Database(QString componentName)
    : componentName_(std::move(componentName)), transaction_(*this), readTransaction_(*this, true)
{
    std::lock_guard lock(registryMutex);
    registry().push_back({this, std::this_thread::get_id()});
}

// Unregisters first, so connectionsOfThisThread never hands out a pointer to an object being
// destroyed.
Database::~Database()
{
    {
        std::lock_guard lock(registryMutex);
        auto& all = registry();
        all.erase(std::remove_if(all.begin(), all.end(), [this](const Registered& r) { return r.database == this; }),
                  all.end());
    }
    try {
        // Commits and detaches; errors are swallowed because a destructor must not let them
        // escape.
        close();
    } catch (...) {
        // Nothing sensible to report while tearing down.
    }
    // close() returns early when not attached, so queries still listed release their statements
    // here as well.
    for (Query* q : queries_)
        q->releaseStatement();
}

QString Database::param(const QString& name) const
{
    return QString::fromStdString(dbParam(params_, name));
}

// Replaces the value of the first matching line and keeps the name as written there. Example:
// {"USER_NAME=SYSDBA"} with ("user_name", "x") gives "USER_NAME=x". With no match, a new line is
// appended under the lowercased name.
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

namespace {

// An attachment with what the connection learns as it attaches.
struct Attached {
    IAttachment* attachment = nullptr;
    // The declared default character set, uppercased, or "NONE".
    QString charset;
    // True when the second attachment, in WIN1252, replaced the first.
    bool windows1252 = false;
};

// The server's part of a "host:path" name (empty for a local file).
QString serverOf(const QString& name)
{
    // On Windows a colon at index 1 is a drive letter ("C:\...") and only a later colon marks a
    // server; elsewhere any colon after the first character does. Example: "srv:/data/aih.gdb"
    // gives "srv".
    const qsizetype colon = name.indexOf(u':');
#ifdef Q_OS_WIN
    return colon > 1 ? name.left(colon) : QString();
#else
    return colon > 0 ? name.left(colon) : QString();
#endif
}

// Why the place refused the attachment, in the operator's words; empty when
// it is something else (a file that is not a database, say).
QString attachRefusal(const QString& name, const QString& user, const fb::StatusReading& r)
{
    // The checks run in order and the first match gives the message.
    const QString server = serverOf(name);
    // A local file has no server part, so the login message names the file instead.
    if (r.has(isc_login))
        return QStringLiteral("O servidor de banco de dados %1 recusou o usuário %2 e a senha com que o programa se "
                              "conecta. Confira usuario e senha na seção [servidor] do arquivo de configurações.")
            .arg(server.isEmpty() ? name : server, user);
    if (r.has(isc_net_lookup_err))
        return QStringLiteral("O servidor de banco de dados %1 não foi encontrado na rede (o nome não é conhecido). "
                              "Confira endereco na seção [servidor] do arquivo de configurações.")
            .arg(server);
    if (r.has(isc_network_error)) {
        // The engine's own connect error and an operating-system refusal (ECONNREFUSED) both mean
        // nothing is listening. Any other network failure gets the general message.
        if (r.has(isc_net_connect_err) || r.osError == ECONNREFUSED)
            return QStringLiteral("O servidor de banco de dados %1 não está aceitando conexões: o Firebird não está "
                                  "em execução nele, ou está sendo reiniciado. Tente de novo em instantes; se "
                                  "continuar, avise o administrador do servidor.")
                .arg(server);
        return QStringLiteral("Não foi possível chegar ao servidor de banco de dados %1 pela rede. Confira a rede "
                              "e tente de novo em instantes.")
            .arg(server);
    }
    // The engine opened the file read-only, where the program must write.
    if (r.has(isc_no_priv) && r.strings.value(0) == QLatin1String("read-write"))
        return QStringLiteral("O banco de dados %1 não pode ser aberto para gravação: o arquivo, ou o disco em que "
                              "ele está, aceita só leitura. Peça ao administrador que devolva a permissão de "
                              "gravação e repita a operação.")
            .arg(name);
    // ENOENT from the file system: the path leads nowhere.
    if (r.has(isc_io_error) && r.osError == ENOENT)
        return QStringLiteral("O banco de dados %1 não existe: o arquivo foi removido ou movido, ou o caminho que o "
                              "indica está errado.")
            .arg(name);
    // EACCES and EPERM both mean the account may not open the file.
    if (r.has(isc_io_error) && (r.osError == EACCES || r.osError == EPERM))
        return QStringLiteral("Esta conta não tem permissão para abrir o banco de dados %1. Peça ao administrador "
                              "que dê o arquivo ao grupo dos operadores, com leitura e gravação.")
            .arg(name);
    // The Windows engine names the file in capitals; the operator knows it as it was given.
    QString fault = fb::placeFault(r);
    // The second status string is the engine's name for the file. When it matches the
    // native-separator form of the name, ignoring case, the given name replaces it. Example:
    // "C:\DADOS\AIH.GDB" against "c:/dados/aih.gdb" is shown as "c:/dados/aih.gdb".
    const QString engineFile = r.strings.value(1);
    if (!engineFile.isEmpty() && engineFile.compare(QDir::toNativeSeparators(name), Qt::CaseInsensitive) == 0)
        fault.replace(engineFile, name);
    return fault;
}

// Builds the connection parameter block from the params lines and attaches. characterSet becomes
// lc_ctype: the set in which texts travel on this attachment.
IAttachment* attachWith(const QString& name, const QStringList& params, const char* characterSet)
{
    return fb::call(connectionLabel(name), [&](ThrowStatusWrapper& st) {
        IXpbBuilder* dpb = fb::master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        std::string user = dbParam(params, QStringLiteral("user_name"));
        // With no user_name, or an empty one, the attachment goes as SYSDBA. Password and role are
        // sent only when they are non-empty.
        if (user.empty())
            user = "SYSDBA";
        dpb->insertString(&st, isc_dpb_user_name, user.c_str());
        const std::string password = dbParam(params, QStringLiteral("password"));
        if (!password.empty())
            dpb->insertString(&st, isc_dpb_password, password.c_str());
        const std::string role = dbParam(params, QStringLiteral("sql_role_name"));
        if (!role.empty())
            dpb->insertString(&st, isc_dpb_sql_role_name, role.c_str());
        // A database from outside runs none of its own code when attached.
        if (dbParam(params, QStringLiteral("no_db_triggers")) == "1")
            dpb->insertInt(&st, isc_dpb_no_db_triggers, 1);
        // attachTo passes UTF8 first, and WIN1252 for a database without a character set.
        dpb->insertString(&st, isc_dpb_lc_ctype, characterSet);
        const QByteArray file = name.toUtf8();
#ifdef _WIN32
        // Windows would read the name in its ANSI code page: accents must arrive as they are.
        dpb->insertTag(&st, isc_dpb_utf8_filename);
#endif
        // The block is disposed on every path: in each catch, before throwing, and after success.
        IAttachment* att = nullptr;
        try {
            att = fb::master()->getDispatcher()->attachDatabase(&st, file.constData(), dpb->getBufferLength(&st),
                                                                dpb->getBuffer(&st));
        } catch (const FbException& e) {
            dpb->dispose();
            // Order matters here: a file held by another process's engine and a file of another
            // on-disk version get their own messages before the general refusal check.
            if (fb::hasError(e.getStatus(), kAlreadyOpened))
                throw DatabaseError(QStringLiteral("Os bancos de dados estão em uso por outra cópia do programa "
                                                   "neste computador (\"%1\"). Feche a outra cópia e tente de novo.")
                                        .arg(name));
            if (fb::hasError(e.getStatus(), isc_wrong_ods))
                throw DatabaseError(otherEngineMessage(name));
            // The user shown is the one actually sent, including the SYSDBA default.
            const QString refusal = attachRefusal(name, QString::fromStdString(user), fb::readStatus(e.getStatus()));
            if (!refusal.isEmpty())
                throw DatabaseError(refusal, DatabaseError::Kind::Place, fb::statusText(e.getStatus()));
            // Failures attachRefusal does not recognise are rethrown unchanged, for fb::call to
            // report under connectionLabel.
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
QString readCharset(const QString& name, IAttachment* attachment)
{
    // Reads the value through a transaction of its own, committed when the read succeeds and
    // rolled back on any failure.
    return fb::call(connectionLabel(name), [&](ThrowStatusWrapper& st) {
        ITransaction* tr = fb::startReadCommitted(st, attachment, true);
        QString result;
        try {
            IMetadataBuilder* b = fb::master()->getMetadataBuilder(&st, 1);
            // The low bit of the type marks the column nullable, so the engine fills the null
            // indicator read below.
            b->setType(&st, 0, SQL_VARYING | 1u);
            b->setLength(&st, 0, 256);
            // Asking for UTF8 makes the name arrive in one known encoding, whatever the
            // attachment's lc_ctype.
            b->setCharSet(&st, 0, fb::kUtf8CharSet);
            IMessageMetadata* out = b->getMetadata(&st);
            b->release();
            // The output buffer is sized from the metadata and zeroed, so a NULL result leaves no
            // stray bytes.
            std::vector<unsigned char> buffer(out->getMessageLength(&st), 0);
            const unsigned offset = out->getOffset(&st, 0);
            const unsigned nullOffset = out->getNullOffset(&st, 0);
            try {
                attachment->execute(&st, tr, 0, "select rdb$character_set_name from rdb$database", SQL_DIALECT_V6,
                                    nullptr, nullptr, out, buffer.data());
            } catch (...) {
                // The metadata is released before rethrowing; the outer catch then rolls the
                // transaction back.
                out->release();
                throw;
            }
            out->release();
            short isNull = 0;
            std::memcpy(&isNull, buffer.data() + nullOffset, sizeof(isNull));
            if (!isNull) {
                unsigned short len = 0;
                // A VARYING value is a 2-byte length followed by that many bytes. The trim removes
                // the blank padding of the stored name; example: "WIN1252" plus padding becomes
                // "WIN1252".
                std::memcpy(&len, buffer.data() + offset, sizeof(len));
                result = QString::fromUtf8(reinterpret_cast<const char*>(buffer.data() + offset + sizeof(len)), len)
                             .trimmed()
                             .toUpper();
            }
            // Nothing changed, but the commit ends the transaction.
            tr->commit(&st);
        } catch (...) {
            fb::quietly(tr, [](ITransaction* t, CheckStatusWrapper* s) { t->rollback(s); });
            throw;
        }
        // A NULL or blank set reads as "NONE", the value attachTo tests for.
        return result.isEmpty() ? QStringLiteral("NONE") : result;
    });
}

// Attaches, reads the character set and, for a database without one,
// attaches again speaking Windows-1252: a database without a character set
// holds Windows-1252 bytes, which the engine passes through untouched, so they
// are read and written as what they are.
Attached attachTo(const QString& name, const QStringList& params)
{
    Attached a;
    a.attachment = attachWith(name, params, "UTF8");
    try {
        a.charset = readCharset(name, a.attachment);
        if (a.charset == QLatin1String("NONE")) {
            // std::exchange clears the field before detaching, so if the second attach throws, the
            // catch below does not detach the first attachment twice.
            detachQuietly(std::exchange(a.attachment, nullptr));
            a.attachment = attachWith(name, params, "WIN1252");
            a.windows1252 = true;
        }
    } catch (...) {
        if (a.attachment)
            detachQuietly(a.attachment);
        throw;
    }
    return a;
}

} // namespace

// Returns false when already attached, making both open methods no-ops. The hook runs before the
// name is checked, so it may supply the name. The character-set state is cleared, so a failed
// attempt leaves no stale values.
bool Database::readyToAttach()
{
    if (connected())
        return false;
    if (beforeConnect)
        beforeConnect(*this);
    if (name_.trimmed().isEmpty())
        throw DatabaseError(QStringLiteral("O banco de dados %1 não tem nome definido").arg(componentName_));
    windows1252_ = false;
    charset_.clear();
    return true;
}

void Database::open()
{
    if (!readyToAttach())
        return;
    // The members are set only after attachTo succeeds; a failure leaves the connection
    // unattached.
    const Attached a = attachTo(name_, params_);
    attachment_ = a.attachment;
    charset_ = a.charset;
    windows1252_ = a.windows1252;
    fb::restoreKeptHandlers();
}

void Database::openWaiting(int seconds, const std::function<bool()>& keepWaiting)
{
    if (!readyToAttach())
        return;
    // The attachment is made on a thread of its own; this one waits, asking
    // `keepWaiting` now and then, and abandons it when the time runs out. An
    // attachment that comes after all is let go by its thread.
    struct Pending {
        std::mutex mutex;
        std::condition_variable changed;
        bool done = false;
        bool abandoned = false;
        Attached attached;
        std::exception_ptr error;
    };
    // The thread is detached and may outlive this call, so the shared state is owned jointly by
    // both sides.
    auto pending = std::make_shared<Pending>();
    // Name and parameters are copied, since this object may change or be destroyed while the
    // thread still runs.
    std::thread([pending, name = name_, params = params_] {
        Attached a;
        std::exception_ptr error;
        try {
            a = attachTo(name, params);
        } catch (...) {
            error = std::current_exception();
        }
        std::lock_guard lock(pending->mutex);
        // Under the lock the thread either sees the abandonment and detaches its own late
        // attachment, or publishes the result; never both.
        if (pending->abandoned) {
            if (a.attachment)
                detachQuietly(a.attachment);
            return;
        }
        pending->attached = a;
        pending->error = error;
        pending->done = true;
        pending->changed.notify_all();
    }).detach();
    // Steady clock, so changes to the wall clock neither shorten nor lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::unique_lock lock(pending->mutex);
    while (!pending->done) {
        // The 50 ms tick checks the deadline and keepWaiting regularly even without a
        // notification. With seconds = 10, the wait ends within about 50 ms after 10 s, plus
        // whatever time keepWaiting takes.
        pending->changed.wait_for(lock, std::chrono::milliseconds(50));
        if (pending->done)
            break;
        const bool late = std::chrono::steady_clock::now() >= deadline;
        // The lock is released while the caller's callback runs, so the attaching thread can still
        // publish meanwhile.
        lock.unlock();
        const bool stop = late || (keepWaiting && !keepWaiting());
        lock.lock();
        // done is checked again after relocking: a result that arrived while unlocked is taken
        // instead of abandoned.
        if (stop && !pending->done) {
            pending->abandoned = true;
            if (late)
                throw DatabaseError(QStringLiteral("O banco de dados \"%1\" não respondeu em %2 segundos; a conexão foi "
                                                   "abandonada.")
                                        .arg(name_)
                                        .arg(seconds));
            throw Cancelled(QStringLiteral("A conexão com o banco de dados \"%1\" foi interrompida.").arg(name_));
        }
    }
    // A failure of attachTo is raised here, on the calling thread, as it was thrown on the other.
    if (pending->error)
        std::rethrow_exception(pending->error);
    attachment_ = pending->attached.attachment;
    charset_ = pending->attached.charset;
    windows1252_ = pending->attached.windows1252;
    fb::restoreKeptHandlers();
}

bool Database::holds(const QString& text) const
{
    // A Windows-1252 attachment is judged as NONE, the set its bytes belong to.
    const QString set = windows1252_ ? QStringLiteral("NONE") : charset_;
    // Code points are tested rather than UTF-16 units, so a surrogate pair counts as one
    // character; empty text holds.
    for (const char32_t c : text.toUcs4()) {
        if (!charsetHolds(set, c))
            return false;
    }
    return true;
}

// Each code point the set lacks becomes one '?'. Example: "ação ✓" on a WIN1252 database gives
// "ação ?".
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

QByteArray Database::encode(const QString& text) const
{
    return windows1252_ ? codepage::toWin1252(text) : text.toUtf8();
}

// fromRawData does not copy, so the bytes only need to stay valid for this call.
QString Database::decode(const char* bytes, qsizetype size) const
{
    return windows1252_ ? codepage::fromWin1252(QByteArray::fromRawData(bytes, size))
                        : QString::fromUtf8(bytes, size);
}

bool Database::isRemote() const
{
    // Same rule as serverOf: on Windows a colon at index 1 is a drive letter.
    const qsizetype colon = name_.indexOf(u':');
#ifdef Q_OS_WIN
    return colon > 1; // "C:\\..." is a drive letter
#else
    return colon > 0;
#endif
}

// A checking status reports a failed ping through its state instead of throwing. A connection with
// no attachment does not answer.
bool Database::answers()
{
    if (!attachment_)
        return false;
    CheckStatusWrapper status(fb::master()->getStatus());
    attachment_->ping(&status);
    const bool ok = !(status.getState() & IStatus::STATE_ERRORS);
    status.dispose();
    return ok;
}

// Statements go first, then both transactions, then the attachment itself, so nothing is left
// pointing at a dropped attachment.
void Database::dropLost()
{
    if (!attachment_)
        return;
    for (Query* q : queries_)
        q->releaseStatement();
    transaction_.dropLost();
    readTransaction_.dropLost();
    detachQuietly(std::exchange(attachment_, nullptr));
}

void Database::close()
{
    detachAll(true);
}

void Database::abandon()
{
    detachAll(false);
}

void Database::detachAll(bool commit)
{
    if (!attachment_)
        return;
    // The transactions end below, once, whichever query started them.
    transaction_.starter_ = nullptr;
    readTransaction_.starter_ = nullptr;
    // Each query is closed before either transaction ends.
    for (Query* q : queries_)
        q->close();
    try {
        // If the commit fails, a rollback is tried and its own failure ignored: the read
        // transaction has nothing to lose.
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
    // A failed commit keeps its message and tries a rollback, so the transaction ends either way
    // before the detach.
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
    // Statements are released before the detach, while the attachment still exists.
    for (Query* q : queries_)
        q->releaseStatement();
    // The field is cleared first, so connected() is false even when the detach fails.
    IAttachment* attachment = std::exchange(attachment_, nullptr);
    try {
        fb::call(QStringLiteral("Erro ao desconectar o banco de dados \"%1\"").arg(name_),
                 [&](ThrowStatusWrapper& st) { attachment->detach(&st); });
    } catch (const DatabaseError& e) {
        // A failed detach leaves the interface with us: let it go.
        attachment->release();
        // Commit and detach failures are joined by a newline and thrown once, after all clean-up
        // is done.
        failure += (failure.isEmpty() ? QString() : QStringLiteral("\n")) + e.message();
    }
    if (!failure.isEmpty())
        throw DatabaseError(failure);
}

void Database::detach(Query* q)
{
    // Removes every entry for the query, so a query listed twice is dropped entirely.
    queries_.erase(std::remove(queries_.begin(), queries_.end(), q), queries_.end());
}

// The file is created as SYSDBA with dialect 3 and 8192-byte pages. The creating attachment talks
// in UTF8 while the file's own default set is the given charset. Forced writes are set only to
// turn them off, and the new attachment is detached at once.
void Database::create(const QString& path, const QString& password, const QString& charset, bool forcedWrites)
{
    fb::call(QStringLiteral("Não foi possível criar o banco de dados \"%1\"").arg(path), [&](ThrowStatusWrapper& st) {
        IXpbBuilder* dpb = fb::master()->getUtilInterface()->getXpbBuilder(&st, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&st, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&st, isc_dpb_password, password.toStdString().c_str());
        dpb->insertString(&st, isc_dpb_lc_ctype, "UTF8");
        dpb->insertString(&st, isc_dpb_set_db_charset, charset.toStdString().c_str());
        dpb->insertInt(&st, isc_dpb_sql_dialect, 3);
        dpb->insertInt(&st, isc_dpb_page_size, 8192);
        if (!forcedWrites)
            dpb->insertInt(&st, isc_dpb_force_write, 0);
        const QByteArray file = path.toUtf8();
#ifdef _WIN32
        dpb->insertTag(&st, isc_dpb_utf8_filename);
#endif
        IAttachment* att = fb::master()->getDispatcher()->createDatabase(&st, file.constData(),
                                                                         dpb->getBufferLength(&st),
                                                                         dpb->getBuffer(&st));
        dpb->dispose();
        att->detach(&st);
    });
}

} // namespace talvera::db
