#pragma once
// A query: SQL text set as lines, positional parameters (the n-th ":name" is
// parameter n), a statement prepared once while its text stays the same, and
// a cursor read row by row, with fields by name.

#include "core/database.h"
#include "core/messages.h"

#include <QStringList>
#include <QVariant>

#include <vector>

namespace Firebird {
class IStatement;
class IResultSet;
class IMessageMetadata;
} // namespace Firebird

namespace talvera::db {

// A statement's text with its parameters in binding order.
struct Statement {
    QString sql;
    QVariantList params;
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

    int columnCount() const { return static_cast<int>(output_.columns().size()); }
    const std::vector<Column>& columns() const { return output_.columns(); }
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
    void fillInput();
    Transaction& transaction() { return readOnly_ ? db_.readTransaction() : db_.transaction(); }

    Database& db_;
    bool readOnly_ = false;
    QString componentName_;
    QStringList lines_;
    bool paramCheck_ = true;
    std::vector<QVariant> params_;

    QString preparedText_;
    bool sqlChanged_ = true;
    Firebird::IStatement* statement_ = nullptr;
    unsigned flags_ = 0;
    Firebird::IMessageMetadata* statementInput_ = nullptr;
    std::vector<unsigned> targetTypes_; // column types the statement expects
    // Statements without a cursor that still return one row (EXECUTE BLOCK
    // with RETURNS, RETURNING) write it here.
    Firebird::IMessageMetadata* statementOutput_ = nullptr;
    std::vector<unsigned char> singletonBuffer_;

    InputMessage input_;
    OutputMessage output_;
    Firebird::IResultSet* cursor_ = nullptr;
    bool open_ = false;
    bool eof_ = true;
};

// Puts the statement into the query and opens it.
void openStatement(Query& query, const Statement& statement);

} // namespace talvera::db
