/*
 * Builds the program's database layer: four Firebird connections, their start-up parameters and a
 * catalogue of named datasets, each with its SQL, field definitions and an optional callback that
 * fills calculated fields per row. The constructor points every connection at the built-in
 * directory and hooks beforeConnect into each one, so whichever connects first reads the
 * configuration file once and re-points the databases for the edition. Datasets are owned by a map
 * keyed by name and also listed in declaration order. Lookup fields find their source dataset by
 * name only when they are used. Some calculated fields cache one query's result per opening, and
 * the dataset's onReset hook clears that cache.
 */
#include "core/datamodule.h"

#include "core/numbers.h"
#include "core/outside.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <optional>

namespace talvera {

using db::Dataset;
using db::FieldDef;
using db::FieldKind;
using db::FieldType;

namespace {

// Small builder so each catalogue line reads like its table row.
struct F {
    // The definition being built; each chained setter edits it in place, and the conversion
    // operator copies it out.
    FieldDef d;
    // Size defaults to 0, so only text fields pass a width.
    F(const QString& name, FieldType type, int size = 0)
    {
        d.name = name;
        d.type = type;
        d.size = size;
    }
    // Every setter returns *this so a whole definition fits in one chained expression.
    F& req() { d.required = true; return *this; }
    F& label(const QString& text, int width = 0) { d.label = text; d.width = width; return *this; }
    F& width(int w) { d.width = w; return *this; }
    F& hidden() { d.shown = false; return *this; }
    F& calc() { d.kind = FieldKind::Calculated; return *this; }
    // Marks the field as a lookup and stores the four names; the value itself is resolved later
    // through the dataset's resolveLookup, which add wires to findDataset.
    F& lookup(const QString& keyField, const QString& source, const QString& key, const QString& result)
    {
        d.kind = FieldKind::Lookup;
        d.keyField = keyField;
        d.lookupDataset = source;
        d.lookupKey = key;
        d.lookupResult = result;
        return *this;
    }
    F& mask(const QString& m) { d.editMask = m; return *this; }
    // The implicit conversion lets chained F expressions sit directly in braced
    // std::vector<FieldDef> lists and in push_back.
    operator FieldDef() const { return d; }
};

// Short aliases so each catalogue line stays close to the table row it describes.
constexpr auto SmallInt = FieldType::SmallInt;
constexpr auto Integer = FieldType::Integer;
constexpr auto BigInt = FieldType::BigInt;
constexpr auto Float = FieldType::Float;
constexpr auto Text = FieldType::Text;
constexpr auto Date = FieldType::Date;
constexpr auto Decimal = FieldType::Decimal;

// A municipality name shown beside a code field: the row's keyField (for example MUNORIG) is
// matched against CODMUN in quMun, and NOME is shown, 37 characters wide.
F munName(const QString& name, const QString& keyField)
{
    return F(name, Text, 37).lookup(keyField, QStringLiteral("quMun"), QStringLiteral("CODMUN"), QStringLiteral("NOME"));
}

// QVariant::toLongLong gives 0 for a null or unconvertible value, which every calculated field
// below relies on.
qint64 big(const QVariant& v) { return v.toLongLong(); }

// Display text of a number field with its check digit; nulls count as 0.
QString shown(const db::CalcRow& row, const QString& number, const QString& digit)
{
    // A null digit reads as 0 through toInt as well, so a row with neither field still gets
    // display text for 0.
    return numbers::displayText(big(row[number]), row[digit].toInt());
}

// Fills inic, fina and categoria for rows carrying INICIAL/DVINIC and FINAL/DVFINA; the category
// comes from the start of the range only.
void rangeFields(db::CalcRow& row)
{
    row.set(QStringLiteral("inic"), shown(row, QStringLiteral("INICIAL"), QStringLiteral("DVINIC")));
    row.set(QStringLiteral("fina"), shown(row, QStringLiteral("FINAL"), QStringLiteral("DVFINA")));
    row.set(QStringLiteral("categoria"), numbers::categoryText(big(row[QStringLiteral("INICIAL")])));
}

void distrFields(db::CalcRow& row)
{
    rangeFields(row);
    // Counts both ends of the range: INICIAL 100 and FINAL 149 give 50. The value is a double
    // because quant is a Float field. A row with both ends null gives 0 - 0 + 1 = 1.
    row.set(QStringLiteral("quant"),
            static_cast<double>(big(row[QStringLiteral("FINAL")]) - big(row[QStringLiteral("INICIAL")]) + 1));
}

void numberFields(db::CalcRow& row)
{
    // The single-number counterpart of rangeFields, for rows carrying NUMERO and DV.
    row.set(QStringLiteral("nume"), shown(row, QStringLiteral("NUMERO"), QStringLiteral("DV")));
    row.set(QStringLiteral("categoria"), numbers::categoryText(big(row[QStringLiteral("NUMERO")])));
}

// The fields every TBDISTR listing shares, in the order the listing wants.
std::vector<FieldDef> tbdistrData(bool shownFields)
{
    // With shownFields false all eight columns are hidden; quDistrref uses that and puts its own
    // visible columns first.
    auto f = [&](F x) -> FieldDef { if (!shownFields) x.hidden(); return x; };
    return {f(F("MUNREF", Text, 7).req()), f(F("ANOCOMP", SmallInt).req()), f(F("MESCOMP", SmallInt).req()),
            f(F("MUNORIG", Text, 7).req()), f(F("INICIAL", BigInt)), f(F("DVINIC", SmallInt)),
            f(F("FINAL", BigInt)), f(F("DVFINA", SmallInt))};
}

// The TBMOVIM columns; required marks the first seven, while USADA is never required.
std::vector<FieldDef> movimColumns(bool required)
{
    auto r = [&](F x) -> FieldDef { if (required) x.req(); return x; };
    return {r(F("MUNREF", Text, 7)), r(F("ANOCOMP", SmallInt)), r(F("MESCOMP", SmallInt)),
            r(F("MUNORIG", Text, 7)), r(F("TIPO", Text, 1)), r(F("NUMERO", BigInt)),
            r(F("DV", SmallInt)), F("USADA", Text, 1)};
}

} // namespace

// The connections get their object names here; their files, users and passwords are set in the
// body and may be replaced by beforeConnect.
DataModule::DataModule(Edition edition, InstallationSettings installation, QString configFile)
    : dbAih(QStringLiteral("dbAih")), dbMun(QStringLiteral("dbMun")), dbVorqwin(QStringLiteral("dbVorqwin")),
      dbImport(QStringLiteral("dbImport")), edition_(edition), installation_(std::move(installation)),
      configFile_(std::move(configFile))
{
    // Every connection starts with the same SYSDBA login and the installation's local password.
    const QString password = QStringLiteral("password=") + installation_.localPassword;
    for (db::Database* d : {&dbAih, &dbMun, &dbVorqwin, &dbImport}) {
        d->setParams({QStringLiteral("user_name=SYSDBA"), password});
        // The hook is installed on all four connections so whichever opens first runs
        // beforeConnect; the guard inside it keeps the work to one run.
        d->beforeConnect = [this](db::Database&) { beforeConnect(); };
    }
    // Built-in locations serve until beforeConnect reads the data directory.
    dbAih.setDatabaseName(installation_.builtinDir + QStringLiteral("TALVERA.GDB"));
    dbMun.setDatabaseName(installation_.builtinDir + QStringLiteral("PELDRO.GDB"));
    dbVorqwin.setDatabaseName(installation_.builtinDir + QStringLiteral("VORQ.GDB"));
    // quLeitura reads dbAih in its read-only transaction.
    quLeitura.useReadTransaction();
    // The import's source is a database from outside: attached without its
    // triggers, read only in the read-only transaction.
    db::treatAsOutside(dbImport);
    // Reads of the import source likewise stay in the read-only transaction.
    quBaixawin.useReadTransaction();
    // Built after the connections are configured because every dataset binds to one of them;
    // beforeConnect later needs tabelamun from this catalogue.
    buildCatalogue();
}

DataModule::~DataModule()
{
    // A destructor must not throw, so any DatabaseError from closing is swallowed here.
    try {
        closeAll();
    } catch (...) {
        // Closing at the very end has nobody left to tell.
    }
}

void DataModule::closeAll(bool commit)
{
    // The label query is released first; quEtiq's calculate creates it again the next time it is
    // needed.
    etiqNames_.reset();
    // Every connection is closed, whatever happens to the others; each failure is reported.
    QStringList failures;
    // Each connection is attempted regardless of earlier failures, in the order import, main,
    // Vorq, parameters.
    for (db::Database* d : {&dbImport, &dbAih, &dbVorqwin, &dbMun}) {
        try {
            // commit chooses between close, which commits, and abandon, which undoes pending work.
            if (commit)
                d->close();
            else
                d->abandon();
        } catch (const db::DatabaseError& e) {
            failures << e.message();
        }
    }
    // The messages are joined with blank lines: failures on dbAih and dbMun give one error
    // carrying both texts.
    if (!failures.isEmpty())
        throw db::DatabaseError(failures.join(QStringLiteral("\n\n")));
}

// Runs before each connection opens, but does its work once per run: the
// first line of the configuration file names the data directory, which sets
// every database name and password of the edition.
void DataModule::beforeConnect()
{
    // settings.pvez still holding its initial text means no connection has run this yet; any other
    // value returns at once.
    if (settings.pvez != QStringLiteral("lbPvez"))
        return;
    // The marker is changed before any work because tabelamun.open() below connects dbMun, which
    // calls this hook again; the second call then returns instead of recursing.
    settings.pvez = QStringLiteral("1");
    // The directory is prepended directly to file names, so it must carry its own trailing
    // separator.
    const QString dir = readDataDirectory(configFile_);
    // The State edition moves only dbAih, to the state server with its own user, password and
    // optional role; dbMun and dbVorqwin keep their built-in files.
    if (edition_ == Edition::State) {
        const QString main = installation_.stateConnection();
        dbAih.setDatabaseName(main);
        dbAih.setParam(QStringLiteral("user_name"), installation_.stateUser);
        dbAih.setParam(QStringLiteral("Password"), installation_.statePassword);
        // The role parameter is set only when the installation names one.
        if (!installation_.stateRole.isEmpty())
            dbAih.setParam(QStringLiteral("sql_role_name"), installation_.stateRole);
        // The main database and its password are remembered so switchMainDatabase can return to
        // them from the archive.
        settings.aih = main;
        settings.senha1 = installation_.statePassword;
    } else {
        dbAih.setDatabaseName(dir + QStringLiteral("TALVERA.GDB"));
        dbMun.setDatabaseName(dir + QStringLiteral("PELDRO.GDB"));
        dbVorqwin.setDatabaseName(dir + QStringLiteral("VORQ.GDB"));
        // Other editions keep the SYSDBA login and take every file from the data directory.
        dbAih.setParam(QStringLiteral("Password"), installation_.localPassword);
        dbMun.setParam(QStringLiteral("Password"), installation_.localPassword);
        // tabelamun is closed and reopened so it reads TABMUN from the relocated dbMun file.
        Dataset& tabelamun = dataset(QStringLiteral("tabelamun"));
        tabelamun.close();
        tabelamun.open();
        settings.aih = dir + QStringLiteral("TALVERA.GDB");
        settings.senha1 = installation_.localPassword;
    }
    // The archive is always TALVERA10.GDB in the data directory, in both branches, and uses the
    // same password as the main database.
    settings.aih10 = dir + QStringLiteral("TALVERA10.GDB");
    settings.senha2 = settings.senha1;
    Dataset& tabelamun = dataset(QStringLiteral("tabelamun"));
    // If tabelamun did not open or has no rows, pref and edPref are left empty instead of reading
    // a missing record.
    const bool hasRow = tabelamun.isOpen() && !tabelamun.eof();
    // Only the first row of TABMUN is read; it names the installation's own municipality.
    settings.pref = hasRow ? tabelamun.asString(QStringLiteral("NOME")) : QString();
    settings.edPref = hasRow ? tabelamun.asString(QStringLiteral("CODMUN")) : QString();
}

void DataModule::switchMainDatabase(bool archive)
{
    // The connection is closed before its name and password change, and both apply when open()
    // runs below.
    dbAih.close();
    dbAih.setDatabaseName(archive ? settings.aih10 : settings.aih);
    dbAih.setParam(QStringLiteral("Password"), archive ? settings.senha2 : settings.senha1);
    // The flag is set before the open, so it reflects the requested database even if opening
    // throws.
    onArchive_ = archive;
    dbAih.open();
}

Dataset& DataModule::add(db::Database& database, const QString& name, QStringList sql,
                         std::vector<FieldDef> fields, const QString& dataSource)
{
    // The dataset is created on the connection it will query; the catalogue owns it through the
    // unique_ptr.
    auto ds = std::make_unique<Dataset>(database, name, std::move(sql), std::move(fields));
    ds->dataSource = dataSource;
    // Lookups are resolved by name when used, so a source added later in the catalogue (tbHosp
    // after quBaixa2) still resolves.
    ds->resolveLookup = [this](const QString& source) { return findDataset(source); };
    // The reference is taken before the pointer moves into the map; the heap object does not move,
    // so it stays valid.
    Dataset& ref = *ds;
    // order_ keeps declaration order for datasetNames; it holds non-owning pointers into
    // datasets_.
    order_.push_back(ds.get());
    datasets_[name] = std::move(ds);
    return ref;
}

// Returns null for an unknown name rather than throwing, so callers can probe.
Dataset* DataModule::findDataset(const QString& name)
{
    const auto it = datasets_.find(name);
    return it == datasets_.end() ? nullptr : it->second.get();
}

// The throwing variant, for names the caller expects to exist.
Dataset& DataModule::dataset(const QString& name)
{
    Dataset* ds = findDataset(name);
    if (!ds)
        throw db::DatabaseError(QStringLiteral("Conjunto de dados %1 não existe").arg(name));
    return *ds;
}

// Names come out in catalogue order, not the map's alphabetical order.
QStringList DataModule::datasetNames() const
{
    QStringList names;
    for (const Dataset* ds : order_)
        names << ds->componentName();
    return names;
}

// Each add call fixes a dataset's connection, SQL, field list and optional data-source name; a
// calculate callback is attached to the returned reference where the dataset has calculated
// fields.
void DataModule::buildCatalogue()
{
    // Start-up datasets.
    add(dbAih, "quMun", {"select * from MUN order by NOME"},
        {F("CODMUN", Text, 7).req(), F("NOME", Text, 37).req()}, "dsMun");
    add(dbAih, "tbParam", {"select * from PARAMETRO"}, {F("VERSAO", Text, 12)});
    add(dbMun, "tabelamun", {"select * from TABMUN"}, {F("CODMUN", Text, 7), F("NOME", Text, 37)});
    add(dbVorqwin, "tbMunvorq", {"select * from TABMUN"}, {F("CODMUN", Text, 7), F("NOME", Text, 37)});
    // An empty field list: the import source's own columns are not declared here.
    add(dbImport, "quTabmun", {"select * from tabmun"}, {});

    // Number ranges.
    add(dbAih, "quAnual", {"select * from  TBANUAL order by ANO,MUNORIG,INICIAL"},
        {F("ANO", SmallInt).req().label("Ano", 6), munName("nomemun", "MUNORIG").label("Município", 25),
         F("inic", Text, 19).calc().label("Inicial", 20), F("fina", Text, 19).calc().label("Final", 20),
         F("categoria", Text, 40).calc().label("Categoria", 34).hidden(), F("MUNORIG", Text, 7).req().hidden(),
         F("INICIAL", BigInt).req().width(15).hidden(), F("DVINIC", SmallInt).req().hidden(),
         F("FINAL", BigInt).req().hidden(), F("DVFINA", SmallInt).req().hidden()},
        "dsReceb")
        .calculate = rangeFields;

    // Ordered by competence year and month, then origin and range start.
    add(dbAih, "quDistr", {"select * from TBDISTR order by ANOCOMP, MESCOMP, MUNORIG, INICIAL"},
        {F("ANOCOMP", SmallInt).req().label("Ano", 4), F("MESCOMP", SmallInt).req().label("Mês", 3),
         munName("nomemunorig", "MUNORIG").label("Município de Origem", 25),
         munName("nomemun", "MUNREF").label("Município de Referência", 25),
         F("inic", Text, 19).calc().label("Inicial", 20), F("fina", Text, 19).calc().label("Final", 20),
         F("quant", Float).calc().label("Quant", 8), F("TIPO", Text, 1).req().label("Tipo", 5),
         F("categoria", Text, 40).calc().label("Categoria", 40), F("MUNREF", Text, 7).req().hidden(),
         F("MUNORIG", Text, 7).req().hidden(), F("INICIAL", BigInt).hidden(), F("DVINIC", SmallInt).hidden(),
         F("FINAL", BigInt).hidden(), F("DVFINA", SmallInt).hidden(), F("categ", Text, 1).calc()},
        "dsDistr")
        .calculate = [](db::CalcRow& row) {
        distrFields(row);
        // categ comes from FINAL, while the categoria set by distrFields comes from INICIAL.
        row.set(QStringLiteral("categ"), numbers::categoryDigit(big(row[QStringLiteral("FINAL")])));
    };

    // Called once per dataset so each of the two gets its own field vector.
    auto byMunicipality = [] {
        std::vector<FieldDef> f = tbdistrData(true);
        f.push_back(F("TIPO", Text, 1).req());
        f.push_back(munName("nomemun", "MUNREF").label("Município", 37));
        f.push_back(munName("nomemunorig", "MUNORIG").width(37).hidden());
        f.push_back(F("inic", Text, 19).calc().label("Inicial", 20));
        f.push_back(F("fina", Text, 19).calc().label("Final", 20));
        f.push_back(F("categoria", Text, 40).calc().label("Categoria", 34));
        f.push_back(F("quant", Float).calc().label("Quant", 8));
        return f;
    };
    add(dbAih, "quDistrmun",
        {"select * from TBDISTR order by MUNORIG, ANOCOMP, MESCOMP, ", "MUNREF,INICIAL"}, byMunicipality(),
        "dsDistrmun")
        .calculate = distrFields;
    add(dbAih, "quDistrmun2",
        {"select * from TBDISTR order by MUNREF, ANOCOMP, MESCOMP, ", "MUNORIG,INICIAL"}, byMunicipality(),
        "dsDistrmun2")
        .calculate = distrFields;

    {
        // The visible columns come first; the eight TBDISTR data columns follow hidden.
        std::vector<FieldDef> f{munName("nomemun", "MUNREF").label("Município de Referência", 25),
                                munName("nomemunorig", "MUNORIG").label("Município de Origem", 25),
                                F("inic", Text, 19).calc().label("Inicial", 20),
                                F("fina", Text, 19).calc().label("Final", 20),
                                F("quant", Float).calc().label("Quant", 8),
                                F("TIPO", Text, 1).req().label("Tipo", 5),
                                F("categoria", Text, 40).calc().label("Categoria", 40)};
        for (const FieldDef& d : tbdistrData(false))
            f.push_back(d);
        add(dbAih, "quDistrref", {"select * from TBDISTR order by ANOCOMP, MESCOMP, MUNREF, MUNORIG, INICIAL"},
            std::move(f), "dsDistrref")
            .calculate = distrFields;
    }

    // Movement rows.
    auto movim = [](int nameWidth, int tipoWidth, bool withUsada) {
        // nameWidth and tipoWidth size the name and type columns; withUsada inserts the USADA
        // column before categoria.
        std::vector<FieldDef> f{munName("nomemun", "MUNREF").label("Município de Referência", nameWidth),
                                munName("nomemunorig", "MUNORIG").label("Município de Origem", nameWidth),
                                F("ANOCOMP", SmallInt).req().label("Ano Comp", 8),
                                F("MESCOMP", SmallInt).req().label("Mês Comp", 8),
                                F("TIPO", Text, 1).req().label("Tipo", tipoWidth),
                                F("nume", Text, 19).calc().label("Nº Aih/Apac", 20)};
        if (withUsada)
            f.push_back(F("USADA", Text, 1).label("Usada", 5));
        f.push_back(F("categoria", Text, 40).calc().label("Categoria", 34));
        f.push_back(F("DV", SmallInt).req().width(10).hidden());
        f.push_back(F("MUNORIG", Text, 7).req().width(7).hidden());
        f.push_back(F("MUNREF", Text, 7).req().width(7).hidden());
        f.push_back(F("NUMERO", BigInt).req().width(15).hidden());
        return f;
    };
    // Movement rows ordered by origin municipality, with the USADA column shown.
    add(dbAih, "quMovim", {"select * from TBMOVIM order by ANOCOMP, MESCOMP, MUNORIG,NUMERO"},
        movim(21, 3, true), "dsMovim")
        .calculate = numberFields;
    // The same rows ordered by reference municipality, with wider names and no USADA.
    add(dbAih, "quSerie", {"select * from TBMOVIM order by ANOCOMP, MESCOMP, MUNREF,NUMERO"},
        movim(25, 5, false), "dsSerie")
        .calculate = numberFields;

    // These listings have no nume field, so their callback only fills categoria.
    auto writeOffListing = [] {
        std::vector<FieldDef> f{munName("nomemun", "MUNREF").label("Município de Referência", 25),
                                munName("nomemunorig", "MUNORIG").label("Município de Origem", 25),
                                F("categoria", Text, 40).calc().label("Categoria", 34)};
        for (const FieldDef& d : movimColumns(true))
            f.push_back(d);
        return f;
    };
    auto categoryOnly = [](db::CalcRow& row) {
        row.set(QStringLiteral("categoria"), numbers::categoryText(big(row[QStringLiteral("NUMERO")])));
    };
    add(dbAih, "quBaixaorianomes",
        {"select * from TBMOVIM where TIPO = 'E' order by MUNORIG,ANOCOMP, MESCOMP, USADA"}, writeOffListing(),
        "dsBaixaorianomes")
        .calculate = categoryOnly;
    add(dbAih, "quBaixaoriano", {"select * from TBMOVIM where TIPO = 'E' order by MUNORIG,ANOCOMP,USADA"},
        writeOffListing(), "dsBaixaoriano")
        .calculate = categoryOnly;

    {
        // The unused-entry listing adds vorq, which marks numbers that appear on a Vorq laudo.
        std::vector<FieldDef> f = movimColumns(true);
        f.push_back(F("vorq", Text, 1).calc());
        f.push_back(F("nume", Text, 17).calc());
        f.push_back(munName("nomemun", "MUNREF").label("Município de Referência", 64));
        f.push_back(F("categoria", Text, 40).calc().label("Categoria", 34));
        f.push_back(munName("nomemunorig", "MUNORIG").label("Município de Origem", 25));
        Dataset& rnusada = add(dbAih, "quRnusada",
            {"select * from TBMOVIM where TIPO = 'E' and USADA = 'N' order by MUNORIG, ANOCOMP, MESCOMP"},
            std::move(f), "dsRnusada");
        // The numbers on Vorq's laudos, read once each time the listing opens
        // rather than once per row.
        auto onLaudos = std::make_shared<std::optional<QSet<qint64>>>();
        // Reopening the listing clears the cache, so the next row reloads the laudo numbers.
        rnusada.onReset.push_back([onLaudos] { onLaudos->reset(); });
        // The cache is shared by every row of one opening; the first row after a reset runs one
        // query and the rest only test membership.
        rnusada.calculate = [this, onLaudos](db::CalcRow& row) {
            const qint64 numero = big(row[QStringLiteral("NUMERO")]);
            row.set(QStringLiteral("nume"), numbers::displayText(numero, row[QStringLiteral("DV")].toInt()));
            row.set(QStringLiteral("categoria"), numbers::categoryText(numero));
            if (!*onLaudos) {
                QSet<qint64> found;
                // A query created for this load only on dbVorqwin; it shares its name with the
                // quAihvorq dataset below but is a separate object.
                db::Query laudos(dbVorqwin, QStringLiteral("quAihvorq"));
                laudos.setSql(QStringLiteral("select distinct numaih from laudo where numaih is not null"));
                for (laudos.open(); !laudos.eof(); laudos.next())
                    found.insert(laudos.value(0).toLongLong());
                *onLaudos = std::move(found);
            }
            // Example: a laudo with numaih 123 makes the row with NUMERO 123 show X; any other
            // number shows an empty string.
            row.set(QStringLiteral("vorq"), (*onLaudos)->contains(numero) ? QStringLiteral("X") : QString());
        };
    }

    // Three datasets built with the same count statement and a single required QUANT field.
    for (const char* name : {"quConta", "quUsada", "quNusada"})
        add(dbAih, name, {"select count (*) quant from TBMOVIM"}, {F("QUANT", Integer).req()});

    {
        // The updatable movement table, with no column required; its lookup statement narrows to
        // the numbers in TBETIQ.
        Dataset& tbMovim = add(dbAih, "tbMovim", {"select * from TBMOVIM"}, movimColumns(false));
        // Labels need the type of their own numbers only.
        tbMovim.setLookupSql(QStringLiteral("select * from TBMOVIM where NUMERO in (select NUMERO from TBETIQ)"));
    }

    // Write-offs.
    add(dbAih, "quBaixa2", {"select * from TBBAIXA"},
        {F("nume", Text, 19).calc().label("Nº Aih/Apac", 17), F("NOMEPAC", Text, 40).label("Nome do Paciente", 40),
         munName("nomemun", "MUNATEN").label("Município de Atendimento", 21),
         F("MESPROC", SmallInt).label("Mês Proc", 7), F("ANOPROC", SmallInt).label("Ano Proc", 7),
         F("nomehosp", Text, 60).lookup("CGC_HSP", "tbHosp", "CGC_HSP", "NOM_HSP").label("Nome do Prestador", 41),
         F("CGC_HSP", Text, 14).mask("!00\\.000\\.000\\/0000\\-99;0;_").label("CNPJ", 18),
         F("categoria", Text, 40).calc().label("Categoria", 31), F("NUMERO", BigInt).req().width(12).hidden(),
         F("DV", SmallInt).req().width(3).hidden(), F("MUNATEN", Text, 7).width(9).hidden()},
        "dsBaixa2")
        .calculate = numberFields;

    // The statement is given line by line; it joins each write-off to its movement row by NUMERO,
    // so write-offs without a movement row are left out.
    add(dbAih, "quAtend",
        {"SELECT ", "  B.ANOPROC,", "  B.MESPROC,", "  B.NUMERO,", "  B.DV,", "  B.MUNATEN,", "  B.CGC_HSP,",
         "  B.NOMEPAC,", "  M.TIPO,", "  M.MUNREF,", "  M.MUNORIG,", "  M.ANOCOMP,", "  M.MESCOMP", "  FROM",
         "  TBBAIXA B", "  INNER JOIN TBMOVIM M ON (B.NUMERO = M.NUMERO)"},
        {F("nume", Text, 19).calc().label("Nº Aih/Apac", 17),
         munName("nomemun", "MUNREF").label("Município de Referência", 21),
         munName("nomemunorig", "MUNORIG").label("Município de Origem", 21), munName("nomemunatend", "MUNATEN"),
         F("nomehosp", Text, 60).lookup("CGC_HSP", "tbHosp", "CGC_HSP", "NOM_HSP").label("Nome do Prestador", 41),
         F("categoria", Text, 40).calc().label("Categoria", 31), F("ANOPROC", SmallInt), F("MESPROC", SmallInt),
         F("NUMERO", BigInt).req(), F("DV", SmallInt).req(), F("MUNATEN", Text, 7), F("CGC_HSP", Text, 14),
         F("NOMEPAC", Text, 40), F("TIPO", Text, 1).req(), F("MUNREF", Text, 7).req(),
         F("MUNORIG", Text, 7).req(), F("ANOCOMP", SmallInt).req(), F("MESCOMP", SmallInt).req()},
        "dsAtend")
        .calculate = numberFields;

    // Shared by the two month-by-municipality listings below; each call returns a fresh vector.
    auto monthMunicipalities = [] {
        return std::vector<FieldDef>{F("ANOPROC", SmallInt).req().label("Ano Proc", 10),
                                     F("MESPROC", SmallInt).req().label("Mês Proc", 10),
                                     munName("nomemun", "MUNORIG").label("Município de Origem", 64),
                                     F("MUNORIG", Text, 7).req().hidden()};
    };
    add(dbAih, "quBaixamun", {"select * from TBBAIXAMES order by ANOPROC, MESPROC, MUNORIG"},
        monthMunicipalities(), "dsBaixamun");
    add(dbAih, "quNbaixamun", {"select * from TBNBAIXAMES order by MUNORIG"}, monthMunicipalities(),
        "dsNbaixamun");
    // tbMun and tbHosp read the whole tables; tbHosp is the source of the nomehosp lookups above.
    add(dbAih, "tbMun", {"select * from MUN"}, {F("CODMUN", Text, 7).req(), F("NOME", Text, 37).req()});
    add(dbAih, "tbHosp", {"select * from TBHOSP"}, {F("CGC_HSP", Text, 14), F("NOM_HSP", Text, 60)});

    // Labels.
    Dataset& etiq = add(dbAih, "quEtiq", {"select * from TBETIQ order by NUMERO"},
        {F("NUMERO", BigInt).req(), F("DV", SmallInt).req(), F("nume", Text, 19).calc().label("Nº Aih/Apac", 20),
         F("categoria", Text, 1).calc(), F("nomemun", Text, 25).calc().width(37), F("nomemunref", Text, 37).calc(),
         F("tipo", Text, 1).lookup("NUMERO", "tbMovim", "NUMERO", "TIPO")},
        "dsEtiq");
    // The municipalities of the labels' numbers, read in one query each time
    // the labels open; a number outside TBETIQ is looked up on its own.
    using Municipalities = QHash<qint64, std::pair<QString, QString>>;
    // The cache maps each label number to its origin and reference codes; the onReset hook clears
    // it.
    auto labelMunicipalities = std::make_shared<std::optional<Municipalities>>();
    etiq.onReset.push_back([labelMunicipalities] { labelMunicipalities->reset(); });
    // Besides nume and categoria, fills the origin and reference names from TBMOVIM codes resolved
    // through quMun.
    etiq.calculate = [this, labelMunicipalities](db::CalcRow& row) {
        const qint64 numero = big(row[QStringLiteral("NUMERO")]);
        row.set(QStringLiteral("nume"), numbers::displayText(numero, row[QStringLiteral("DV")].toInt()));
        row.set(QStringLiteral("categoria"), numbers::categoryDigit(numero));
        // The query is created on first use and kept between rows; closeAll releases it.
        if (!etiqNames_)
            etiqNames_ = std::make_unique<db::Query>(dbAih, QStringLiteral("quEtiqNomes"));
        db::Query& q = *etiqNames_;
        // The first row after a reset loads every label's codes with one join instead of one query
        // per row.
        if (!*labelMunicipalities) {
            Municipalities all;
            q.setStatement(QStringLiteral("select e.numero, m.munorig, m.munref from tbetiq e "
                                          "join tbmovim m on m.numero = e.numero"));
            for (q.open(); !q.eof(); q.next())
                all.insert(q.value(0).toLongLong(), {q.value(1).toString(), q.value(2).toString()});
            // Closed right away because the same query object is reused for single lookups below.
            q.close();
            *labelMunicipalities = std::move(all);
        }
        auto found = (*labelMunicipalities)->constFind(numero);
        // A number missing from the bulk load is queried on its own. An empty pair is cached when
        // TBMOVIM has no such row, so that number is not queried again.
        if (found == (*labelMunicipalities)->constEnd()) {
            q.setStatement(QStringLiteral("select m.munorig, m.munref from tbmovim m where m.numero = :p1"), {numero});
            q.open();
            const std::pair<QString, QString> codes =
                q.eof() ? std::pair<QString, QString>() : std::pair(q.value(0).toString(), q.value(1).toString());
            q.close();
            found = (*labelMunicipalities)->insert(numero, codes);
        }
        QString origin;
        QString reference;
        // With both codes empty, quMun is not consulted and both names stay empty.
        if (!found->first.isEmpty() || !found->second.isEmpty()) {
            Dataset& mun = dataset(QStringLiteral("quMun"));
            // Each code is looked up in quMun by CODMUN and its NOME taken; an unknown code's
            // lookup result is stored as-is.
            origin = mun.lookup(QStringLiteral("CODMUN"), found->first, QStringLiteral("NOME")).toString();
            reference = mun.lookup(QStringLiteral("CODMUN"), found->second, QStringLiteral("NOME")).toString();
        }
        row.set(QStringLiteral("nomemun"), origin);
        row.set(QStringLiteral("nomemunref"), reference);
    };

    // Lookup lists for laudos.
    auto prestador = [](bool byId) {
        // The same five provider fields are built once and then ordered two ways.
        FieldDef cnes = F("CNES", Text, 7).req();
        FieldDef id = F("UNIDADE_ID", Text, 31).req();
        FieldDef name = F("NOME_FANTA", Text, 60).req();
        FieldDef cnpj = F("CNPJ", Text, 14);
        FieldDef gest = F("CODMUNGEST", Text, 7);
        // The search listing puts UNIDADE_ID first; the plain listing leads with CNES and CNPJ.
        return byId ? std::vector<FieldDef>{id, cnes, name, cnpj, gest}
                    : std::vector<FieldDef>{cnes, cnpj, name, id, gest};
    };
    add(dbAih, "quPrest", {"select * from prestador order by cnes"}, prestador(false), "dsPrest");
    add(dbAih, "quPesqprest", {"select * from prestador"}, prestador(true), "dsPesqprest");
    add(dbAih, "quCarater", {"select * from carater order by codcarater"},
        {F("CODCARATER", Text, 2), F("DESCRICAO", Text, 60)}, "dsCarater");
    add(dbAih, "quPesqcara", {"select * from carater"},
        {F("CODCARATER", Text, 2).label("Código", 5), F("DESCRICAO", Text, 60).label("Descrição", 68)},
        "dsPesqcara");
    add(dbAih, "quEspec", {"select * from especialidade order by codesp"},
        {F("CODESP", Integer), F("DESCRICAO", Text, 60)}, "dsEspec");
    add(dbAih, "quPesqespec", {"select * from especialidade"},
        {F("CODESP", Integer).label("Código", 10), F("DESCRICAO", Text, 60).label("Descrição", 60)},
        "dsPesqespec");
    add(dbAih, "quProced", {"select * from procedimento order by codproc"},
        {F("CODPROC", Text, 10), F("NOME", Text, 250), F("VLR_SH", Float), F("VLR_SP", Float)}, "dsProced");
    add(dbAih, "quPesqproced", {"select * from procedimento"},
        {F("CODPROC", Text, 10).label("Código", 10), F("NOME", Text, 250).label("Descrição", 250),
         F("VLR_SH", Float).width(10), F("VLR_SP", Float).width(10)},
        "dsPesqproced");
    add(dbAih, "quPesqprof", {"select cpf_prof,nome_prof from profissional"},
        {F("CPF_PROF", Text, 11).req().label("CPF", 11), F("NOME_PROF", Text, 60).label("Nome", 60)},
        "dsPesqprof");

    // Vorq's laudos.
    add(dbVorqwin, "quLaudo", {"select * from LAUDO"},
        {F("CNES", Text, 7).width(7), F("PACIENTE", Text, 40).label("Paciente", 40),
         F("PROCEDIMENTO", Text, 10).label("Proced", 10), F("MESCOMP", SmallInt).label("Mês Comp", 5),
         F("ANOCOMP", SmallInt).label("Ano Comp", 5), F("MESLIBE", SmallInt).label("Mês Lib", 5),
         F("ANOLIBE", SmallInt).label("Ano Lib", 5), F("NUMAIH", BigInt).label("AIH", 15),
         F("DVAIH", SmallInt).label("DV", 2), F("CARATERINT", SmallInt).label("Caráter Intern", 10),
         F("CPFAUTORIZA", BigInt).label("CPF Autoriza", 15), F("CPFSOLICITA", BigInt).label("CPF Solicita", 15),
         F("DATANASC", Date).label("Data Nasc", 10), F("ESPECIALIDADE", SmallInt).label("Especialidade", 10),
         F("FOLHA", SmallInt).label("Folha", 10), F("SEQUENCIA", SmallInt).label("Seq", 10),
         F("MUNINTERN", Text, 7).label("Munic Intern", 7), F("MUNORIG", Text, 7).label("Munic Origem", 7),
         F("OBSERV", Text, 50).label("Observ", 50), F("SEXO", SmallInt).label("Sexo", 10),
         F("VALORMEDIO", Decimal).label("Valor Médio", 19)},
        "dsLaudo");
    // quRlaudo adds two calculated fields holding the authorising and requesting CPFs as formatted
    // text.
    add(dbVorqwin, "quRlaudo", {"select * from LAUDO"},
        {F("FOLHA", SmallInt).req(), F("SEQUENCIA", SmallInt).req(), F("MESCOMP", SmallInt).req(),
         F("ANOCOMP", SmallInt).req(), F("CNES", Text, 7), F("NUMAIH", BigInt), F("DVAIH", SmallInt),
         F("MESLIBE", SmallInt), F("ANOLIBE", SmallInt), F("PACIENTE", Text, 40), F("DATANASC", Date),
         F("SEXO", SmallInt), F("CARATERINT", SmallInt), F("ESPECIALIDADE", SmallInt),
         F("PROCEDIMENTO", Text, 10), F("CPFSOLICITA", BigInt), F("MUNORIG", Text, 7), F("OBSERV", Text, 50),
         F("VALORMEDIO", Decimal), F("CPFAUTORIZA", BigInt), F("MUNINTERN", Text, 7),
         F("cpfsolicita2", Text, 14).calc(), F("cpfautoriza2", Text, 14).calc()},
        "dsRlaudo")
        .calculate = [](db::CalcRow& row) {
        // A null CPF reads as 0 through big before formatting.
        row.set(QStringLiteral("cpfsolicita2"), numbers::cpfText(big(row[QStringLiteral("CPFSOLICITA")])));
        row.set(QStringLiteral("cpfautoriza2"), numbers::cpfText(big(row[QStringLiteral("CPFAUTORIZA")])));
    };
    // Finds the laudo sheet and sequence for one AIH number, passed as parameter :p1.
    add(dbVorqwin, "quAihvorq", {"select folha,sequencia,mescomp,anocomp from laudo", "where numaih = :p1"},
        {F("FOLHA", SmallInt).req(), F("SEQUENCIA", SmallInt).req(), F("MESCOMP", SmallInt).req(),
         F("ANOCOMP", SmallInt).req()});
    // Vorq's parameter table, exposed as dsParamvorq.
    add(dbVorqwin, "tbParamvorq", {"select * from PARAME"}, {F("MES", SmallInt), F("ANO", SmallInt)},
        "dsParamvorq");
}

} // namespace talvera
