#pragma once
// A connection's transaction: where it starts (explicitly, or implicitly when
// a query needs one) and where it ends (commit, rollback, or the retaining
// forms that keep it open), and the isolation every transaction of the
// program uses.

namespace Firebird {
class ITransaction;
} // namespace Firebird

namespace talvera::db {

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
    void dropLost();
    void queryClosed(Query* q);
    void closeCursors();

    Database& db_;
    bool readOnly_;
    Firebird::ITransaction* handle_ = nullptr;
    Query* starter_ = nullptr; // the query that started it implicitly, if any
};

} // namespace talvera::db
