/*
 * Checks a database file against the schema the program creates. Each Kind's creation script is
 * parsed once into a model of expected tables, typed columns, keys and speed indexes. The file's
 * own description is read from the system tables into a parallel Actual structure, and compare
 * walks the model, emitting one Difference per gap. Only full mode checks types, keys and indexes.
 * The same pieces serve detectKind, createSpeedIndexes, which runs the model's missing CREATE
 * INDEX statements, and checkDataDirectory, which opens the four files of a data directory and
 * reports on each.
 */
#include "schema/schemacheck.h"

#include "core/config.h"
#include "core/installation.h"
#include "core/outside.h"
#include "core/query.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <map>
#include <set>

namespace talvera::schema {

namespace {

// A column type, as the scripts declare it and as the system tables describe it.
struct ColumnType {
    // Other stands for any system type the switch in actualType does not list; typeText shows it
    // as a generic label.
    enum class Base { VarText, FixedText, SmallInt, Integer, BigInt, Numeric, Double, Float, Date, Time, Timestamp,
                      Blob, Other };
    Base base = Base::Other;
    int length = 0;    // characters, for text
    int precision = 0; // for NUMERIC
    int scale = 0;     // digits after the point, for NUMERIC
};

QString typeText(const ColumnType& t)
{
    using B = ColumnType::Base;
    switch (t.base) {
    case B::VarText: return QStringLiteral("VARCHAR(%1)").arg(t.length);
    case B::FixedText: return QStringLiteral("CHAR(%1)").arg(t.length);
    case B::SmallInt: return QStringLiteral("SMALLINT");
    case B::Integer: return QStringLiteral("INTEGER");
    case B::BigInt: return QStringLiteral("BIGINT");
    case B::Numeric: return QStringLiteral("NUMERIC(%1,%2)").arg(t.precision).arg(t.scale);
    case B::Double: return QStringLiteral("DOUBLE PRECISION");
    case B::Float: return QStringLiteral("FLOAT");
    case B::Date: return QStringLiteral("DATE");
    case B::Time: return QStringLiteral("TIME");
    case B::Timestamp: return QStringLiteral("TIMESTAMP");
    case B::Blob: return QStringLiteral("BLOB");
    case B::Other: break;
    }
    return QStringLiteral("outro tipo");
}

// Bytes a NUMERIC of this precision is stored in.
int numericStorage(int precision) { return precision <= 4 ? 2 : precision <= 9 ? 4 : 8; }

// Whether a column of type `actual` holds everything the program keeps in `expected`
// and reads back what it wrote. Wider is fine; narrower, or fixed-width text (which
// comes back padded with blanks), is not.
bool holds(const ColumnType& expected, const ColumnType& actual)
{
    using B = ColumnType::Base;
    // For NUMERIC, expected (9,2) is held by actual (5,2), since both take 4 bytes. Expected
    // (10,2), which takes 8 bytes, is not held by (9,2), which takes 4. The scale must match
    // exactly. Expected CHAR accepts VARCHAR of at least its length, while expected VARCHAR
    // rejects CHAR. Every other base must be identical, and its length is not compared.
    switch (expected.base) {
    case B::VarText:
        return actual.base == B::VarText && actual.length >= expected.length;
    case B::FixedText:
        return (actual.base == B::FixedText || actual.base == B::VarText) && actual.length >= expected.length;
    case B::SmallInt:
        return actual.base == B::SmallInt || actual.base == B::Integer || actual.base == B::BigInt;
    case B::Integer:
        return actual.base == B::Integer || actual.base == B::BigInt;
    case B::Numeric:
        return actual.base == B::Numeric && actual.scale == expected.scale
               && numericStorage(actual.precision) >= numericStorage(expected.precision);
    default:
        return actual.base == expected.base;
    }
}

struct ExpectedColumn {
    QString name;
    ColumnType type;
};

struct ExpectedTable {
    QString name;
    std::vector<ExpectedColumn> columns;
};

struct ExpectedKey {
    enum class Kind { Primary, Unique, Foreign };
    Kind kind;
    QString name;
    QString table;
    QStringList columns;
    QString referenced; // table a foreign key points to
};

// statement keeps the original CREATE INDEX text so createSpeedIndexes can run it as written.
// columns are uppercased names in declared order.
struct ExpectedIndex {
    QString name;
    QString table;
    QStringList columns;
    bool descending = false;
    QString statement;
};

// Everything one Kind's script declares, with all names uppercased.
struct Model {
    std::vector<ExpectedTable> tables;
    std::vector<ExpectedKey> keys;
    std::vector<ExpectedIndex> indexes;
};

// The keys other parts of the program count on: a number is distributed only
// once, a hospital is registered once, a municipality code is unique, and
// movement rows name municipalities that exist.
bool reliedOn(const QString& key)
{
    // Names are matched as parseModel stores them, uppercased. A missing key outside this set is
    // reported as OtherKey rather than MissingKey.
    static const std::set<QString> keys = {QStringLiteral("PK_MUN"), QStringLiteral("PK_MOVIM"),
                                           QStringLiteral("PK_HOSP"), QStringLiteral("FK_MOVIM1"),
                                           QStringLiteral("FK_MOVIM2")};
    return keys.count(key) > 0;
}

// Splits a parenthesised column list at commas, trimming and uppercasing each name and dropping
// empty pieces, so ' a , b ' gives A and B.
QStringList columnList(const QString& text)
{
    QStringList out;
    for (const QString& c : text.split(u',', Qt::SkipEmptyParts))
        out << c.trimmed().toUpper();
    return out;
}

// Accepts only these spellings: VARCHAR or CHAR with a length, NUMERIC or DECIMAL with precision
// and scale, and six plain names. The text is simplified first, so 'double   precision' matches.
// Anything else, FLOAT, TIME and BLOB included, throws and so makes parsing the whole model fail.
ColumnType parseType(const QString& text)
{
    using B = ColumnType::Base;
    static const QRegularExpression sized(QStringLiteral(R"(^(VARCHAR|CHAR)\s*\(\s*(\d+)\s*\)$)"));
    static const QRegularExpression numeric(QStringLiteral(R"(^(?:NUMERIC|DECIMAL)\s*\(\s*(\d+)\s*,\s*(\d+)\s*\)$)"));
    const QString t = text.simplified().toUpper();
    if (const auto m = sized.match(t); m.hasMatch())
        return {m.captured(1) == QLatin1String("VARCHAR") ? B::VarText : B::FixedText, m.captured(2).toInt(), 0, 0};
    if (const auto m = numeric.match(t); m.hasMatch())
        return {B::Numeric, 0, m.captured(1).toInt(), m.captured(2).toInt()};
    static const std::map<QString, B> plain = {
        {QStringLiteral("SMALLINT"), B::SmallInt}, {QStringLiteral("INTEGER"), B::Integer},
        {QStringLiteral("BIGINT"), B::BigInt},     {QStringLiteral("DOUBLE PRECISION"), B::Double},
        {QStringLiteral("DATE"), B::Date},         {QStringLiteral("TIMESTAMP"), B::Timestamp}};
    if (auto it = plain.find(t); it != plain.end())
        return {it->second, 0, 0, 0};
    throw db::DatabaseError(QStringLiteral("Tipo de coluna desconhecido no esquema: %1").arg(text));
}

// Splits at the commas outside parentheses.
QStringList topLevelItems(const QString& body)
{
    // Depth tracking keeps commas inside a type from splitting, so 'A NUMERIC(9,2), B INTEGER'
    // gives two items. An empty piece between two commas is kept; only a blank tail is dropped.
    QStringList out;
    int depth = 0;
    QString current;
    for (const QChar c : body) {
        if (c == u'(')
            ++depth;
        else if (c == u')')
            --depth;
        if (c == u',' && depth == 0) {
            out << current.trimmed();
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.trimmed().isEmpty())
        out << current.trimmed();
    return out;
}

// Each statement is simplified, then matched as CREATE TABLE or CREATE INDEX, and any other
// statement is ignored. Inside a table body, each top-level item is tried as a named primary or
// unique constraint, then a named foreign key, then a column. That order matters because the
// column pattern would also match a CONSTRAINT line. An item matching none of them throws.
Model parseModel(const QString& script)
{
    static const QRegularExpression table(QStringLiteral(R"(^CREATE\s+TABLE\s+(\w+)\s*\((.*)\)$)"),
                                          QRegularExpression::DotMatchesEverythingOption
                                              | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression index(
        QStringLiteral(R"(^CREATE\s+(UNIQUE\s+)?(?:(ASC|ASCENDING|DESC|DESCENDING)\s+)?INDEX\s+(\w+)\s+ON\s+(\w+)\s*\(([^)]*)\)$)"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression primary(QStringLiteral(R"(^CONSTRAINT\s+(\w+)\s+(PRIMARY\s+KEY|UNIQUE)\s*\(([^)]*)\)$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression foreign(
        QStringLiteral(R"(^CONSTRAINT\s+(\w+)\s+FOREIGN\s+KEY\s*\(([^)]*)\)\s*REFERENCES\s+(\w+)\b.*$)"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    // The lazy type part leaves a trailing NOT NULL to the optional group, so nullability is
    // dropped and only the type reaches parseType.
    static const QRegularExpression column(QStringLiteral(R"(^(\w+)\s+(.+?)(\s+NOT\s+NULL)?$)"),
                                           QRegularExpression::CaseInsensitiveOption
                                               | QRegularExpression::DotMatchesEverythingOption);
    Model model;
    for (const QString& statement : statements(script)) {
        const QString s = statement.simplified();
        if (const auto m = table.match(s); m.hasMatch()) {
            ExpectedTable t{m.captured(1).toUpper(), {}};
            for (const QString& item : topLevelItems(m.captured(2))) {
                if (const auto k = primary.match(item); k.hasMatch()) {
                    const bool isPrimary = k.captured(2).toUpper().startsWith(QLatin1String("PRIMARY"));
                    model.keys.push_back({isPrimary ? ExpectedKey::Kind::Primary : ExpectedKey::Kind::Unique,
                                          k.captured(1).toUpper(), t.name, columnList(k.captured(3)), {}});
                } else if (const auto f = foreign.match(item); f.hasMatch()) {
                    model.keys.push_back({ExpectedKey::Kind::Foreign, f.captured(1).toUpper(), t.name,
                                          columnList(f.captured(2)), f.captured(3).toUpper()});
                } else if (const auto c = column.match(item); c.hasMatch()) {
                    t.columns.push_back({c.captured(1).toUpper(), parseType(c.captured(2))});
                } else {
                    throw db::DatabaseError(QStringLiteral("Definição não reconhecida no esquema: %1").arg(item));
                }
            }
            model.tables.push_back(std::move(t));
        } else if (const auto x = index.match(s); x.hasMatch()) {
            const QString name = x.captured(3).toUpper();
            const QString on = x.captured(4).toUpper();
            if (!x.captured(1).isEmpty()) {
                model.keys.push_back({ExpectedKey::Kind::Unique, name, on, columnList(x.captured(5)), {}});
            } else {
                const bool descending = x.captured(2).toUpper().startsWith(QLatin1String("DESC"));
                model.indexes.push_back({name, on, columnList(x.captured(5)), descending, statement});
            }
        }
    }
    return model;
}

// The model is parsed on first use and kept for the life of the process. If parsing throws,
// nothing is stored, and the next call parses again.
const Model& model(Kind kind)
{
    static std::map<Kind, Model> models;
    auto it = models.find(kind);
    if (it == models.end())
        it = models.emplace(kind, parseModel(script(kind))).first;
    return it->second;
}

// What the database has: its tables with their columns, and its indexes.
struct ActualIndex {
    // referenced is the table a foreign key points to and is empty for other indexes; columns hold
    // segment names in position order.
    QString table;
    bool unique = false;
    bool descending = false;
    bool active = true;
    QString referenced;
    QStringList columns;
};

// Maps table name to column name to type, and index name to index. A table with no columns still
// has an entry holding an empty map.
struct Actual {
    std::map<QString, std::map<QString, ColumnType>> tables;
    std::map<QString, ActualIndex> indexes;
};

// System names come back padded with blanks, so they are trimmed and uppercased to match the
// model. A null reads as an empty string here and as zero in number.
QString text(const db::Query& q, int column) { return q.value(column).toString().trimmed().toUpper(); }
int number(const db::Query& q, int column) { return q.value(column).toInt(); }

// Maps each type code listed in the switch to a ColumnType. Scale arrives as zero or negative, and
// digits is its negation. An integer code with scale -2 and precision 9 becomes NUMERIC(9,2); with
// precision 0 it falls back to the default for its size, 9 here. Scale 0 keeps the plain integer
// type. Text length uses the character count and falls back to the byte length when that is zero.
ColumnType actualType(int type, int scale, int precision, int characters, int bytes)
{
    using B = ColumnType::Base;
    const int digits = -scale;
    auto numericOr = [&](B plain, int defaultPrecision) {
        if (digits <= 0)
            return ColumnType{plain, 0, 0, 0};
        return ColumnType{B::Numeric, 0, precision > 0 ? precision : defaultPrecision, digits};
    };
    const int length = characters > 0 ? characters : bytes;
    switch (type) {
    case 7: return numericOr(B::SmallInt, 4);
    case 8: return numericOr(B::Integer, 9);
    case 16: return numericOr(B::BigInt, 18);
    case 27: return {B::Double, 0, 0, 0};
    case 10: return {B::Float, 0, 0, 0};
    case 12: return {B::Date, 0, 0, 0};
    case 13: return {B::Time, 0, 0, 0};
    case 35: return {B::Timestamp, 0, 0, 0};
    case 14: return {B::FixedText, length, 0, 0};
    case 37: return {B::VarText, length, 0, 0};
    case 261: return {B::Blob, 0, 0, 0};
    default: return {B::Other, 0, 0, 0};
    }
}

// Reads every column of every non-system table, joining each field to its domain to get the type
// data.
void readColumns(db::Database& database, Actual& actual)
{
    db::Query q(database);
    q.setSql(QStringLiteral(
        "select rf.RDB$RELATION_NAME, rf.RDB$FIELD_NAME, f.RDB$FIELD_TYPE, f.RDB$FIELD_SCALE, "
        "f.RDB$FIELD_PRECISION, f.RDB$CHARACTER_LENGTH, f.RDB$FIELD_LENGTH "
        "from RDB$RELATION_FIELDS rf "
        "join RDB$FIELDS f on f.RDB$FIELD_NAME = rf.RDB$FIELD_SOURCE "
        "join RDB$RELATIONS r on r.RDB$RELATION_NAME = rf.RDB$RELATION_NAME "
        "where coalesce(r.RDB$SYSTEM_FLAG, 0) = 0"));
    q.open();
    for (; !q.eof(); q.next())
        actual.tables[text(q, 0)][text(q, 1)] =
            actualType(number(q, 2), number(q, 3), number(q, 4), number(q, 5), number(q, 6));
    q.close();
    // Tables without columns still exist.
    q.setSql(QStringLiteral("select RDB$RELATION_NAME from RDB$RELATIONS where coalesce(RDB$SYSTEM_FLAG, 0) = 0"));
    q.open();
    for (; !q.eof(); q.next())
        actual.tables[text(q, 0)];
    q.close();
}

// Reads one row per segment of every non-system index, ordered by name and segment position, so
// columns accumulate in key order. The per-index fields repeat on every row and are simply
// rewritten. The left join yields a referenced table only for foreign keys.
void readIndexes(db::Database& database, Actual& actual)
{
    db::Query q(database);
    q.setSql(QStringLiteral(
        "select i.RDB$INDEX_NAME, i.RDB$RELATION_NAME, i.RDB$UNIQUE_FLAG, i.RDB$INDEX_TYPE, "
        "i.RDB$INDEX_INACTIVE, ri.RDB$RELATION_NAME, s.RDB$FIELD_NAME "
        "from RDB$INDICES i "
        "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
        "left join RDB$INDICES ri on ri.RDB$INDEX_NAME = i.RDB$FOREIGN_KEY "
        "where coalesce(i.RDB$SYSTEM_FLAG, 0) = 0 "
        "order by i.RDB$INDEX_NAME, s.RDB$FIELD_POSITION"));
    q.open();
    for (; !q.eof(); q.next()) {
        ActualIndex& index = actual.indexes[text(q, 0)];
        index.table = text(q, 1);
        // A null flag reads as 0, so an index without flags counts as non-unique, ascending and
        // active.
        index.unique = number(q, 2) == 1;
        index.descending = number(q, 3) == 1;
        index.active = number(q, 4) != 1;
        index.referenced = text(q, 5);
        index.columns << text(q, 6);
    }
    q.close();
}

// The lists are taken by value and the copies sorted, so column order is ignored without changing
// the caller's lists.
bool sameSet(QStringList a, QStringList b)
{
    a.sort();
    b.sort();
    return a == b;
}

// A key is present when some active index on its table covers the same set of columns, whatever
// its name or column order. A foreign key also needs the same referenced table, and a primary or
// unique key needs a unique index.
bool hasKey(const Actual& actual, const ExpectedKey& key)
{
    for (const auto& [name, index] : actual.indexes) {
        if (index.table != key.table || !index.active || !sameSet(index.columns, key.columns))
            continue;
        if (key.kind == ExpectedKey::Kind::Foreign ? index.referenced == key.referenced : index.unique)
            return true;
    }
    return false;
}

// Unlike keys, a speed index must list the columns in the same order and with the same direction.
// Name and uniqueness are not compared, so a unique index on those columns also counts.
bool hasIndex(const Actual& actual, const ExpectedIndex& expected)
{
    for (const auto& [name, index] : actual.indexes) {
        if (index.table == expected.table && index.active && index.columns == expected.columns
            && index.descending == expected.descending)
            return true;
    }
    return false;
}

QString keyText(const ExpectedKey& key)
{
    const QString columns = key.columns.join(QStringLiteral(", "));
    switch (key.kind) {
    case ExpectedKey::Kind::Primary:
        return QStringLiteral("falta a chave primária %1 (%2)").arg(key.name, columns);
    case ExpectedKey::Kind::Unique:
        return QStringLiteral("falta a chave única %1 (%2)").arg(key.name, columns);
    case ExpectedKey::Kind::Foreign:
        return QStringLiteral("falta a chave estrangeira %1 (%2) para a tabela %3")
            .arg(key.name, columns, key.referenced);
    }
    return {};
}

// Reports each missing table once. For present tables, it reports each missing column and, in full
// mode, each column whose type does not hold the expected one. Only full mode reads indexes and
// checks keys and speed indexes, skipping those of missing tables since the table is already
// reported. A key in reliedOn yields MissingKey; any other yields OtherKey with a note that
// created databases have it.
std::vector<Difference> compare(db::Database& database, Kind kind, bool full)
{
    const Model& expected = model(kind);
    Actual actual;
    readColumns(database, actual);
    std::vector<Difference> out;
    std::set<QString> missingTables;
    for (const ExpectedTable& table : expected.tables) {
        const auto found = actual.tables.find(table.name);
        if (found == actual.tables.end()) {
            missingTables.insert(table.name);
            out.push_back({Difference::Type::MissingTable, table.name, {},
                           QStringLiteral("tabela %1: a tabela não existe").arg(table.name)});
            continue;
        }
        for (const ExpectedColumn& column : table.columns) {
            const auto has = found->second.find(column.name);
            if (has == found->second.end()) {
                out.push_back({Difference::Type::MissingColumn, table.name, column.name,
                               QStringLiteral("tabela %1, coluna %2: a coluna não existe (o programa espera %3)")
                                   .arg(table.name, column.name, typeText(column.type))});
            } else if (full && !holds(column.type, has->second)) {
                out.push_back({Difference::Type::WrongType, table.name, column.name,
                               QStringLiteral("tabela %1, coluna %2: o tipo é %3, o programa espera %4")
                                   .arg(table.name, column.name, typeText(has->second), typeText(column.type))});
            }
        }
    }
    if (!full)
        return out;
    readIndexes(database, actual);
    for (const ExpectedKey& key : expected.keys) {
        if (missingTables.count(key.table) || hasKey(actual, key))
            continue;
        const bool relied = reliedOn(key.name);
        // Only a single-column key names its column; a key over several columns is reported
        // against the table alone.
        const QString column = key.columns.size() == 1 ? key.columns.front() : QString();
        const QString where = column.isEmpty() ? QStringLiteral("tabela %1").arg(key.table)
                                               : QStringLiteral("tabela %1, coluna %2").arg(key.table, column);
        out.push_back({relied ? Difference::Type::MissingKey : Difference::Type::OtherKey, key.table, column,
                       where + QStringLiteral(": ") + keyText(key)
                           + (relied ? QString() : QStringLiteral(", que os bancos criados pelo programa têm"))});
    }
    for (const ExpectedIndex& index : expected.indexes) {
        if (missingTables.count(index.table) || hasIndex(actual, index))
            continue;
        out.push_back({Difference::Type::MissingIndex, index.table, {},
                       QStringLiteral("tabela %1: falta o índice de velocidade %2 (%3)")
                           .arg(index.table, index.name, index.columns.join(QStringLiteral(", ")))});
    }
    return out;
}

} // namespace

std::vector<Difference> compareSchema(db::Database& database, Kind kind)
{
    return compare(database, kind, true);
}

std::vector<Difference> missingTablesAndColumns(db::Database& database, Kind kind)
{
    return compare(database, kind, false);
}

// The first marker table found decides, in this order, so a file holding both LAUDO and TBMOVIM
// counts as Vorq. A file with none of them yields no kind.
std::optional<Kind> detectKind(db::Database& database)
{
    Actual actual;
    readColumns(database, actual);
    auto has = [&](const char* table) { return actual.tables.count(QString::fromLatin1(table)) > 0; };
    if (has("LAUDO"))
        return Kind::Vorq;
    if (has("TBMOVIM") || has("MUN"))
        return Kind::Main;
    if (has("TABMUN"))
        return Kind::Parameter;
    return std::nullopt;
}

// Only the main schema gets speed indexes; other kinds return an empty list. Indexes on absent
// tables are skipped. Each index is committed on its own, so those created before a failing
// statement stay. The list names only the indexes created in this call.
QStringList createSpeedIndexes(db::Database& database, Kind kind)
{
    QStringList created;
    if (kind != Kind::Main)
        return created;
    Actual actual;
    readColumns(database, actual);
    readIndexes(database, actual);
    db::Transaction& tr = database.transaction();
    for (const ExpectedIndex& index : model(kind).indexes) {
        if (!actual.tables.count(index.table) || hasIndex(actual, index))
            continue;
        if (!tr.active())
            tr.start();
        db::Query q(database);
        q.setSql(index.statement);
        q.setParamCheck(false);
        q.execSql();
        tr.commitRetaining();
        created << index.name;
    }
    return created;
}

QString describe(const std::vector<Difference>& differences)
{
    QString out;
    // One indented line per difference, with notes marked by a prefix.
    for (const Difference& d : differences)
        out += (d.note() ? QStringLiteral("  nota: ") : QStringLiteral("  ")) + d.text + u'\n';
    return out;
}

// A file fits when it was read without error and every difference is a note; having no differences
// at all also fits.
bool DatabaseCheck::fit() const
{
    if (!error.isEmpty())
        return false;
    for (const Difference& d : differences) {
        if (!d.note())
            return false;
    }
    return true;
}

// Each file name is appended to the prefix with no separator added, so the prefix must end with
// one, as createDataDirectory writes it. A missing path or a non-regular file is reported without
// opening it. A DatabaseError while opening or comparing is stored on that file's entry, so the
// remaining files are still checked.
std::vector<DatabaseCheck> checkDataDirectory(const QString& dir)
{
    const QDir base(dir);
    QString prefix = readDataDirectory(base.filePath(QStringLiteral("CONFIGBD.TXT")));
    // The program opens its files from the directory it runs in, where CONFIGBD.TXT is.
    if (QDir::isRelativePath(prefix))
        prefix = base.absolutePath() + u'/' + prefix;
    struct File {
        const char* name;
        Kind kind;
    };
    const File files[] = {{"TALVERA.GDB", Kind::Main},
                          {"TALVERA10.GDB", Kind::Main},
                          {"PELDRO.GDB", Kind::Parameter},
                          {"VORQ.GDB", Kind::Vorq}};
    std::vector<DatabaseCheck> checks;
    for (const File& f : files) {
        DatabaseCheck check{QString::fromLatin1(f.name), prefix + QLatin1String(f.name), {}, {}};
        const QFileInfo info(check.path);
        if (!info.exists()) {
            check.error = QStringLiteral("o arquivo não existe");
        } else if (!info.isFile()) {
            check.error = QStringLiteral("não é um arquivo comum");
        } else {
            try {
                db::Database database;
                database.setDatabaseName(check.path);
                database.setParam(QStringLiteral("password"), InstallationSettings::fromBuild().localPassword);
                // Only read, and without running the file's own code.
                db::treatAsOutside(database);
                database.open();
                check.differences = compareSchema(database, f.kind);
                database.close();
            } catch (const db::DatabaseError& e) {
                check.error = e.message();
            }
        }
        checks.push_back(std::move(check));
    }
    return checks;
}

// Each file gets a header with its path, followed by its read error, a line saying there are no
// differences, or the indented list from the other describe.
QString describe(const std::vector<DatabaseCheck>& checks)
{
    QString out;
    for (const DatabaseCheck& c : checks) {
        out += QStringLiteral("%1 (%2):").arg(c.file, c.path);
        if (!c.error.isEmpty())
            out += QStringLiteral(" não foi possível ler o banco de dados: ") + c.error + u'\n';
        else if (c.differences.empty())
            out += QStringLiteral(" sem diferenças\n");
        else
            out += u'\n' + describe(c.differences);
    }
    return out;
}

} // namespace talvera::schema
