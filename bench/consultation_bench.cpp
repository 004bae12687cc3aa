// The distributed-number consultation over 1,000,000 movement rows: how soon
// the grid's first screen is there, against fetching every row.
#include "bench/benchutil.h"
#include "bench/consultation.h"
#include "core/datamodule.h"
#include "core/datasetmodel.h"
#include "ranges/cmovim.h"
#include "ranges/rangerules.h"

#include <QApplication>

#include <algorithm>
#include <memory>

namespace talvera::bench {

namespace {

// Used both as the EXECUTE BLOCK's loop bound and as the reported row count.
constexpr qint64 kRows = 1000000;
// The number of rows painted after each open, standing for one visible screen of the grid.
constexpr int kScreenRows = 40;

// Movement rows spread over two years, twelve months and four municipalities
// in distributions of a thousand numbers, generated inside the engine.
void generate(const QString& path)
{
    db::Database database;
    database.setDatabaseName(path);
    db::Query q(database);
    addFourMunicipalities(q);
    // Each block of 1,000 consecutive i shares MUNREF, MUNORIG and TIPO. Months change every 4,000
    // rows and years every 50,000, and both are multiples of 1,000. MUNORIG uses i/1000 + 1, so it
    // is always the code after MUNREF: i = 0 gives reference 2700300 and origin 2704302. TIPO is U
    // for one block in three. Every fifth row is used, 200,000 rows in all.
    q.setSql(QStringLiteral(
        "execute block as\n"
        "declare i bigint = 0;\n"
        "declare n bigint;\n"
        "begin\n"
        "  while (i < %1) do begin\n"
        "    n = 271610000000 + i;\n"
        "    insert into TBMOVIM (MUNREF, ANOCOMP, MESCOMP, MUNORIG, TIPO, NUMERO, DV, USADA) values (\n"
        "      decode(mod(:i / 1000, 4), 0, '2700300', 1, '2704302', 2, '2701407', '2706307'),\n"
        "      2015 + mod(:i / 50000, 2), 1 + mod(:i / 4000, 12),\n"
        "      decode(mod(:i / 1000 + 1, 4), 0, '2700300', 1, '2704302', 2, '2701407', '2706307'),\n"
        "      iif(mod(:i / 1000, 3) = 0, 'U', 'E'), :n, iif(mod(:n, 11) = 10, 0, mod(:n, 11)),\n"
        "      iif(mod(:i, 5) = 0, 'S', 'N'));\n"
        "    i = i + 1;\n"
        "  end\n"
        "end")
                 .arg(kRows));
    // Turned off so that the block's :i and :n are not bound as parameters.
    q.setParamCheck(false);
    q.execSql();
    // The distributions the rows came from: one of each thousand numbers.
    execute(database, QStringLiteral(
        "insert into TBDISTR (MUNREF, ANOCOMP, MESCOMP, MUNORIG, INICIAL, DVINIC, FINAL, DVFINA, TIPO) "
        "select MUNREF, ANOCOMP, MESCOMP, MUNORIG, NUMERO, DV, NUMERO + 999, "
        "iif(mod(NUMERO + 999, 11) = 10, 0, mod(NUMERO + 999, 11)), TIPO from TBMOVIM "
        "where mod(NUMERO - 271610000000, 1000) = 0"));
    // Committed before closing, so the data module that opens the file later sees the rows and
    // distributions.
    database.transaction().commit();
    database.close();
}

// What a grid paints on its first screen: the shown columns of the first rows.
void paintRows(db::DatasetModel& model, int rows)
{
    // Stops at rowCount, so a model holding fewer than rows rows paints all of them without
    // reading past the end. Each data() value is read and then dropped.
    for (int r = 0; r < rows && r < model.rowCount(); ++r)
        for (int c = 0; c < model.columnCount(); ++c)
            (void)model.data(model.index(r, c));
}

void openListing(db::Dataset& movim)
{
    // An empty argument gives the unfiltered consultation's statements; only the listing is used
    // here.
    const ranges::Statement listing = ranges::movementConsultation({}).listing;
    movim.close();
    // Clearing the SQL first stops addLine from appending to the statement left by an earlier
    // open.
    movim.clearSql();
    movim.addLine(listing.sql);
    movim.prepare();
    movim.open();
}

} // namespace

db::DatasetModel* movementModel(DataModule& dm)
{
    // The caller owns the returned model (consultationGroup keeps it in a unique_ptr). The model
    // shows eight columns of quMovim.
    return new db::DatasetModel(dm.dataset(QStringLiteral("quMovim")),
                                {QStringLiteral("nomemun"), QStringLiteral("nomemunorig"), QStringLiteral("ANOCOMP"),
                                 QStringLiteral("MESCOMP"), QStringLiteral("TIPO"), QStringLiteral("nume"),
                                 QStringLiteral("USADA"), QStringLiteral("categoria")});
}

double firstScreenSeconds(DataModule& dm, db::DatasetModel& model)
{
    db::Dataset& movim = dm.dataset(QStringLiteral("quMovim"));
    return seconds([&] {
        openListing(movim);
        // Asks the model for its next batch, as a view would for the root, so that the painted
        // rows exist.
        model.fetchMore({});
        paintRows(model, kScreenRows);
    });
}

SearchTimes searchTimes(DataModule& dm, ranges::TfmCmovim& form, db::DatasetModel& model, int rounds)
{
    const ranges::MovementStatements s = ranges::movementConsultation({});
    SearchTimes best;
    for (int round = 0; round < rounds; ++round) {
        const double three = seconds([&] {
            db::Query q(dm.dbAih);
            // One query is reused: each count is opened, its first column is read so the answer is
            // actually fetched, and it is closed before the next.
            for (const ranges::Statement* count : {&s.total, &s.used, &s.unused}) {
                q.setStatement(count->sql, count->params);
                q.open();
                (void)q.value(0);
                q.close();
            }
            openListing(dm.dataset(QStringLiteral("quMovim")));
            model.fetchMore({});
            paintRows(model, kScreenRows);
        });
        const double pesquisar = seconds([&] {
            // The form's handler runs the search. The fetch and paint after it match the other
            // side, so both timings end at a painted first screen.
            form.btPesqClick();
            model.fetchMore({});
            paintRows(model, kScreenRows);
        });
        // Round 0 seeds each best value and later rounds keep the minimum, so with timings of
        // 0.30, 0.25, 0.27 and 0.26 the result is 0.25.
        best.threeCounts = round == 0 ? three : std::min(best.threeCounts, three);
        best.form = round == 0 ? pesquisar : std::min(best.form, pesquisar);
    }
    return best;
}

void consultationGroup()
{
    Scratch scratch;
    // Generation is timed on its own, before any data module opens the file.
    const double generation = seconds([&] { generate(scratch.file(QStringLiteral("TALVERA.GDB"))); });
    report(QStringLiteral("consultation rows"), kRows, 0);
    report(QStringLiteral("consultation generation seconds"), generation, 1);

    const InstallationSettings build = loopbackInstallation(scratch.prefix(), QStringLiteral("-"));
    DataModule dm(Edition::Municipal, build, scratch.file(QStringLiteral("CONFIGBD.TXT")));
    ranges::TfmCmovim form(dm);
    form.show();
    // Showing the form and handling pending events before any timing keeps that work out of the
    // measured search.
    QApplication::processEvents();
    db::Dataset& movim = dm.dataset(QStringLiteral("quMovim"));
    std::unique_ptr<db::DatasetModel> owned(movementModel(dm));
    db::DatasetModel& model = *owned;

    // The whole search as the button runs it: the listing and the three counts.
    const double search = seconds([&] { form.btPesqClick(); });
    report(QStringLiteral("consultation search seconds"), search, 3);
    const SearchTimes times = searchTimes(dm, form, model);
    report(QStringLiteral("consultation three count statements seconds"), times.threeCounts, 3);
    report(QStringLiteral("consultation search ratio"), times.ratio(), 2);

    // The peak is reset here so that memoryFirst covers only the first-screen run. It is not reset
    // again, so memoryAll is the higher peak of the two runs.
    resetPeakMemory();
    const double firstScreen = seconds([&] {
        openListing(movim);
        model.fetchMore({});
        paintRows(model, kScreenRows);
    });
    const double memoryFirst = peakMemoryMiB();
    const double fetchAll = seconds([&] {
        openListing(movim);
        movim.fetchAll();
        paintRows(model, kScreenRows);
    });
    const double memoryAll = peakMemoryMiB();
    report(QStringLiteral("consultation first screen seconds"), firstScreen, 4);
    report(QStringLiteral("consultation fetch all seconds"), fetchAll, 3);
    // A value of 0.01 means the first screen took one hundredth of the time needed to fetch every
    // row.
    report(QStringLiteral("consultation first screen fraction"), firstScreen / fetchAll, 4);
    report(QStringLiteral("consultation peak memory first screen MiB"), memoryFirst, 1);
    report(QStringLiteral("consultation peak memory fetch all MiB"), memoryAll, 1);
    form.close();
}

} // namespace talvera::bench
