#pragma once
// A thin layer over Firebird's object-oriented client API: a connection with
// name=value parameters and a before-connect hook, its one transaction with
// commit and rollback retaining, and queries with positional parameters.

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace Firebird {
class IAttachment;
class ITransaction;
class IStatement;
class IResultSet;
class IMessageMetadata;
} // namespace Firebird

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

class Database;
class Query;

// A connection's transactions read committed data: every statement sees what
// was committed before it began. The read-write one waits a few seconds at
// most for rows another transaction holds. The read-only one serves the
// datasets (grids, lists): the engine treats it as committed from its start,
// so it never holds the server's oldest snapshot back, however long a grid
// stays open.
class Transaction {
public:
    explicit Transaction(Database& db, bool readOnly = false);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void start();
    bool active() const { return handle_ != nullptr; }
    void commit();
    void rollback();
    void commitRetaining();
    void rollbackRetaining();
    // From here the transaction belongs to the caller's write: closing the
    // query that started it no longer ends it half-way.
    void claim() { starter_ = nullptr; }

    Database& database() { return db_; }
    Firebird::ITransaction* handle() const { return handle_; }
    bool readOnly() const { return readOnly_; }

    // Seconds a write waits for rows another transaction holds.
    static constexpr int kLockTimeoutSeconds = 5;

private:
    friend class Query;
    friend class Database;
    void startedBy(Query* q);
    void queryClosed(Query* q);
    void closeCursors();

    Database& db_;
    bool readOnly_;
    Firebird::ITransaction* handle_ = nullptr;
    Query* starter_ = nullptr; // the query that started it implicitly, if any
};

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

    // name=value lines; names compare without regard to case.
    void setParams(const QStringList& lines) { params_ = lines; }
    const QStringList& params() const { return params_; }
    QString param(const QString& name) const;
    void setParam(const QString& name, const QString& value);

    // Runs before every attempt to connect; may change the name and parameters.
    std::function<void(Database&)> beforeConnect;

    void open();
    // Closes every query, commits the active transaction, then detaches.
    void close();
    // The same, undoing the active transaction: for work abandoned half-way.
    void abandon();
    bool connected() const { return attachment_ != nullptr; }
    // True when the name reaches a server over the network ("host:path").
    bool isRemote() const;

    Transaction& transaction() { return transaction_; }
    // The read-only transaction of the connection's datasets.
    Transaction& readTransaction() { return readTransaction_; }
    Firebird::IAttachment* attachment() const { return attachment_; }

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

    // Creates an empty database file (dialect 3) with the given default character set.
    // Forced writes off trades crash safety for speed: for scratch files only.
    static void create(const QString& path, const QString& password,
                       const QString& charset = QStringLiteral("WIN1252"), bool forcedWrites = true);

private:
    friend class Query;
    friend class Transaction;
    void detachAll(bool commit);
    void attach(Query* q) { queries_.push_back(q); }
    void detach(Query* q);
    Firebird::IAttachment* attachWith(const char* characterSet);
    QString readCharset();
    // Texts to and from the wire in the connection's character set.
    QByteArray encode(const QString& text) const;
    QString decode(const char* bytes, qsizetype size) const;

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

// A statement's text with its parameters in binding order.
struct Statement {
    QString sql;
    QVariantList params;
};

// Column description of an open result.
struct Column {
    QString name;
    unsigned type = 0;
    int subType = 0;
    int scale = 0;
    unsigned length = 0;
    unsigned offset = 0;
    unsigned nullOffset = 0;
};

class Query {
public:
    explicit Query(Database& db, QString componentName = {});
    virtual ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const QString& componentName() const { return componentName_; }
    Database& database() { return db_; }

    // SQL text, as lines.
    void clearSql();
    void addLine(const QString& line);
    void setSql(const QString& sql);
    const QStringList& sqlLines() const { return lines_; }
    QString sqlText() const { return lines_.join(u'\n'); }

    // With parameter check off the text is sent as it is ("?" only); needed for
    // EXECUTE BLOCK bodies, whose ":variables" belong to the block. It holds for
    // the current text only: clearSql() and setSql() turn it back on.
    void setParamCheck(bool on) { paramCheck_ = on; sqlChanged_ = true; }

    // Parameter n is the n-th ":name" of the text, whatever its name. Values:
    // text, int, 64-bit int, double, date, or null (invalid QVariant).
    void setParam(int index, const QVariant& value);
    void clearParams() { params_.clear(); }
    int paramCount() const;

    // Closes the query, puts in the statement and its parameters, and prepares it.
    void setStatement(const QString& sql, const QVariantList& params = {});

    // A no-op while the text is unchanged since the last prepare.
    void prepare();
    bool prepared() const { return statement_ != nullptr; }

    // A select opens a cursor on its first row; anything else is executed.
    virtual void open();
    void execSql();
    // Runs a statement that gives one row (a select of one row, an EXECUTE
    // BLOCK with one SUSPEND) and reads that row with the execution, in one
    // round trip instead of an open and a fetch; value() then reads it.
    void execRow();
    virtual void close();
    bool isOpen() const { return open_; }
    virtual bool eof() const { return eof_; }
    virtual void next();

    int columnCount() const { return static_cast<int>(columns_.size()); }
    const std::vector<Column>& columns() const { return columns_; }
    int columnIndex(const QString& name) const; // -1 when absent
    QVariant value(int column) const;
    QVariant value(const QString& column) const;
    // Selects of this query run in the connection's read-only transaction.
    void useReadTransaction() { readOnly_ = true; }

protected:
    // Reads the next row into the current values; false at end of data.
    bool fetchRow();

private:
    friend class Transaction;
    friend class Database;
    void ensureReady();
    void releaseStatement();
    void closeCursor();
    void buildInput();
    void describeOutput();
    void decodeRow();
    Transaction& transaction() { return readOnly_ ? db_.readTransaction() : db_.transaction(); }

    Database& db_;
    bool readOnly_ = false;
    QString componentName_;
    QStringList lines_;
    bool paramCheck_ = true;
    std::vector<QVariant> params_;

    QString preparedText_;
    Firebird::IStatement* statement_ = nullptr;
    Firebird::IMessageMetadata* statementInput_ = nullptr;
    std::vector<unsigned> targetTypes_; // column types the statement expects
    Firebird::IMessageMetadata* input_ = nullptr;
    std::vector<unsigned> inputShape_;   // kinds and text sizes the input layout was built for
    std::vector<unsigned> shapeScratch_;
    std::vector<char> kindsScratch_;
    std::vector<QByteArray> texts_;      // UTF-8 of the text parameters
    std::vector<QString> textSources_;   // the texts they were encoded from
    bool sqlChanged_ = true;
    unsigned flags_ = 0;
    Firebird::IMessageMetadata* statementOutput_ = nullptr; // of statements without a cursor
    std::vector<unsigned char> singletonBuffer_;
    std::vector<unsigned char> inputBuffer_;
    std::vector<std::pair<unsigned, unsigned>> inputOffsets_; // value and null offsets

    Firebird::IMessageMetadata* output_ = nullptr;
    std::vector<unsigned char> outputBuffer_;
    std::vector<Column> columns_;
    std::vector<QVariant> row_;
    std::vector<std::string> lastText_; // raw text of the previous row, per column
    Firebird::IResultSet* cursor_ = nullptr;
    bool open_ = false;
    bool eof_ = true;
};

// Puts the statement into the query and opens it.
void openStatement(Query& query, const Statement& statement);

// The write convention: start the transaction if needed, run the work, commit
// with retaining; on any error roll back with retaining and report it.
// A failure caused by another operator (`concurrent`) carries a Portuguese
// message of its own in `error`, never the engine's text.
struct WriteResult {
    bool ok = true;
    QString error;
    bool cancelled = false;
    DatabaseError::Kind kind = DatabaseError::Kind::Other;
    bool concurrent() const { return kind != DatabaseError::Kind::Other; }
    explicit operator bool() const { return ok; }
};
WriteResult guardedWrite(Transaction& tr, const std::function<void()>& work);

// An operation is an operator's action (a click, a field exit) from its start
// to its end. When one ends, endOperation() ends the read-write transaction of
// every connection of the thread for good, so that nothing is held open
// between operations and the next one starts from what is committed by then.
// The general queries' cursors close; the datasets keep theirs.
// Commits every active read-write transaction of this thread's connections.
void endOperation();

// The Firebird engine this process runs its local databases in.
namespace engine {
// Ends the engine once every connection is closed: its threads stop and the
// machine-wide lock files are released. Later calls do nothing.
void shutdown();
bool isShutDown();
// Keeps a handler of the program's own in charge of a signal. The client
// library installs handlers at its first attachment that shut the engine down
// under the program's feet; these are put back after every attachment.
void keepSignalHandler(int signal, void (*handler)(int));
} // namespace engine

} // namespace talvera::db
