/*
 * Applies the laudo's rules and builds the statements its forms send, all as plain functions over
 * the data module's shared queries. Lookups and checks borrow quConsulta, quConsulta2 or
 * quConsvorq, open them through openStatement and close most of them again before returning, so a
 * caller must not rely on one of those queries staying open across a call. checkSave runs the
 * field checks first, then the database checks (registered professionals, the sheet's provider,
 * the AIH number and its other holders), and stops at the first refusal. Writes go through
 * guardedWrite on Vorq's transaction with quAtualvorq, and deleteLaudo and storeCompetence read
 * and write inside that same transaction.
 */
#include "laudos/laudorules.h"

#include "core/datamodule.h"
#include "core/numbers.h"
#include "widgets/maskededit.h"

namespace talvera::laudos {

namespace {

// Numbers the statements bind as floating-point values.
QVariant real(int value) { return static_cast<double>(value); }

// An invalid date binds as a null value, so a birth date left empty is stored as null.
QVariant dateOrNull(const QDate& date)
{
    return date.isValid() ? QVariant(date) : QVariant();
}

// Opens the statement on the given query and reports whether it returned a row; the query stays
// open on that row so the caller can read its columns, and the caller closes it afterwards.
bool found(db::Query& query, const Statement& statement)
{
    openStatement(query, statement);
    return !query.eof();
}

// The values of the columns from NUMAIH to MUNINTERN in the order the
// insert lists them after the key and the provider.
struct Values {
    QVariant numaih, dvaih, meslibe, anolibe, paciente, datanasc, sexo, caraterint, especialidade, procedimento,
        cpfsolicita, munorig, observ, valormedio, cpfautoriza, munintern;
};

// Converts the form's values to what the columns take: check digit and liberation month and year
// as doubles, the sex through storedSex, and the character and specialty codes as numbers, so a
// carater of "02" binds as 2.0.
Values valuesOf(const Laudo& l)
{
    return {l.aih,
            real(l.dv),
            real(l.mesLib),
            real(l.anoLib),
            l.paciente,
            dateOrNull(l.nascimento),
            storedSex(l.sexo),
            l.carater.toDouble(),
            l.especialidade.toDouble(),
            l.procedimento,
            l.cpfSolicita,
            l.munOrig,
            l.observ,
            l.valorMedio,
            l.cpfAutoriza,
            l.munIntern};
}

QVariantList keyParams(const LaudoKey& k)
{
    // The key in the order folha, sequencia, mes, ano, which every statement here that matches a
    // laudo by its key expects.
    return {real(k.folha), real(k.sequencia), real(k.mes), real(k.ano)};
}

} // namespace

int storedSex(int itemIndex)
{
    // Item 0 ("Masculino") stores 1; any other index stores 3, including -1, which checkSave
    // refuses before a save.
    return itemIndex == 0 ? 1 : 3;
}

int sexItem(const QVariant& stored)
{
    // A missing or null column shows no item.
    if (!stored.isValid() || stored.isNull())
        return -1;
    const int sex = stored.toInt();
    // Maps back: 1 gives item 0, 3 gives item 1, and any other value such as 2 gives -1, so the
    // combo shows nothing.
    return sex == 1 ? 0 : sex == 3 ? 1 : -1;
}

std::optional<int> proposeSequence(DataModule& dm, int folha, int ano, int mes)
{
    db::Query& q = dm.quConsvorq;
    // Rows of the sheet in descending sequence, so the first row read holds the highest one.
    openStatement(q, {QStringLiteral("select * from laudo where folha = :p1 and anocomp = :p2 and mescomp = :p3 "
                                     "order by sequencia desc"),
                      {real(folha), real(ano), real(mes)}});
    if (q.eof()) {
        q.close();
        return 1;
    }
    const int highest = q.value(QStringLiteral("SEQUENCIA")).toInt();
    q.close();
    // Example: a highest sequence of 7 proposes 8; a highest of 20 gives nothing, which callers
    // report with fullSheet.
    if (highest < 20)
        return highest + 1;
    return std::nullopt;
}

QString fullSheet()
{
    return QStringLiteral("Essa folha já tem 20 seqüências");
}

bool sheetHasOtherProvider(DataModule& dm, const LaudoKey& key, const QString& cnes)
{
    db::Query& q = dm.quConsvorq;
    // The statement is built line by line and its parameters set by position from zero, so the
    // key's four values fill :p1 to :p4 and the provider :p5.
    q.close();
    q.clearSql();
    q.addLine(QStringLiteral("select * from laudo where folha = :p1 and "));
    // The sequence is compared with <> so the laudo itself never counts; any other laudo of the
    // same folha and competence with a different CNES does.
    q.addLine(QStringLiteral("sequencia <> :p2 and mescomp = :p3 and "));
    q.addLine(QStringLiteral("anocomp = :p4 and cnes <> :p5"));
    q.clearParams();
    const QVariantList params = keyParams(key) << cnes;
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.prepare();
    q.open();
    const bool other = !q.eof();
    q.close();
    return other;
}

QString otherProvider()
{
    return QStringLiteral("Existem registros usando outro CNES nesta folha");
}

std::optional<Municipality> managingMunicipality(DataModule& dm, const QString& codmungest)
{
    db::Query& q = dm.quConsulta;
    // The provider's code is matched against MUNSEMDV and the row's CODMUN and NOME are returned;
    // with no row, nothing is returned and the caller clears the admission fields.
    if (!found(q, {QStringLiteral("select * from mun where munsemdv = :p1"), {codmungest}}))
        return std::nullopt;
    Municipality m{q.value(QStringLiteral("CODMUN")).toString(), q.value(QStringLiteral("NOME")).toString()};
    q.close();
    return m;
}

QString municipalityName(DataModule& dm, const QString& codmun)
{
    db::Query& q = dm.quConsulta;
    // An unknown code gives an empty name, which the caller cannot tell from a stored empty name.
    if (!found(q, {QStringLiteral("select nome from mun where codmun = :p1"), {codmun}}))
        return {};
    const QString name = q.value(0).toString();
    q.close();
    return name;
}

std::optional<QString> professionalName(DataModule& dm, const QString& cpf)
{
    db::Query& q = dm.quConsulta;
    if (!found(q, {QStringLiteral("select nome_prof from profissional where cpf_prof = :p1"), {cpf}}))
        return std::nullopt;
    const QString name = q.value(0).toString();
    q.close();
    return name;
}

std::optional<qint64> aihNumber(const QString& digits)
{
    bool ok = false;
    // Empty or non-digit text fails the conversion and gives nothing; any digit string that fits
    // in 64 bits passes, and its length is checked later by hasTwelveDigits.
    const qint64 n = digits.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return n;
}

QString missingAih()
{
    return QStringLiteral("AIH não preenchida");
}

QString aihField()
{
    return QStringLiteral("AIH");
}

QString requestingCpfField()
{
    return QStringLiteral("CPF Médico Solicitante");
}

QString authorisingCpfField()
{
    return QStringLiteral("CPF Médico Autorizador");
}

QString incompleteAih()
{
    // The message MaskedEdit gives for a partly typed entry, for the AIH caption and 12 digits.
    return widgets::MaskedEdit::incompleteMessage(aihField(), 12);
}

QString checkDistributed(DataModule& dm, qint64 number, int dv)
{
    // The check digit is tested first, so a number with a mistyped digit never reaches the
    // database.
    if (numbers::checkDigit(number) != dv)
        return QStringLiteral("Dígito verificador da Aih inválido");
    const bool distributed =
        found(dm.quConsulta, {QStringLiteral("select * from tbmovim where numero = :p1"), {static_cast<double>(number)}});
    dm.quConsulta.close();
    if (!distributed)
        return QStringLiteral("Aih não cadastrada na distribuição");
    return {};
}

QString checkNumber(DataModule& dm, qint64 number, int dv, int mesLib, int anoLib)
{
    // A refusal from the digit or distribution check ends the check before the write-off table is
    // read.
    if (QString refusal = checkDistributed(dm, number, dv); !refusal.isEmpty())
        return refusal;
    db::Query& baixa = dm.quConsulta2;
    // A write-off row passes only when its processing year and month equal the liberation ones;
    // for example a write-off in 5/2021 for a laudo liberated in 6/2021 is refused. A number with
    // no write-off row passes.
    if (found(baixa, {QStringLiteral("select * from tbbaixa where numero = :p1"), {static_cast<double>(number)}})) {
        // Only the first write-off row counts.
        const bool sameMonth = baixa.value(QStringLiteral("ANOPROC")).toInt() == anoLib &&
                               baixa.value(QStringLiteral("MESPROC")).toInt() == mesLib;
        baixa.close();
        if (!sameMonth)
            return QStringLiteral("Aih já utilizada em outro mês/ano de liberação");
    }
    return {};
}

bool otherLaudoHolds(DataModule& dm, qint64 number, const std::optional<LaudoKey>& itself)
{
    db::Query& q = dm.quConsvorq;
    // count(*) always returns one row, so QUANT is read without testing for end of data.
    Statement s{QStringLiteral("select count(*) as quant from laudo where numaih = :p1"), {static_cast<double>(number)}};
    if (itself) {
        // For a change the laudo's own four key columns are excluded, so keeping its own number is
        // not counted as another holder.
        s.sql += QStringLiteral(" and not (folha = :p2 and sequencia = :p3 and mescomp = :p4 and anocomp = :p5)");
        s.params << keyParams(*itself);
    }
    openStatement(q, s);
    const qint64 holders = q.value(QStringLiteral("QUANT")).toLongLong();
    q.close();
    return holders > 0;
}

SaveCheck checkSave(DataModule& dm, const Laudo& l, Mode mode, const std::function<bool(const QString&)>& ask)
{
    auto refuse = [](const char* text) { return SaveCheck{false, QString::fromUtf8(text)}; };
    const LaudoKey& k = l.key;
    // Key checks come first, then provider, liberation date, required choices, CPFs and finally
    // the AIH number; the first failing check gives the message shown.
    if (k.folha == 0)
        return refuse("Folha tem que ser preenchida");
    // The column is a small integer.
    if (k.folha > 32767)
        return refuse("Folha inválida");
    if (k.sequencia < 1 || k.sequencia > 20)
        return refuse("Sequência válida entre 1 e 20");
    if (k.mes < 1 || k.mes > 12)
        return refuse("Mês de competência inválido");
    if (l.cnes.isEmpty())
        return refuse("Selecione o prestador");
    // Example: competence 3/2020 with liberation 2/2020 is refused. A liberation year of 0 skips
    // this check because anoLib is not positive.
    if (l.anoLib > 0 && (l.anoLib < k.ano || (l.anoLib == k.ano && l.mesLib < k.mes)))
        return refuse("Mês/Ano de liberação anterior à competência");
    // Setting either part requires both to be valid: a liberation month of 4 with year 0 fails the
    // year check below, while 0/0 skips both.
    if (l.mesLib != 0 || l.anoLib != 0) {
        if (l.mesLib < 1 || l.mesLib > 12)
            return refuse("Mês de liberação inválido");
        if (l.anoLib < 2007)
            return refuse("Ano de liberação inválido");
    }
    if (l.sexo < 0)
        return refuse("Selecione o sexo");
    if (l.carater.isEmpty())
        return refuse("Selecione o caráter de internação");
    if (l.especialidade.isEmpty())
        return refuse("Selecione a especialidade");
    if (l.procedimento.isEmpty())
        return refuse("Selecione o procedimento");

    // A CPF holds its 11 digits or none: a partial one is never looked up or stored.
    const struct {
        // A reference into the laudo, used only while the loop runs.
        const QString& digits;
        QString field;
    } cpfs[] = {{l.cpfSolicita, requestingCpfField()}, {l.cpfAutoriza, authorisingCpfField()}};
    for (const auto& cpf : cpfs) {
        if (!widgets::MaskedEdit::acceptable(cpf.digits, 11))
            return {false, widgets::MaskedEdit::incompleteMessage(cpf.field, 11)};
    }

    const QString registered = QStringLiteral("select cpf_prof from profissional where cpf_prof = :p1");
    // An unregistered CPF is no refusal when the operator answers Yes; a No returns passed false
    // with an empty message, so the form shows no refusal. When the CPF is found, ask is never
    // called.
    if (!found(dm.quConsulta, {registered, {l.cpfSolicita}}) &&
        !ask(QStringLiteral("O CPF do solicitante não está cadastrado na tabela de profissionais, "
                            "confirma inclusão de laudo?")))
        return {false, {}};
    dm.quConsulta.close();
    if (!found(dm.quConsulta, {registered, {l.cpfAutoriza}}) &&
        !ask(QStringLiteral("O CPF do autorizador não está cadastrado na tabela de profissionais, "
                            "confirma inclusão de laudo?")))
        return {false, {}};
    dm.quConsulta.close();

    // Every laudo of a sheet must share one provider.
    if (sheetHasOtherProvider(dm, k, l.cnes))
        return {false, otherProvider()};

    // The AIH must be fully typed before it is converted, so a failed conversion means the field
    // holds no usable number.
    if (!widgets::MaskedEdit::acceptable(l.aih, 12))
        return {false, incompleteAih()};
    const auto number = aihNumber(l.aih);
    if (!number)
        return {false, missingAih()};
    // The same checks the form runs as a warning on leaving the check digit, here blocking the
    // save.
    if (const QString refusal = checkNumber(dm, *number, l.dv, l.mesLib, l.anoLib); !refusal.isEmpty())
        return {false, refusal};

    // A number no other laudo holds: a change leaves out the laudo being
    // changed itself, so taking another laudo's number is refused too.
    if (otherLaudoHolds(dm, *number, mode == Mode::Change ? std::optional<LaudoKey>(k) : std::nullopt))
        return refuse("Aih já utilizada nesse mês");

    // The range check on the numeric value runs last, after the database checks.
    if (!numbers::hasTwelveDigits(*number))
        return refuse("Valor da Aih inválido");
    return {};
}

Statement insertStatement(const Laudo& l)
{
    // Parameters by position: the key as :p0 to :p3, CNES as :p4, then the sixteen values in the
    // order of the column list, 21 in all, matching :p0 to :p20.
    const Values v = valuesOf(l);
    QVariantList params = keyParams(l.key);
    params << l.cnes << v.numaih << v.dvaih << v.meslibe << v.anolibe << v.paciente << v.datanasc << v.sexo
           << v.caraterint << v.especialidade << v.procedimento << v.cpfsolicita << v.munorig << v.observ
           << v.valormedio << v.cpfautoriza << v.munintern;
    return {QStringLiteral("insert into laudo (folha,sequencia,mescomp,anocomp,cnes,numaih,dvaih,meslibe,anolibe,"
                           "paciente,datanasc,sexo,caraterint,especialidade,procedimento,cpfsolicita,munorig,observ,"
                           "valormedio,cpfautoriza,munintern) values (:p0,:p1,:p2,:p3,:p4,:p5,:p6,:p7,:p8,:p9,:p10,"
                           ":p11,:p12,:p13,:p14,:p15,:p16,:p17,:p18,:p19,:p20)"),
            params};
}

Statement updateStatement(const Laudo& l)
{
    const Values v = valuesOf(l);
    // Here the sixteen values come first as :p1 to :p16 and the key last as :p17 to :p20, so an
    // update never changes the key columns.
    QVariantList params{v.numaih,        v.dvaih,        v.meslibe,     v.anolibe,  v.paciente,   v.datanasc,
                        v.sexo,          v.caraterint,   v.especialidade, v.procedimento, v.cpfsolicita,
                        v.munorig,       v.observ,       v.valormedio,  v.cpfautoriza, v.munintern};
    params << keyParams(l.key);
    return {QStringLiteral("update laudo set numaih = :p1, dvaih = :p2, meslibe = :p3, anolibe = :p4, "
                           "paciente = :p5, datanasc = :p6, sexo = :p7, caraterint = :p8, especialidade = :p9, "
                           "procedimento = :p10, cpfsolicita = :p11, munorig = :p12, observ = :p13, "
                           "valormedio = :p14, cpfautoriza = :p15, munintern = :p16 where folha = :p17 and "
                           "sequencia = :p18 and mescomp = :p19 and anocomp = :p20"),
            params};
}

db::WriteResult saveLaudo(DataModule& dm, const Laudo& laudo, Mode mode)
{
    // With no mode there is nothing to write; an empty result is returned and the transaction is
    // not touched.
    if (mode == Mode::None)
        return {};
    const Statement s = mode == Mode::Insert ? insertStatement(laudo) : updateStatement(laudo);
    // The statement is built before the write, so only its execution runs inside guardedWrite,
    // whose result the caller reports.
    return db::guardedWrite(dm.trVorqwin(), [&] {
        db::Query& q = dm.quAtualvorq;
        q.setStatement(s.sql, s.params);
        q.execSql();
    });
}

db::WriteResult deleteLaudo(DataModule& dm, const LaudoKey& key)
{
    return db::guardedWrite(dm.trVorqwin(), [&] {
        db::Query& q = dm.quAtualvorq;
        q.setStatement(QStringLiteral("delete from laudo where folha = :p1 and sequencia = :p2 and mescomp = :p3 "
                                      "and anocomp = :p4"),
                       keyParams(key));
        q.execSql();
        // The highest sequence left, read after the deletion: what the grid
        // showed may be stale, and only a laudo above the freed sequence may
        // move into it.
        db::Query& highest = dm.quConsvorq;
        // The maximum of a sheet left empty is null, which toInt reads as 0, so nothing moves.
        // Example: with sequences 1 to 5, deleting 2 reads 5 and sequence 5 becomes 2; deleting 5
        // reads 4, not above 5, so nothing moves.
        openStatement(highest, {QStringLiteral("select max (sequencia) as maior from laudo where folha = :p1 and "
                                               "mescomp = :p2 and anocomp = :p3"),
                                {real(key.folha), real(key.mes), real(key.ano)}});
        const int last = highest.value(QStringLiteral("MAIOR")).toInt();
        highest.close();
        if (last <= key.sequencia)
            return;
        // The sheet's last laudo takes the freed sequence; no other moves.
        q.setStatement(QStringLiteral("update laudo set sequencia = :p1 where folha = :p2 and sequencia = :p3 and "
                                      "mescomp = :p4 and anocomp = :p5"),
                       {real(key.sequencia), real(key.folha), real(last), real(key.mes), real(key.ano)});
        q.execSql();
    });
}

QStringList filterOrders()
{
    // Captions in the order of laudoFilter's orders table: item i selects orders[i].
    return {QStringLiteral("Ano/mês/fol comp"), QStringLiteral("Mun.Origem"), QStringLiteral("Mun.Referência"),
            QStringLiteral("Prestador")};
}

Statement laudoFilter(const LaudoFilter& f)
{
    // Only competences after 2006 are browsed; each condition present adds its clause and appends
    // its values to params in the same order as the clauses.
    Statement s{QStringLiteral("select * from laudo where anocomp > 2006 "), {}};
    if (f.cnes) {
        s.sql += QStringLiteral("and cnes = :p1 ");
        s.params << *f.cnes;
    }
    if (f.competence) {
        s.sql += QStringLiteral("and anocomp = :p2 and mescomp = :p3 ");
        s.params << real(f.competence->first) << real(f.competence->second);
    }
    if (f.folha) {
        s.sql += QStringLiteral("and folha = :p4 ");
        s.params << real(*f.folha);
    }
    if (f.aih) {
        s.sql += QStringLiteral("and numaih = :p5 ");
        s.params << *f.aih;
    }
    static const char* const orders[] = {
        "order by anocomp desc,mescomp desc,folha desc,sequencia desc",
        "order by munorig desc,anocomp desc,mescomp desc,folha desc,sequencia desc",
        "order by munintern desc,anocomp desc,mescomp desc,folha desc,sequencia desc",
        "order by cnes desc,anocomp desc,mescomp desc,folha desc,sequencia desc",
    };
    // An order outside 0 to 3, such as -1, leaves the rows with no order clause.
    if (f.order >= 0 && f.order < 4)
        s.sql += QString::fromLatin1(orders[f.order]);
    return s;
}

Statement laudoListing(const ListingSelection& selection)
{
    // Year and month always filter; provider and sheet only when given.
    Statement s{QStringLiteral("select * from laudo where anocomp = :p1 and mescomp = :p2 "),
                {real(selection.ano), real(selection.mes)}};
    if (selection.cnes) {
        s.sql += QStringLiteral("and cnes = :p3 ");
        s.params << *selection.cnes;
    }
    if (selection.folha) {
        s.sql += QStringLiteral("and folha = :p4 ");
        s.params << real(*selection.folha);
    }
    s.sql += QStringLiteral("order by folha, sequencia");
    return s;
}

Statement laudoToPrint(const QString& aihDigits)
{
    // The typed digits are bound as text, and every laudo holding them is returned.
    return {QStringLiteral("select * from laudo where numaih = :p1"), {aihDigits}};
}

std::optional<Competence> storedCompetence(DataModule& dm)
{
    db::Dataset& param = dm.dataset(QStringLiteral("tbParamvorq"));
    // Closing and reopening reads PARAME again, so a value stored since the last read is seen.
    param.close();
    param.open();
    param.first();
    // An empty table gives nothing.
    if (param.eof())
        return std::nullopt;
    return Competence{param.value(QStringLiteral("MES")).toInt(), param.value(QStringLiteral("ANO")).toInt()};
}

db::WriteResult storeCompetence(DataModule& dm, const Competence& c)
{
    return db::guardedWrite(dm.trVorqwin(), [&] {
        db::Query& rows = dm.quConsvorq;
        // The count chooses between insert and update inside the same transaction as the write.
        openStatement(rows, {QStringLiteral("select count(*) from parame"), {}});
        const bool empty = rows.value(0).toLongLong() == 0;
        rows.close();
        db::Query& q = dm.quAtualvorq;
        // An empty table gets its one row, as the monthly clean-up leaves it.
        q.setStatement(empty ? QStringLiteral("insert into parame (mes, ano) values (:p0, :p1)")
                             : QStringLiteral("update parame set mes = :p0, ano = :p1"),
                       {real(c.mes), real(c.ano)});
        q.execSql();
    });
}

} // namespace talvera::laudos
