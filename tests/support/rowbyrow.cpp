// The one-statement-per-row imports, written as plainly as they read: the
// reference the batched import is compared with.

#include "tests/support/rowbyrow.h"

#include "core/datamodule.h"
#include "core/query.h"

#include <cmath>

namespace talvera::test {

using writeoff::ImportSummary;

namespace {

// One row of the month, whichever its source. `hospital` is the CNPJ of a
// DOS record, the provider's CNES of a laudo; `label` names a laudo in a refusal.
struct Row {
    // The movement number: a DOS admission's own, or a laudo's after lookedUp; zero is counted as
    // unreadable.
    double numero = 0;
    double dv = 0;
    QString origin;
    QString care;
    QString patient;
    QString hospital;
    QString label;
};

// Closes first so a query reused with new values starts fresh, then binds the values by position
// (:p1 is the first) and prepares; a select is opened, and any other statement is executed.
void run(db::Query& q, const QVariantList& params, bool select)
{
    q.close();
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params.at(i));
    q.prepare();
    if (select)
        q.open();
    else
        q.execSql();
}

// True when the select gives at least one row; the query stays open on that row, so the caller can
// read its values.
bool found(db::Query& q, const QVariantList& params)
{
    run(q, params, true);
    return !q.eof();
}

// Replaces the statement text; the query is closed first because its text changes while it may
// still be open.
void setText(db::Query& q, const QString& sql)
{
    q.close();
    q.clearSql();
    q.addLine(sql);
}

// TBBAIXA.DV is a small integer; the engine would round a larger value into an error.
void checkDv(const Row& r)
{
    if (!std::isfinite(r.dv) || std::llround(r.dv) < -32768 || std::llround(r.dv) > 32767)
        throw db::DatabaseError(QStringLiteral("%1 tem em DVAIH o valor %2, que não cabe no dígito verificador; nada "
                                               "foi gravado.")
                                    .arg(r.label, QString::number(r.dv, 'g', 17)));
}

// For each row: a number missing from TBMOVIM counts as unreadable when it is 0 and as not
// distributed otherwise, so a laudo's 12.5 (looked up as -1) is not distributed. A number that is
// present is marked used, then counted as already written off if TBBAIXA holds it, or else
// inserted there with the month and cnpjOf's CNPJ.
template <class Cnpj>
void numbers(DataModule& dm, const std::vector<Row>& rows, double year, double month, ImportSummary& s,
             Cnpj cnpjOf)
{
    setText(dm.quConsulta, QStringLiteral("select * from tbmovim where numero = :p1"));
    setText(dm.quConsulta2, QStringLiteral("select * from tbbaixa where numero = :p1"));
    setText(dm.quAtualiza, QStringLiteral("update tbmovim set usada = 'S' where numero = :p1"));
    setText(dm.quAtualiza2, QStringLiteral("insert into tbbaixa (NUMERO,DV,ANOPROC,MESPROC,MUNORIG,MUNATEN,NOMEPAC,"
                                           "CGC_HSP) values (:p1, :p2, :p3, :p4, :p5, :p6, :p7, :p8)"));
    for (const Row& r : rows) {
        if (!found(dm.quConsulta, {r.numero})) {
            ++(r.numero == 0 ? s.unreadable : s.notDistributed);
            continue;
        }
        // The number is marked before TBBAIXA is checked, so a number already written off is still
        // marked used.
        run(dm.quAtualiza, {r.numero}, false);
        if (found(dm.quConsulta2, {r.numero})) {
            ++s.alreadyWrittenOff;
            continue;
        }
        // Only rows about to be inserted have their DV checked; the error it throws leaves the
        // loop at once.
        checkDv(r);
        run(dm.quAtualiza2, {r.numero, r.dv, year, month, r.origin, r.care, r.patient, cnpjOf(r)}, false);
        ++s.writtenOff;
    }
    dm.quConsulta.close();
    dm.quConsulta2.close();
}

// Records in TBBAIXAMES each origin municipality written off in the month, prior imports of that
// month included. An origin is skipped when TBBAIXAMES already has it for that year and month, or
// when MUN has no such municipality.
void municipalities(DataModule& dm, double year, double month, ImportSummary& s)
{
    db::Query& distinct = dm.quConsulta;
    setText(distinct, QStringLiteral("select distinct munorig, anoproc, mesproc from tbbaixa "
                                     "where anoproc = :p1 and mesproc = :p2"));
    setText(dm.quConsulta2,
            QStringLiteral("select * from tbbaixames where munorig = :p1 and anoproc = :p2 and mesproc = :p3"));
    setText(dm.quAtualiza, QStringLiteral("insert into tbbaixames (MUNORIG,ANOPROC,MESPROC) values (:p1, :p2, :p3)"));
    setText(dm.quConsulta3, QStringLiteral("select * from mun where codmun = :p1"));
    // The distinct query stays open while the other queries run, so the lookups must use queries
    // other than quConsulta.
    for (run(distinct, {year, month}, true); !distinct.eof(); distinct.next()) {
        const QString origin = distinct.value(0).toString();
        const int anoproc = distinct.value(1).toInt();
        const int mesproc = distinct.value(2).toInt();
        if (found(dm.quConsulta2, {origin, anoproc, mesproc}) || !found(dm.quConsulta3, {origin}))
            continue;
        run(dm.quAtualiza, {origin, anoproc, mesproc}, false);
        ++s.municipalitiesRecorded;
    }
    distinct.close();
}

// A laudo's number as the movement rows are looked up by: what is not a whole
// base number matches none (-1), where the engine would round it into one.
double lookedUp(double numero)
{
    // For example, 42 stays 42, while 12.5, -3, 1e12 and NaN all become -1.
    const bool whole = std::isfinite(numero) && numero >= 0 && numero < 1e12 && std::floor(numero) == numero;
    return whole ? numero : -1;
}

// Runs the work on a fresh summary inside guardedWrite on the trAih transaction, and copies that
// summary to the caller's only when the write succeeds; after a failure the caller's summary is
// left as it was.
db::WriteResult rowByRow(DataModule& dm, ImportSummary& summary, qint64 read, const std::function<void(ImportSummary&)>& work)
{
    ImportSummary s;
    s.rowsRead = read;
    db::WriteResult result = db::guardedWrite(dm.trAih(), [&] { work(s); });
    if (result)
        summary = s;
    return result;
}

} // namespace

db::WriteResult importDos(DataModule& dm, const writeoff::DosMonth& data, int year, int month,
                          ImportSummary& summary, const writeoff::Progress& progress, Method method)
{
    if (method == Method::Batched)
        return writeoff::importDos(dm, data, year, month, summary, progress);
    // Hospitals come first, so each admission's CNPJ is already in TBHOSP by the time the numbers
    // are written.
    return rowByRow(dm, summary, static_cast<qint64>(data.admissions.size()), [&](ImportSummary& s) {
        setText(dm.quConsulta, QStringLiteral("select * from tbhosp where cgc_hsp = :p1"));
        setText(dm.quAtualiza, QStringLiteral("insert into tbhosp (CGC_HSP,NOM_HSP) values (:p1, :p2)"));
        for (const writeoff::Hospital& h : data.hospitals) {
            if (!found(dm.quConsulta, {h.cnpj})) {
                run(dm.quAtualiza, {h.cnpj, h.name}, false);
                ++s.hospitalsAdded;
            }
        }
        dm.quConsulta.close();
        std::vector<Row> rows;
        for (const writeoff::Admission& a : data.admissions)
            rows.push_back({a.numero, a.dv, a.residence, a.admission, a.patient, a.cnpj, {}});
        // A DOS row already carries its hospital's CNPJ.
        numbers(dm, rows, year, month, s, [](const Row& r) { return r.hospital; });
        municipalities(dm, year, month, s);
    });
}

db::WriteResult importWindows(DataModule& dm, const std::vector<writeoff::Laudo>& laudos, int year, int month,
                              ImportSummary& summary, const writeoff::Progress& progress, Method method)
{
    if (method == Method::Batched)
        return writeoff::importWindows(dm, laudos, year, month, summary, progress);
    return rowByRow(dm, summary, static_cast<qint64>(laudos.size()), [&](ImportSummary& s) {
        setText(dm.quConsulta, QStringLiteral("select * from tbhosp where cgc_hsp = :p1"));
        setText(dm.quAtualiza, QStringLiteral("insert into tbhosp (CGC_HSP,NOM_HSP) values (:p1, :p2)"));
        setText(dm.quConsulta3, QStringLiteral("select cnpj,nome_fanta from prestador where cnes = :p1"));
        for (const writeoff::Laudo& l : laudos) {
            // A laudo whose CNES has no provider adds no hospital; otherwise the open provider row
            // gives the CNPJ and name.
            if (!found(dm.quConsulta3, {l.cnes}))
                continue;
            const QString cnpj = dm.quConsulta3.value(0).toString();
            const QString name = dm.quConsulta3.value(1).toString();
            if (!found(dm.quConsulta, {cnpj})) {
                run(dm.quAtualiza, {cnpj, name}, false);
                ++s.hospitalsAdded;
            }
        }
        dm.quConsulta.close();
        std::vector<Row> rows;
        for (const writeoff::Laudo& l : laudos)
            rows.push_back({lookedUp(l.numaih), l.dvaih, l.origin, l.admission, l.patient, l.cnes,
                            QStringLiteral("O laudo da folha %1, sequência %2").arg(l.folha, l.sequencia)});
        // The provider is looked up again by CNES; with no provider, an empty CNPJ is inserted.
        numbers(dm, rows, year, month, s, [&](const Row& r) {
            return found(dm.quConsulta3, {r.hospital}) ? dm.quConsulta3.value(0).toString() : QString();
        });
        // Closed before municipalities gives quConsulta3 another statement.
        dm.quConsulta3.close();
        municipalities(dm, year, month, s);
    });
}

} // namespace talvera::test
