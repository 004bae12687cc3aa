#include "ranges/rangerules.h"

#include "core/datamodule.h"
#include "core/numbers.h"

#include <algorithm>

namespace talvera::ranges {

// The movement rows of [f, l], generated inside the server: the same values,
// in the same order, as one insert per number with its check digit (the base
// modulo 11, 10 giving 0).
const char* const kGeneratedExpansion =
    "execute block (r varchar(7) = ?, a smallint = ?, m smallint = ?, o varchar(7) = ?, t varchar(1) = ?, "
    "f bigint = ?, l bigint = ?) as\n"
    "declare x bigint;\n"
    "declare d smallint;\n"
    "begin\n"
    "  x = f;\n"
    "  while (x <= l) do\n"
    "  begin\n"
    "    d = mod(x, 11);\n"
    "    if (d = 10) then d = 0;\n"
    "    insert into tbmovim (MUNREF,ANOCOMP,MESCOMP,MUNORIG,TIPO,NUMERO,DV,USADA) "
    "values (:r, :a, :m, :o, :t, :x, :d, 'N');\n"
    "    x = x + 1;\n"
    "  end\n"
    "end";

namespace {

const QString kInicialInvalido = QStringLiteral("Valor Inicial inválido");
const QString kFinalInvalido = QStringLiteral("Valor Final inválido");

// Inside a write, a check reads in the write's transaction and sees what the
// write changed. Outside one there is nothing of this operator's own to see,
// and the read-only transaction sees what is committed just as a new one would,
// without a start and a commit of its own.
db::Query& checkQuery(DataModule& dm)
{
    return dm.trAih().active() ? dm.quConsulta : dm.quLeitura;
}

// Runs a select on the query with its parameters; true when a row came back.
bool hasRows(db::Query& q, const QString& sql, const QVariantList& params)
{
    q.setStatement(sql, params);
    q.open();
    return !q.eof();
}

void exec(db::Query& q, const QString& sql, const QVariantList& params)
{
    q.setStatement(sql, params);
    q.execSql();
}

// Numbers per round trip of the server-side expansion: large enough that the
// round trips vanish beside the inserts, small enough to report progress and
// to stop soon when cancelled.
constexpr qint64 kChunk = 10000;

void report(const Progress& progress, qint64 done, qint64 total)
{
    if (progress && !progress(done, total))
        throw db::Cancelled(QStringLiteral("Distribuição cancelada pelo operador; nada foi gravado."));
}

// The checks before a write ran outside its transaction; another operator may
// have changed the answer since. Inside it, a check that no longer holds
// undoes the whole write.
[[noreturn]] void changedMeanwhile()
{
    throw db::DatabaseError(db::concurrentChangeMessage(), db::DatabaseError::Kind::Conflict);
}

// Runs an EXECUTE BLOCK with one SUSPEND and reads its row with the
// execution; the query keeps the row until it is closed.
void execBlock(db::Query& q, const QString& block, const QVariantList& params)
{
    q.close();
    q.clearSql();
    q.addLine(block);
    q.setParamCheck(false); // the block's ":variables" are its own
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params.at(i));
    q.execRow();
}

// Runs one delete inside a block that returns how many rows it removed: a row
// a colleague deleted meanwhile is then not "deleted" twice in silence.
qint64 deleteCounted(db::Query& q, const QString& declarations, const QString& statement,
                     const QVariantList& params)
{
    execBlock(q,
              QStringLiteral("execute block (%1) returns (n bigint) as\nbegin\n  %2;\n  n = row_count;\n"
                             "  suspend;\nend")
                  .arg(declarations, statement),
              params);
    const qint64 rows = q.value(0).toLongLong();
    q.close();
    return rows;
}

const QString kAlreadyDistributed = QStringLiteral("Documentos já foram distribuidos, inclusão não permitida");
const QString kNoForecast =
    QStringLiteral("Documentos não foram efetuados a previsão anual, inclusão não permitida");

} // namespace

bool categoryAccepted(int category)
{
    return category == 1 || category == 4 || category == 5;
}

QString categoryRefusal()
{
    return QStringLiteral("Utilize apenas as categorias 1, 4 ou 5");
}

QStringList categoryItems()
{
    return {QStringLiteral("1 - AIH's p/ uso geral"), QStringLiteral("2 - APAC's"),
            QStringLiteral("3 - AIH's específica da CNRAC"), QStringLiteral("4 - APAC's específica da CNRAC"),
            QStringLiteral("5 - AIH's p/ cirurgias eletivas")};
}

QString checkNumbers(const TypedRange& r)
{
    using namespace numbers;
    if (checkDigit(r.first) != r.firstDigit)
        return QStringLiteral("Dígito verificador inicial inválido");
    if (checkDigit(r.last) != r.lastDigit)
        return QStringLiteral("Dígito verificador final inválido");
    if (r.last < r.first)
        return QStringLiteral("O valor Final tem que ser maior que o inicial");
    if (!hasTwelveDigits(r.first))
        return kInicialInvalido;
    if (!hasTwelveDigits(r.last))
        return kFinalInvalido;
    if (r.category == 5 && stateOf(r.first) != 27)
        return kInicialInvalido;
    if (r.category == 5 && stateOf(r.last) != 27)
        return kFinalInvalido;
    if (yearDigitsOf(r.first) != r.year % 100)
        return kInicialInvalido;
    if (yearDigitsOf(r.last) != r.year % 100)
        return kFinalInvalido;
    if (categoryOf(r.first) != r.category)
        return kInicialInvalido;
    if (categoryOf(r.last) != r.category)
        return kFinalInvalido;
    return {};
}

QString checkRange(const TypedRange& r)
{
    if (r.category == 0)
        return QStringLiteral("Selecione a categoria");
    if (!categoryAccepted(r.category))
        return categoryRefusal();
    return checkNumbers(r);
}

bool overlaps(qint64 first1, qint64 last1, qint64 first2, qint64 last2)
{
    return first1 <= last2 && first2 <= last1;
}

std::optional<qint64> readNumber(const QString& digits)
{
    bool ok = false;
    const qint64 value = digits.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return value;
}

Statement distributionListing(const DistributionFilter& f)
{
    Statement s{QStringLiteral("select * from TBDISTR where ANOCOMP > 2005 "), {}};
    if (f.municipality) {
        s.sql += f.order == 0 ? QStringLiteral("and munorig = :p1 ") : QStringLiteral("and munref = :p1 ");
        s.params << *f.municipality;
    }
    if (f.year) {
        s.sql += QStringLiteral("and anocomp = :p2 ");
        s.params << *f.year;
    }
    if (f.month) {
        s.sql += QStringLiteral("and mescomp = :p3 ");
        s.params << *f.month;
    }
    switch (f.order) {
    case 0: s.sql += QStringLiteral("order by MUNORIG, ANOCOMP, MESCOMP, MUNREF"); break;
    case 1: s.sql += QStringLiteral("order by MUNREF, ANOCOMP, MESCOMP, MUNORIG"); break;
    case 2: s.sql += QStringLiteral("order by ANOCOMP, MESCOMP, MUNORIG, MUNREF"); break;
    default: break;
    }
    return s;
}

namespace {

// The consultation's filter; TBDISTR has the same columns but for the number.
QString movementFilter(const MovementFilter& f, QVariantList& params)
{
    QString filter;
    if (f.number) {
        filter += QStringLiteral("and numero = :p1 ");
        params << *f.number;
    }
    if (f.municipality) {
        filter += f.byOrigin ? QStringLiteral("and munorig = :p2 ") : QStringLiteral("and munref = :p2 ");
        params << *f.municipality;
    }
    if (f.year) {
        filter += QStringLiteral("and anocomp = :p3 ");
        params << *f.year;
    }
    if (f.month) {
        filter += QStringLiteral("and mescomp = :p4 ");
        params << *f.month;
    }
    return filter;
}

// The counts statement sums 1 for each used row and 2^32 for each one to use:
// one expression a row instead of two, and a table never holds 2^32 rows.
constexpr qint64 kUnusedMark = 4294967296;

MovementCounts countsOf(db::Query& q, const Statement& counts)
{
    openStatement(q, counts);
    MovementCounts c;
    c.total = q.value(0).toLongLong();
    const qint64 marks = q.value(1).toLongLong();
    c.used = marks % kUnusedMark;
    c.unused = marks / kUnusedMark;
    q.close();
    return c;
}

} // namespace

MovementStatements movementConsultation(const MovementFilter& f)
{
    QVariantList params;
    const QString filter = movementFilter(f, params);
    const QString order = f.byOrigin ? QStringLiteral("order by ANOCOMP, MESCOMP, MUNORIG, NUMERO")
                                     : QStringLiteral("order by ANOCOMP, MESCOMP, MUNREF, NUMERO");
    return {{QStringLiteral("select * from TBMOVIM where anocomp > 2005 ") + filter + order, params},
            {QStringLiteral("select count (*) quant from TBMOVIM where anocomp > 2005 ") + filter, params},
            {QStringLiteral("select count (*) quant from TBMOVIM where anocomp > 2005 and usada = 'S' ") + filter,
             params},
            {QStringLiteral("select count (*) quant from TBMOVIM where anocomp > 2005 and usada = 'N' ") + filter,
             params},
            {QStringLiteral("select count (*) quant, "
                            "sum (case usada when 'N' then 4294967296 when 'S' then 1 end) marks "
                            "from TBMOVIM where anocomp > 2005 ") +
                 filter,
             params}};
}

MovementCounts movementCounts(DataModule& dm, const MovementFilter& f)
{
    return countsOf(checkQuery(dm), movementConsultation(f).counts);
}

bool forecastOverlaps(DataModule& dm, qint64 first, qint64 last)
{
    // Inclusive bounds: a block sharing even one end number overlaps.
    return hasRows(checkQuery(dm), QStringLiteral("select * from tbanual where inicial <= :p1 and final >= :p2"),
                   {last, first});
}

bool anyDistributed(DataModule& dm, qint64 first, qint64 last)
{
    return hasRows(checkQuery(dm),
                   QStringLiteral("select first 1 * from tbmovim where numero >= :p1 and numero <= :p2"),
                   {first, last});
}

bool anyWrittenOff(DataModule& dm, qint64 first, qint64 last)
{
    return hasRows(
        checkQuery(dm),
        QStringLiteral("select first 1 * from tbmovim where numero >= :p1 and numero <= :p2 and usada = :p3"),
        {first, last, QStringLiteral("S")});
}

db::WriteResult insertForecast(DataModule& dm, const ForecastBlock& b)
{
    return db::guardedWrite(dm.trAih(), [&] {
        exec(dm.quAtualiza,
             QStringLiteral("insert into tbanual (ANO,MUNORIG,INICIAL,DVINIC,FINAL,DVFINA) values "
                            "(:p1, :p2, :p3, :p4, :p5, :p6)"),
             {b.year, b.municipality, b.first, b.firstDigit, b.last, b.lastDigit});
        // A block a colleague committed since the check.
        dm.quConsulta.setStatement(QStringLiteral("select count(*) from tbanual where inicial <= :p1 and final >= :p2"),
                                   {b.last, b.first});
        dm.quConsulta.open();
        const bool overlapped = dm.quConsulta.value(0).toLongLong() > 1;
        dm.quConsulta.close();
        if (overlapped)
            changedMeanwhile();
    });
}

db::WriteResult deleteForecast(DataModule& dm, const ForecastBlock& b)
{
    return db::guardedWrite(dm.trAih(), [&] {
        if (deleteCounted(dm.quAtualiza,
                          QStringLiteral("y smallint = ?, o varchar(7) = ?, f bigint = ?, l bigint = ?"),
                          QStringLiteral("delete from tbanual where ano = :y and munorig = :o and inicial = :f "
                                         "and final = :l"),
                          {b.year, b.municipality, b.first, b.last})
            == 0)
            changedMeanwhile(); // a colleague deleted it first
        // A distribution a colleague committed since the check.
        if (anyDistributed(dm, b.first, b.last))
            changedMeanwhile();
    });
}

bool insideForecast(DataModule& dm, const QString& reference, qint64 first, qint64 last)
{
    return hasRows(checkQuery(dm),
                   QStringLiteral("select * from tbanual where munorig = :p1 and inicial <= :p2 and final >= :p3"),
                   {reference, first, last});
}

bool distributionExists(DataModule& dm, const Distribution& d)
{
    return hasRows(checkQuery(dm),
                   QStringLiteral("select * from tbdistr where anocomp = :p1 and mescomp = :p2 and munorig = :p3 "
                                  "and inicial = :p4 and final = :p5"),
                   {d.year, d.month, d.origin, d.first, d.last});
}

// The engine makes the rows itself, check digits included: one request per
// chunk instead of one per number. Over a network that saves a round trip per
// number; in-process it still beats one prepared insert per number.
void expandMovements(db::Query& q, const Distribution& d, const Progress& progress)
{
    q.close();
    q.clearSql();
    q.addLine(QString::fromLatin1(kGeneratedExpansion));
    q.setParamCheck(false); // the block's ":variables" are its own
    const qint64 total = d.last - d.first + 1;
    for (qint64 start = d.first; start <= d.last; start += kChunk) {
        const qint64 end = std::min(d.last, start + kChunk - 1);
        const QVariant values[] = {d.reference, d.year, d.month, d.origin, d.type, start, end};
        for (int i = 0; i < 7; ++i)
            q.setParam(i, values[i]);
        q.prepare();
        q.execSql();
        report(progress, end - d.first + 1, total);
    }
}

db::WriteResult saveDistribution(DataModule& dm, const Distribution& d, const Progress& progress)
{
    return db::guardedWrite(dm.trAih(), [&] {
        exec(dm.quAtualiza,
             QStringLiteral("insert into tbdistr (MUNREF,ANOCOMP,MESCOMP,MUNORIG,INICIAL,DVINIC,FINAL,DVFINA,TIPO) "
                            "values (:p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8, :p9)"),
             {d.reference, d.year, d.month, d.origin, d.first, d.firstDigit, d.last, d.lastDigit, d.type});
        expandMovements(dm.quAtualiza2, d, progress);
        // The forecast block a colleague deleted since the check. (Numbers
        // another distribution took meanwhile are refused by their key.)
        if (!insideForecast(dm, d.reference, d.first, d.last))
            changedMeanwhile();
    });
}

db::WriteResult deleteDistribution(DataModule& dm, const Distribution& d)
{
    return db::guardedWrite(dm.trAih(), [&] {
        // One request: the distribution, its numbers not written off, and
        // whether any written off remain. A colleague who deleted it first
        // leaves nothing to delete; a number a colleague's import wrote off
        // since the check stays; one being written off now makes the delete
        // wait for it and fail. Either way the whole deletion is undone.
        db::Query& q = dm.quAtualiza;
        execBlock(q, QStringLiteral(
            "execute block (o varchar(7) = ?, y smallint = ?, m smallint = ?, f bigint = ?, l bigint = ?)\n"
            "returns (heads bigint, used smallint) as\n"
            "begin\n"
            "  delete from tbdistr where munorig = :o and anocomp = :y and mescomp = :m and inicial = :f and final = :l;\n"
            "  heads = row_count;\n"
            "  used = 0;\n"
            "  if (heads > 0) then begin\n"
            "    delete from tbmovim where munorig = :o and anocomp = :y and mescomp = :m\n"
            "      and numero >= :f and numero <= :l and usada is distinct from 'S';\n"
            "    if (exists (select * from tbmovim where numero >= :f and numero <= :l and usada = 'S')) then\n"
            "      used = 1;\n"
            "  end\n"
            "  suspend;\n"
            "end"),
              {d.origin, d.year, d.month, d.first, d.last});
        const bool deleted = q.value(0).toLongLong() > 0 && q.value(1).toInt() == 0;
        q.close();
        if (!deleted)
            changedMeanwhile();
    });
}

QString forecastSaveRefusal(DataModule& dm, const ForecastBlock& b, const db::WriteResult& result)
{
    if (forecastOverlaps(dm, b.first, b.last))
        return QStringLiteral("Faixa de documentos já utilizada!");
    return result.error;
}

QString forecastDeleteRefusal(DataModule& dm, const ForecastBlock& b, const db::WriteResult& result)
{
    if (anyDistributed(dm, b.first, b.last))
        return QStringLiteral("Documentos já foram distribuidos, exclusão não permitida");
    return result.error;
}

QString distributionSaveRefusal(DataModule& dm, const Distribution& d, const db::WriteResult& result)
{
    if (anyDistributed(dm, d.first, d.last))
        return kAlreadyDistributed;
    if (!insideForecast(dm, d.reference, d.first, d.last))
        return kNoForecast;
    return result.error;
}

QString distributionDeleteRefusal(DataModule& dm, const Distribution& d, const db::WriteResult& result)
{
    if (!anyDistributed(dm, d.first, d.last) || !distributionExists(dm, d))
        return QStringLiteral("Documentos não foram distribuidos, exclusão não permitida");
    if (anyWrittenOff(dm, d.first, d.last))
        return QStringLiteral("Existem documentos já baixados nessa faixa, exclusão não permitida");
    return result.error;
}

std::optional<std::pair<qint64, qint64>> proposeRange(DataModule& dm, const QString& reference, int year,
                                                      int category, qint64 quantity)
{
    if (quantity <= 0)
        return std::nullopt;
    struct Block {
        qint64 first;
        qint64 last;
    };
    std::vector<Block> blocks;
    db::Query& q = dm.quConsulta;
    q.setStatement(QStringLiteral("select inicial, final from tbanual where munorig = :p1 order by inicial"),
                   {reference});
    for (q.open(); !q.eof(); q.next()) {
        const qint64 first = q.value(0).toLongLong();
        if (numbers::yearDigitsOf(first) == year % 100 && numbers::categoryOf(first) == category)
            blocks.push_back({first, q.value(1).toLongLong()});
    }
    q.close();
    db::Query& used = dm.quConsulta2;
    for (const Block& b : blocks) {
        used.setStatement(QStringLiteral("select max(numero) from tbmovim where numero >= :p1 and numero <= :p2"),
                          {b.first, b.last});
        used.open();
        const QVariant highest = used.value(0);
        used.close();
        const qint64 next = highest.isNull() ? b.first : highest.toLongLong() + 1;
        if (b.last - next + 1 >= quantity)
            return std::make_pair(next, next + quantity - 1);
    }
    return std::nullopt;
}

} // namespace talvera::ranges
