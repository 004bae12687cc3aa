// Queries: the SQL text and its positional parameters, preparing (once while
// the text stays the same), executing, and reading a cursor row by row. A
// query with no active transaction starts one, which then ends when the query
// closes (see Transaction::queryClosed).

#include "core/query.h"

#include "core/sqltext.h"
#include "core/status.h"

using namespace Firebird;

namespace talvera::db {

Query::Query(Database& db, QString componentName) : db_(db), componentName_(std::move(componentName))
{
    // Registers the query with its connection. The destructor detaches it again.
    db_.attach(this);
}

Query::~Query()
{
    // close can reach the transaction, and a destructor must not throw. Errors are swallowed so
    // that the statement is still freed and the query detached.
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

void Query::addLine(const QString& line)
{
    lines_ << line;
    sqlChanged_ = true;
}

void Query::setSql(const QString& sql)
{
    // Split on newlines so that lines_ holds the text the same way whether it came from setSql or
    // from addLine.
    lines_ = sql.split(u'\n');
    paramCheck_ = true;
    sqlChanged_ = true;
}

void Query::setParam(int index, const QVariant& value)
{
    // Negative indexes are ignored. Gaps left by a larger index are invalid QVariants, which bind
    // as null.
    if (index < 0)
        return;
    if (static_cast<size_t>(index) >= params_.size())
        params_.resize(static_cast<size_t>(index) + 1);
    params_[static_cast<size_t>(index)] = value;
}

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

int Query::paramCount() const
{
    // Once prepared, the engine's parameter count is used. Before that, the count comes from the
    // text: the converted parameters when the check is on, or '?' characters when it is off.
    if (statement_ && statementInput_)
        return static_cast<int>(targetTypes_.size());
    return paramCheck_ ? static_cast<int>(toPositional(sqlText()).parameters.size())
                       : static_cast<int>(sqlText().count(u'?'));
}

void Query::releaseStatement()
{
    // The cursor is closed before the statement is freed. sqlChanged_ is set at the end so the
    // next prepare runs in full.
    closeCursor();
    // The connection may come back in another character set: encode anew.
    input_.reset();
    output_.reset();
    if (statementInput_) { statementInput_->release(); statementInput_ = nullptr; }
    if (statementOutput_) { statementOutput_->release(); statementOutput_ = nullptr; }
    if (statement_) {
        fb::quietly(statement_, [](IStatement* s, CheckStatusWrapper* st) { s->free(st); });
        statement_ = nullptr;
    }
    preparedText_.clear();
    sqlChanged_ = true;
}

void Query::ensureReady()
{
    if (!db_.connected())
        db_.open();
    Transaction& tr = transaction();
    // A transaction started here is recorded with startedBy, so it ends when this query closes.
    if (!tr.active()) {
        tr.start();
        tr.startedBy(this);
    }
}

void Query::prepare()
{
    // There are two shortcuts. The first skips the work when nothing was set since the last
    // prepare. The second skips re-preparing when a re-set text converts to the same statement.
    if (statement_ && !sqlChanged_)
        return;
    const QString text = paramCheck_ ? toPositional(sqlText()).text : sqlText();
    sqlChanged_ = false;
    if (statement_ && text == preparedText_)
        return;
    // Preparing needs a connection and a transaction handle, so the old statement goes first and
    // ensureReady runs before prepare is called.
    close();
    releaseStatement();
    ensureReady();
    const QByteArray encoded = db_.encode(text);
    statement_ = fb::call(QStringLiteral("Erro no comando SQL"), [&](ThrowStatusWrapper& st) {
        return db_.attachment()->prepare(&st, transaction().handle(), 0, encoded.constData(), SQL_DIALECT_V6,
                                         IStatement::PREPARE_PREFETCH_METADATA);
    });
    preparedText_ = text;
    fb::call(QStringLiteral("Erro no comando SQL"), [&](ThrowStatusWrapper& st) {
        statementInput_ = statement_->getInputMetadata(&st);
        const unsigned count = statementInput_->getCount(&st);
        targetTypes_.resize(count);
        for (unsigned i = 0; i < count; ++i)
            targetTypes_[i] = baseType(statementInput_->getType(&st, i));
        flags_ = statement_->getFlags(&st);
        // Statements without a cursor get their output metadata here. A buffer is made only when
        // they return values, and execSql otherwise passes null.
        if (!(flags_ & IStatement::FLAG_HAS_CURSOR)) {
            statementOutput_ = statement_->getOutputMetadata(&st);
            if (statementOutput_->getCount(&st) > 0)
                singletonBuffer_.assign(statementOutput_->getMessageLength(&st), 0);
            else
                singletonBuffer_.clear();
        }
    });
}

void Query::fillInput()
{
    input_.fill(statementInput_, targetTypes_, params_, db_);
}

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
    fillInput();
    // The output layout is rebuilt on every open. The first row is fetched at once, so value()
    // reads it right away and eof() is already true for an empty result.
    output_.describe(statement_, db_);
    cursor_ = fb::call(QStringLiteral("Erro ao abrir a consulta"), [&](ThrowStatusWrapper& st) {
        return statement_->openCursor(&st, transaction().handle(), input_.metadata(), input_.buffer(),
                                      output_.metadata(), 0);
    });
    open_ = true;
    eof_ = !fetchRow();
}

void Query::execSql()
{
    closeCursor();
    prepare();
    ensureReady();
    fillInput();
    // A statement with a cursor is handed to open, which prepares and fills again and then fetches
    // the first row.
    if (flags_ & IStatement::FLAG_HAS_CURSOR) {
        open();
        return;
    }
    fb::call(QStringLiteral("Erro ao executar o comando"), [&](ThrowStatusWrapper& st) {
        statement_->execute(&st, transaction().handle(), input_.metadata(), input_.buffer(), statementOutput_,
                            singletonBuffer_.empty() ? nullptr : singletonBuffer_.data());
    });
}

void Query::execRow()
{
    closeCursor();
    prepare();
    ensureReady();
    fillInput();
    // Runs a statement expected to return one row, with no cursor. The row is decoded into
    // value(), and open_ stays false, so close does not notify the transaction.
    output_.describe(statement_, db_);
    fb::call(QStringLiteral("Erro ao executar o comando"), [&](ThrowStatusWrapper& st) {
        statement_->execute(&st, transaction().handle(), input_.metadata(), input_.buffer(), output_.metadata(),
                            output_.buffer());
    });
    output_.decode(db_);
}

void Query::closeCursor()
{
    if (cursor_) {
        fb::quietly(cursor_, [](IResultSet* c, CheckStatusWrapper* st) { c->close(st); });
        cursor_ = nullptr;
    }
    open_ = false;
    eof_ = true;
}

void Query::close()
{
    // Only a query that really had a cursor open notifies its transaction. Closing twice, or
    // closing a query that was never opened, does not notify it.
    const bool wasOpen = open_;
    closeCursor();
    if (wasOpen)
        transaction().queryClosed(this);
}

bool Query::fetchRow()
{
    if (!cursor_)
        return false;
    const int result = fb::call(QStringLiteral("Erro ao ler o resultado"), [&](ThrowStatusWrapper& st) {
        return cursor_->fetchNext(&st, output_.buffer());
    });
    // Any result other than RESULT_OK ends the rows. Errors do not reach this point, because
    // fb::call turns them into exceptions.
    if (result != IStatus::RESULT_OK)
        return false;
    output_.decode(db_);
    return true;
}

void Query::next()
{
    if (!open_ || eof_)
        return;
    eof_ = !fetchRow();
}

int Query::columnIndex(const QString& name) const
{
    // Column names are stored upper-cased by describe, so this lookup ignores case.
    const QString upper = name.toUpper();
    const std::vector<Column>& columns = output_.columns();
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == upper)
            return static_cast<int>(i);
    }
    return -1;
}

QVariant Query::value(int column) const
{
    const std::vector<QVariant>& row = output_.row();
    // An index out of range gives an invalid QVariant. The name lookup below throws instead.
    if (column < 0 || static_cast<size_t>(column) >= row.size())
        return {};
    return row[static_cast<size_t>(column)];
}

QVariant Query::value(const QString& column) const
{
    const int i = columnIndex(column);
    if (i < 0)
        throw DatabaseError(QStringLiteral("Campo %1 não encontrado em %2").arg(column, componentName_));
    return value(i);
}

void openStatement(Query& query, const Statement& statement)
{
    // setStatement closes the query, replaces the text and parameters, and prepares. open then
    // runs it, or executes it when it has no cursor.
    query.setStatement(statement.sql, statement.params);
    query.open();
}

} // namespace talvera::db
