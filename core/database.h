#pragma once
// A connection: a database name ("host:path" for a server, a plain path for a
// file opened in-process), name=value parameters, a before-connect hook, its
// two transactions, and the character set its texts travel in.

#include "core/errors.h"
#include "core/transaction.h"

#include <QByteArray>
#include <QStringList>

#include <functional>
#include <vector>

namespace Firebird {
class IAttachment;
} // namespace Firebird

namespace talvera::db {

class Query;

class Database {
public:
    explicit Database(QString componentName = {});
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const QString& componentName() const { return componentName_; }

    // "host:path" goes to a server; a plain path opens the file in-process.
    void setDatabaseName(const QString& name) { name_ = name; }
    const QString& databaseName() const { return name_; }

    // name=value lines; names compare without regard to case. The connection
    // reads user_name, password, sql_role_name and no_db_triggers (1: a
    // database from outside, attached without running its own triggers).
    void setParams(const QStringList& lines) { params_ = lines; }
    const QStringList& params() const { return params_; }
    QString param(const QString& name) const;
    void setParam(const QString& name, const QString& value);

    // Runs before every attempt to connect; may change the name and parameters.
    std::function<void(Database&)> beforeConnect;

    void open();
    // Opens as open() does, waiting `seconds` at most for the database to
    // answer, and asking `keepWaiting` (when given) now and then whether to go
    // on: a database that does not answer (a server that accepts and is
    // silent) throws DatabaseError, a wait the caller stops throws Cancelled,
    // and the attachment is abandoned either way.
    void openWaiting(int seconds, const std::function<bool()>& keepWaiting = {});
    // Closes every query, commits the active transaction, then detaches.
    void close();
    // The same, undoing the active transaction: for work abandoned half-way.
    void abandon();
    bool connected() const { return attachment_ != nullptr; }
    // Whether the server still answers on this connection (a round trip).
    bool answers();
    // For a connection the server closed: lets go of its statements,
    // transactions and attachment without asking the server anything more,
    // so that the next open() attaches afresh. What was not committed is gone
    // with the server's end of it.
    void dropLost();
    // True when the name reaches a server over the network ("host:path").
    bool isRemote() const;

    Transaction& transaction() { return transaction_; }
    // The read-only transaction of the connection's datasets.
    Transaction& readTransaction() { return readTransaction_; }
    Firebird::IAttachment* attachment() const { return attachment_; }
    // The queries (and datasets) made on this connection.
    const std::vector<Query*>& queries() const { return queries_; }

    // The database's default character set as it declares it ("NONE",
    // "WIN1252", "ISO8859_1", "UTF8" ...), read when it opens.
    const QString& charset() const { return charset_; }
    // True when text travels as Windows-1252 bytes: a database without a
    // character set holds the bytes the Windows programs wrote, in that code.
    bool windows1252Text() const { return windows1252_; }
    // Whether the database's character set has every character of the text.
    bool holds(const QString& text) const;
    // The text with what the database cannot hold turned into '?'.
    QString heldText(const QString& text) const;
    // Texts to and from the wire in the connection's character set.
    QByteArray encode(const QString& text) const;
    QString decode(const char* bytes, qsizetype size) const;

    // Creates an empty database file (dialect 3) with the given default character set.
    // Forced writes off trades crash safety for speed: for scratch files only.
    static void create(const QString& path, const QString& password,
                       const QString& charset = QStringLiteral("WIN1252"), bool forcedWrites = true);

private:
    // What both ways of opening do first; false when already connected.
    bool readyToAttach();
    friend class Query;
    friend class Transaction;
    void detachAll(bool commit);
    void attach(Query* q) { queries_.push_back(q); }
    void detach(Query* q);

    QString componentName_;
    QString name_;
    QStringList params_{QStringLiteral("user_name=SYSDBA")};
    Firebird::IAttachment* attachment_ = nullptr;
    QString charset_;
    bool windows1252_ = false;
    Transaction transaction_;
    Transaction readTransaction_;
    std::vector<Query*> queries_;
};

} // namespace talvera::db
