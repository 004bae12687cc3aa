/*
 * Turns a query's result into a dataset that a grid can address by row number. open binds each
 * data field to a result column, stores the first row, and fetchMore appends later rows into one
 * ColumnStore per field, so rows stay reachable after the cursor has moved on. Data fields are
 * read straight from the stores. Lookup and calculated fields are filled per row by completeRow,
 * which asks other datasets through resolveLookup and their hash indexes, then runs calculate and
 * caches the finished row. close drops stores, caches and indexes, and onReset and onRowsFetched
 * tell listeners when the rows change.
 */
#include "core/dataset.h"

#include "core/numbers.h"

#include <QDate>
#include <QLocale>

namespace talvera::db {

// Reads whatever the row vector already holds. Data fields are filled before lookups, and lookups
// before calculate runs, so a calculated field sees both; an unknown name yields an invalid
// QVariant.
QVariant CalcRow::operator[](const QString& field) const
{
    const int i = ds_.fieldIndex(field);
    return i < 0 ? QVariant() : values_[static_cast<size_t>(i)];
}

// Unknown names are ignored. Text is cut to the field's declared size when that size is positive:
// size 2 and "ABC" store "AB". A size of 0 keeps the text whole, and an invalid value stays
// invalid.
void CalcRow::set(const QString& field, const QVariant& value)
{
    const int i = ds_.fieldIndex(field);
    if (i < 0)
        return;
    const FieldDef& def = ds_.fields_[static_cast<size_t>(i)];
    QVariant v = value;
    if (def.type == FieldType::Text && def.size > 0 && v.isValid())
        v = v.toString().left(def.size);
    values_[static_cast<size_t>(i)] = v;
}

namespace {
// Completed rows kept before the oldest are dropped.
constexpr int kCompletedRows = 2048;
} // namespace

// The null bitmap grows for every type; only the one value array the type writes to is reserved.
// Through the default case, Text and Date share small_ with the two integer types.
void ColumnStore::reserve(size_t rows)
{
    nulls_.reserve(rows);
    switch (type_) {
    case FieldType::BigInt: wide_.reserve(rows); break;
    case FieldType::Float:
    case FieldType::Decimal: real_.reserve(rows); break;
    default: small_.reserve(rows); break;
    }
}

// Returns the index of text in texts_, adding it when new. Appending "SP", "SP", "RJ" gives ids 0,
// 0, 1, and the second "SP" is answered by the lastId_ check without a hash lookup. A found id
// also becomes lastId_, so the next equal value takes the fast path.
qint32 ColumnStore::textId(const QString& text)
{
    // Runs of one value (ordered listings) skip the hash.
    if (lastId_ >= 0 && texts_[static_cast<size_t>(lastId_)] == text)
        return lastId_;
    const auto it = textIds_.constFind(text);
    if (it != textIds_.constEnd())
        return lastId_ = *it;
    lastId_ = static_cast<qint32>(texts_.size());
    texts_.push_back(text);
    textIds_.insert(text, lastId_);
    return lastId_;
}

// Each call adds exactly one entry to nulls_ and one to the type's array, which keeps row indexes
// aligned. A null stores a placeholder (0, 0.0, or -1 for text) that at never reads, because the
// bitmap is checked first. Dates are kept as Julian day numbers.
void ColumnStore::append(const QVariant& value)
{
    const bool null = !value.isValid() || value.isNull();
    nulls_.push_back(null);
    switch (type_) {
    case FieldType::SmallInt:
    case FieldType::Integer:
        small_.push_back(null ? 0 : value.toInt());
        break;
    case FieldType::Date:
        small_.push_back(null ? 0 : static_cast<qint32>(value.toDate().toJulianDay()));
        break;
    case FieldType::BigInt:
        wide_.push_back(null ? 0 : value.toLongLong());
        break;
    case FieldType::Float:
    case FieldType::Decimal:
        real_.push_back(null ? 0.0 : value.toDouble());
        break;
    case FieldType::Text:
        small_.push_back(null ? -1 : textId(value.toString()));
        break;
    }
}

// Rows past the end come back invalid, and so does every row of a store that never received
// values; nulls do too. Text is rebuilt from its id and dates from the Julian day.
QVariant ColumnStore::at(size_t row) const
{
    if (row >= nulls_.size() || nulls_[row])
        return {};
    switch (type_) {
    case FieldType::SmallInt:
    case FieldType::Integer:
        return small_[row];
    case FieldType::Date:
        return QDate::fromJulianDay(small_[row]);
    case FieldType::BigInt:
        return wide_[row];
    case FieldType::Float:
    case FieldType::Decimal:
        return real_[row];
    case FieldType::Text:
        return texts_[static_cast<size_t>(small_[row])];
    }
    return {};
}

// allColumns_ is computed from fields_ after the move, which works because fields_ is declared
// before allColumns_. An empty field list makes bindColumns build the fields from the result.
Dataset::Dataset(Database& db, QString name, QStringList defaultSql, std::vector<FieldDef> fields)
    : Query(db, std::move(name)), defaultSql_(std::move(defaultSql)), fields_(std::move(fields)),
      allColumns_(fields_.empty())
{
    // Lists stay open between operations: they read where nothing is held back.
    useReadTransaction();
    // The statement starts as the default SQL given here; restoreDefaultSql puts it back after a
    // caller has changed it.
    restoreDefaultSql();
}

void Dataset::restoreDefaultSql()
{
    // clearSql turns the parameter check back on, so the default text is always prepared with that
    // check on.
    clearSql();
    for (const QString& line : defaultSql_)
        addLine(line);
}

// Linear, case-insensitive scan; when two fields share a name, the first one wins.
int Dataset::fieldIndex(const QString& name) const
{
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    }
    return -1;
}

// Same search as fieldIndex, except that an unknown name is an error that names this component.
const FieldDef& Dataset::field(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DatabaseError(QStringLiteral("%1: campo %2 não encontrado").arg(componentName(), name));
    return fields_[static_cast<size_t>(i)];
}

void Dataset::open()
{
    close();
    // Lookup datasets open together with this one.
    for (const FieldDef& f : fields_) {
        // Each lookup source is opened before this dataset, through its narrower lookup statement
        // when it has one. A source that resolves to null, or to this dataset itself, is skipped.
        // A source without lookup SQL that is already open is left as it is.
        if (f.kind != FieldKind::Lookup || !resolveLookup)
            continue;
        Dataset* source = resolveLookup(f.lookupDataset);
        if (!source || source == this)
            continue;
        if (!source->lookupSql_.isEmpty())
            source->openForLookup();
        else if (!source->isOpen())
            source->open();
    }
    Query::open();
    if (!Query::isOpen())
        return; // a statement without rows
    // A field that names no result column makes bindColumns throw. The cursor is closed first so
    // that the dataset is not left half open.
    try {
        bindColumns();
    } catch (...) {
        Query::close();
        throw;
    }
    exhausted_ = Query::eof();  // the query's own end-of-data after the first fetch
    // One store per field in field order, so store_[i] matches fields_[i]; only data fields ever
    // receive values.
    store_.clear();
    for (const FieldDef& f : fields_)
        store_.emplace_back(f.type);
    if (!exhausted_) {
        // The first row is already in the query's buffer.
        storeCurrentRow();
        fetched_ = 1;
        current_ = 0;
    }
    for (auto& f : onReset)
        f();
}

// setStatement replaces the text with lookupSql_, clears the parameters and prepares it before the
// open. The default text is not restored here; restoreDefaultSql does that.
void Dataset::openForLookup()
{
    close();
    setStatement(lookupSql_);
    open();
}

// With allColumns_, the fields are rebuilt from the result on every open, one Text data field per
// column, and typed afterwards. Each data field must find its column by name (columnIndex compares
// in upper case), otherwise the open fails; lookup and calculated fields keep -1.
void Dataset::bindColumns()
{
    if (allColumns_) {
        fields_.clear();
        for (const Column& c : columns()) {
            FieldDef def;
            def.name = c.name;
            fields_.push_back(def);
        }
    }
    columnOf_.assign(fields_.size(), -1);
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (fields_[i].kind != FieldKind::Data)
            continue;
        const int column = columnIndex(fields_[i].name);
        if (column < 0)
            throw DatabaseError(QStringLiteral("%1: o campo %2 não foi encontrado no resultado da consulta")
                                    .arg(componentName(), fields_[i].name));
        columnOf_[i] = column;
    }
    if (allColumns_) {
        // Types follow the values that come back.
        for (size_t i = 0; i < fields_.size(); ++i) {
            // columns()[i] matches fields_[i] here because the fields were just built from the
            // columns in the same order. Any other type, timestamps and times included, is treated
            // as text.
            switch (columns()[i].type) {
            case 500: fields_[i].type = FieldType::SmallInt; break;  // SQL_SHORT
            case 496: fields_[i].type = FieldType::Integer; break;   // SQL_LONG
            case 580: fields_[i].type = FieldType::BigInt; break;    // SQL_INT64
            case 480: fields_[i].type = FieldType::Float; break;     // SQL_DOUBLE
            case 570: fields_[i].type = FieldType::Date; break;      // SQL_TYPE_DATE
            default: fields_[i].type = FieldType::Text; break;
            }
        }
    }
}

void Dataset::close()
{
    // onReset fires only when there was something to reset, either a cursor or buffered rows, so
    // closing an already closed dataset is silent.
    const bool had = Query::isOpen() || fetched_ > 0;
    Query::close();
    store_.clear();
    completed_.clear();
    fetched_ = 0;
    current_ = -1;
    exhausted_ = true;
    // Lookup indexes hold row numbers of this result, so they are dropped with it.
    indexes_.clear();
    if (had) {
        for (auto& f : onReset)
            f();
    }
}

// Null and invalid values become an invalid QVariant, which the store marks as null. Anything else
// is converted to the field's declared type: a double 3.0 for an Integer field becomes 3.
QVariant Dataset::coerce(const QVariant& raw, const FieldDef& def)
{
    if (!raw.isValid() || raw.isNull())
        return {};
    switch (def.type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
        return raw.toInt();
    case FieldType::BigInt:
        return raw.toLongLong();
    case FieldType::Float:
    case FieldType::Decimal:
        return raw.toDouble();
    case FieldType::Date:
        return raw.toDate();
    case FieldType::Text:
        return raw.toString();
    }
    return raw;
}

// Once exhausted_ is set, the cursor is not asked again until the next open sets it anew.
bool Dataset::fetchOne()
{
    if (exhausted_)
        return false;
    if (!fetchRow()) {
        exhausted_ = true;
        return false;
    }
    storeCurrentRow();
    ++fetched_;
    return true;
}

// Only data fields bound to a column are appended; the other stores stay empty.
void Dataset::storeCurrentRow()
{
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (columnOf_[i] >= 0)
            store_[i].append(coerce(Query::value(columnOf_[i]), fields_[i]));
    }
}

// A field index beyond the stores gives an invalid value, as happens between close and open.
QVariant Dataset::dataValue(int row, size_t field) const
{
    return field < store_.size() ? store_[field].at(static_cast<size_t>(row)) : QVariant();
}

// Stops early at the end of data. Listeners get the first and last new row: with 10 rows buffered
// and 5 added they receive (10, 14). Nothing is signalled when no row came. Returns the number of
// rows added.
int Dataset::fetchMore(int count)
{
    const int before = fetched_;
    for (int i = 0; i < count && fetchOne(); ++i) {
    }
    if (fetched_ > before) {
        for (auto& f : onRowsFetched)
            f(before, fetched_ - 1);
    }
    return fetched_ - before;
}

// Fetches in blocks of 4096 until the result is exhausted or the dataset closes.
void Dataset::fetchAll()
{
    while (canFetchMore())
        fetchMore(4096);
}

// Fetches only the rows missing: with 10 fetched, row 14 asks for 5 more. If the result ends
// first, the current row moves to the last fetched row and false is returned. On an empty result
// current_ is left as it was.
bool Dataset::moveTo(int row)
{
    if (row < 0)
        return false;
    if (row >= fetched_)
        fetchMore(row - fetched_ + 1);
    if (row >= fetched_) {
        if (fetched_ > 0)
            current_ = fetched_ - 1;
        return false;
    }
    current_ = row;
    return true;
}

// An empty dataset (current_ of -1) stays where it is.
void Dataset::next()
{
    if (current_ < 0)
        return;
    if (!moveTo(current_ + 1))
        current_ = fetched_; // past the last row: end of data
}

// Builds one row with its lookups and calculations filled, cached in completed_. Lookups run in
// field order and read their key from rowValues, so the key must be a data field or a lookup
// placed earlier. When the cache reaches kCompletedRows it is emptied whole before the insert. The
// returned reference points into the cache, so callers copy it before another row is completed, as
// valueAt does.
const std::vector<QVariant>& Dataset::completeRow(int row) const
{
    const auto cached = completed_.constFind(row);
    if (cached != completed_.constEnd())
        return *cached;
    std::vector<QVariant> rowValues(fields_.size());
    for (size_t i = 0; i < fields_.size(); ++i) {
        if (columnOf_[i] >= 0)
            rowValues[i] = dataValue(row, i);
    }
    for (size_t i = 0; i < fields_.size(); ++i) {
        const FieldDef& f = fields_[i];
        if (f.kind != FieldKind::Lookup || !resolveLookup)
            continue;
        Dataset* source = resolveLookup(f.lookupDataset);
        const int keyIndex = fieldIndex(f.keyField);
        if (!source || keyIndex < 0)
            continue;
        QVariant v = source->lookup(f.lookupKey, rowValues[static_cast<size_t>(keyIndex)], f.lookupResult);
        if (f.type == FieldType::Text && f.size > 0 && v.isValid())
            v = v.toString().left(f.size);
        rowValues[i] = v;
    }
    // calculate works on rowValues in place through CalcRow, so whatever it sets is what gets
    // cached.
    if (calculate) {
        CalcRow calc(*this, rowValues);
        calculate(calc);
    }
    if (completed_.size() >= kCompletedRows)
        completed_.clear();
    return *completed_.insert(row, std::move(rowValues));
}

// Out-of-range rows and fields give an invalid value. Only rows already fetched count; nothing is
// fetched here. Data fields skip completeRow and its cache.
QVariant Dataset::valueAt(int row, int fieldIndex) const
{
    if (row < 0 || row >= fetched_ || fieldIndex < 0 || static_cast<size_t>(fieldIndex) >= fields_.size())
        return {};
    const size_t field = static_cast<size_t>(fieldIndex);
    if (fields_[field].kind == FieldKind::Data)
        return dataValue(row, field);
    return completeRow(row)[field];
}

// An unknown name throws even on an empty dataset. A known name with no current row, or at end of
// data, gives an invalid value.
QVariant Dataset::fieldValue(const QString& name) const
{
    const int i = fieldIndex(name);
    if (i < 0)
        throw DatabaseError(QStringLiteral("%1: campo %2 não encontrado").arg(componentName(), name));
    if (current_ < 0 || current_ >= fetched_)
        return {};
    return valueAt(current_, i);
}

// Null values show as empty text. Decimal always shows two places and Float up to 15 significant
// digits, both with a decimal comma: 1234.5 shows "1234,50" as Decimal and "1234,5" as Float.
QString Dataset::displayText(int row, int fieldIndex) const
{
    const QVariant v = valueAt(row, fieldIndex);
    if (!v.isValid() || v.isNull())
        return {};
    const FieldDef& f = fields_[static_cast<size_t>(fieldIndex)];
    // Decimal comma as a Brazilian installation shows numbers, but no thousands
    // separator: a float field is shown plain ("1000").
    static const QLocale brazil = [] {
        QLocale l(QLocale::Portuguese, QLocale::Brazil);
        l.setNumberOptions(QLocale::OmitGroupSeparator);
        return l;
    }();
    switch (f.type) {
    case FieldType::Date:
        return v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
    case FieldType::Decimal:
        return brazil.toString(v.toDouble(), 'f', 2);
    case FieldType::Float:
        return brazil.toString(v.toDouble(), 'g', 15);
    case FieldType::Text:
        // Only a field named CGC_HSP that has an edit mask goes through numbers::cnpjText; other
        // texts show as stored.
        if (!f.editMask.isEmpty() && f.name.compare(QStringLiteral("CGC_HSP"), Qt::CaseInsensitive) == 0)
            return numbers::cnpjText(v.toString());
        return v.toString();
    default:
        return v.toString();
    }
}

// Compares the string form of each value with the string form of key, fetching 256 rows at a time
// while scanning. Returns -1 for an unknown field, a closed dataset, or a result that ends without
// a match. The current row is not moved.
int Dataset::locate(const QString& fieldName, const QVariant& key)
{
    const int fi = fieldIndex(fieldName);
    if (fi < 0 || !isOpen())
        return -1;
    const QString wanted = key.toString();
    for (int row = 0;; ++row) {
        if (row >= fetched_ && fetchMore(256) == 0)
            return -1;
        if (valueAt(row, fi).toString() == wanted)
            return row;
    }
}

// Opens itself on first use, through lookupSql_ when it is set. The index for a key field is built
// once per open: every row is fetched and indexed by its string form, last row first, so that with
// duplicate keys the first row wins. Keys "1", "2", "1" map "1" to row 0. An unknown key field
// returns invalid without storing an index, and an unknown result field gives an invalid value
// through valueAt.
QVariant Dataset::lookup(const QString& key, const QVariant& keyValue, const QString& result)
{
    if (!keyValue.isValid() || keyValue.isNull())
        return {};
    const QString keyText = keyValue.toString();
    if (!isOpen() && fetched_ == 0) {
        if (lookupSql_.isEmpty())
            open();
        else
            openForLookup();
    }
    // Indexes are keyed in upper case, so "codigo" and "CODIGO" share one index.
    auto it = indexes_.find(key.toUpper());
    if (it == indexes_.end()) {
        fetchAll();
        QHash<QString, int> index;
        const int fi = fieldIndex(key);
        if (fi < 0)
            return {};
        index.reserve(fetched_);
        for (int row = fetched_ - 1; row >= 0; --row)
            index.insert(valueAt(row, fi).toString(), row);
        it = indexes_.insert(key.toUpper(), index);
    }
    const auto row = it->constFind(keyText);
    if (row == it->constEnd())
        return {};
    return valueAt(*row, fieldIndex(result));
}

} // namespace talvera::db
