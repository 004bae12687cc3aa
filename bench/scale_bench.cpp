// A large state's decade on the loopback server: 10,000,000 movement rows
// (a million numbers a year over ten years, spread over 100 municipalities,
// the twelve months, both types and the five categories, 5 % written off,
// with their distributions), and on it the figures measured at 1,000,000:
// the consultation's search and first screen, a 100,000-number distribution
// and a DOS import of 100,000 records. Run only when named: building the
// rows takes minutes.
#include "bench/benchutil.h"
#include "bench/consultation.h"
#include "core/datamodule.h"
#include "core/datasetmodel.h"
#include "core/numbers.h"
#include "ranges/cmovim.h"
#include "ranges/rangerules.h"
#include "tests/support/rowbyrow.h"
#include "tests/writeoff/vorqfiles.h"

#include <QApplication>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include <unistd.h>

namespace talvera::bench {

namespace {

constexpr int kLargeYears = 10;  // 10,000,000 rows
constexpr int kSmallYears = 1;   // 1,000,000 rows
constexpr qint64 kNumbers = 100000;
constexpr int kRecords = 100000;
constexpr int kFirstYear = 2011;

// Each step committed before the next: an index is switched only once committed.
void run(db::Database& database, const QString& sql)
{
    execute(database, sql);
    database.transaction().commit();
}

// The base number of a year (offset from 2011), category and serial.
qint64 numberOf(int year, int category, qint64 serial)
{
    return 270000000000LL + (11 + year) * 100000000LL + category * 10000000LL + serial;
}

// One block inside the engine: the municipalities, then for every year,
// category, month and municipality of origin one distribution and its
// movement rows, every twentieth number written off. Sizes per category
// 300, 200, 100, 100 and 133 or 134 make exactly 1,000,000 numbers a year.
// The two composite indexes are built once at the end rather than row by row.
void generate(const QString& path, int years)
{
    db::Database database;
    database.setDatabaseName(path);
    run(database, QStringLiteral("alter index IX_MOVIM_COMP_ORIG inactive"));
    run(database, QStringLiteral("alter index IX_MOVIM_COMP_REF inactive"));
    run(database, QStringLiteral(
        "execute block as\n"
        "declare k integer = 0;\n"
        "declare y integer = 0;\n"
        "declare c integer;\n"
        "declare mo integer;\n"
        "declare q integer;\n"
        "declare s bigint;\n"
        "declare f bigint;\n"
        "declare x bigint;\n"
        "declare d smallint;\n"
        "declare o varchar(7);\n"
        "declare r varchar(7);\n"
        "declare t varchar(1);\n"
        "begin\n"
        "  while (k < 100) do begin\n"
        "    insert into MUN (CODMUN, NOME, MUNSEMDV) values ('27' || (10000 + :k * 7), 'MUNICIPIO ' || :k,\n"
        "      '27' || (1000 + :k));\n"
        "    k = k + 1;\n"
        "  end\n"
        "  while (y < %1) do begin\n"
        "    c = 1;\n"
        "    while (c <= 5) do begin\n"
        "      s = 0;\n"
        "      mo = 1;\n"
        "      while (mo <= 12) do begin\n"
        "        k = 0;\n"
        "        while (k < 100) do begin\n"
        "          q = decode(c, 1, 300, 2, 200, 3, 100, 4, 100, 133 + iif(mod(k * 12 + mo, 3) = 0, 1, 0));\n"
        "          o = '27' || (10000 + k * 7);\n"
        "          r = '27' || (10000 + (k / 10) * 70);\n"
        "          t = iif(mod(k + mo, 2) = 0, 'E', 'U');\n"
        "          f = 270000000000 + (11 + y) * 100000000 + c * 10000000 + s;\n"
        "          x = f;\n"
        "          while (x < f + q) do begin\n"
        "            d = mod(x, 11);\n"
        "            if (d = 10) then d = 0;\n"
        "            if (mod(x, 20) = 0) then begin\n"
        "              insert into TBMOVIM (MUNREF, ANOCOMP, MESCOMP, MUNORIG, TIPO, NUMERO, DV, USADA)\n"
        "                values (:r, 2011 + :y, :mo, :o, :t, :x, :d, 'S');\n"
        "              insert into TBBAIXA (NUMERO, DV, ANOPROC, MESPROC, MUNORIG, MUNATEN, NOMEPAC, CGC_HSP)\n"
        "                values (:x, :d, 2011 + :y, :mo, :o, :o, 'PACIENTE ' || :x, '00000000000001');\n"
        "            end else\n"
        "              insert into TBMOVIM (MUNREF, ANOCOMP, MESCOMP, MUNORIG, TIPO, NUMERO, DV, USADA)\n"
        "                values (:r, 2011 + :y, :mo, :o, :t, :x, :d, 'N');\n"
        "            x = x + 1;\n"
        "          end\n"
        "          insert into TBDISTR (MUNREF, ANOCOMP, MESCOMP, MUNORIG, INICIAL, DVINIC, FINAL, DVFINA, TIPO)\n"
        "            values (:r, 2011 + :y, :mo, :o, :f, mod(mod(:f, 11), 10), :f + :q - 1,\n"
        "            mod(mod(:f + :q - 1, 11), 10), :t);\n"
        "          s = s + q;\n"
        "          k = k + 1;\n"
        "        end\n"
        "        mo = mo + 1;\n"
        "      end\n"
        "      c = c + 1;\n"
        "    end\n"
        "    y = y + 1;\n"
        "  end\n"
        "end")
                           .arg(years));
    run(database, QStringLiteral("alter index IX_MOVIM_COMP_ORIG active"));
    run(database, QStringLiteral("alter index IX_MOVIM_COMP_REF active"));
    run(database, QStringLiteral("set statistics index IX_MOVIM_COMP_ORIG"));
    database.close();
}

std::unique_ptr<DataModule> serverModule(const Scratch& scratch)
{
    const InstallationSettings build = loopbackInstallation(scratch.prefix(), scratch.file(QStringLiteral("TALVERA.GDB")));
    auto dm = std::make_unique<DataModule>(Edition::State, build, scratch.file(QStringLiteral("CONFIGBD.TXT")));
    dm->dbVorqwin.open();
    dm->dbAih.open();
    return dm;
}

// The consultation's first screen, the median of seven: a few milliseconds
// each, which a single disturbed run on a shared machine would swamp. The
// first, from a cold cache, is left out.
double medianFirstScreen(DataModule& dm, db::DatasetModel& model)
{
    (void)firstScreenSeconds(dm, model);
    std::vector<double> times;
    for (int i = 0; i < 7; ++i)
        times.push_back(firstScreenSeconds(dm, model));
    std::nth_element(times.begin(), times.begin() + 3, times.end());
    return times[3];
}

// A 100,000-number distribution of a year the data does not hold yet, as the
// form saves it, against the same rows made by one loop inside the server.
void expansion(DataModule& dm, double& form, double& limit)
{
    for (int round = 0; round < 2; ++round) {
        const qint64 first = numberOf(kLargeYears + 1, 1, 2 * round * kNumbers);
        const qint64 next = first + kNumbers;
        db::Query q(dm.dbAih);
        q.setSql(QString::fromLatin1(ranges::kGeneratedExpansion));
        q.setParamCheck(false);
        const QVariant values[] = {QStringLiteral("2710000"), 2016, 1, QStringLiteral("2710000"),
                                   QStringLiteral("E"), next, next + kNumbers - 1};
        for (int i = 0; i < 7; ++i)
            q.setParam(i, values[i]);
        q.prepare();
        dm.trAih().start();
        const double loop = seconds([&] {
            q.execSql();
            dm.trAih().commitRetaining();
        });
        const ranges::Distribution d{QStringLiteral("2710000"), 2016, 1, QStringLiteral("2710000"), first,
                                     numbers::checkDigit(first), first + kNumbers - 1,
                                     numbers::checkDigit(first + kNumbers - 1), QStringLiteral("E")};
        addForecastBlock(dm.dbAih, d.reference, d.first, d.last);
        db::WriteResult result;
        const double saved = seconds([&] { result = ranges::saveDistribution(dm, d); });
        if (!result)
            throw std::runtime_error(result.error.toStdString());
        form = round == 0 ? saved : std::min(form, saved);
        limit = round == 0 ? loop : std::min(limit, loop);
    }
}

// The F110 records of one month over one generated year: mostly numbers
// distributed and still to use, in no order, with repeats, numbers not
// distributed, unreadable ones and numbers written off before mixed in.
void writeMonth(const QString& dir, int year)
{
    std::vector<test::F110> records;
    records.reserve(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        const qint64 scattered = (static_cast<qint64>(i) * 7919) % 360000;
        qint64 number = numberOf(year, 1, scattered | 1); // odd serials: never a twentieth
        QByteArray text;
        switch (i % 100) {
        case 0: text = "27161X0000"; break;                                        // unreadable
        case 1: case 2: case 3: number = numberOf(year, 1, 9000000 + i); break;   // not distributed
        case 4: case 5: case 6: number = numberOf(year, 2, 20 * (i % 10000)); break; // written off before
        case 7: case 8: number = numberOf(year, 1, ((i - 50) * 7919 % 360000) | 1); break; // a repeat
        default: break;
        }
        if (text.isEmpty())
            text = test::nAih(number);
        const QByteArray origin = "27" + QByteArray::number(10000 + (i % 100) * 7);
        records.push_back({text, "0316", origin, origin, "PACIENTE " + QByteArray::number(i),
                           QByteArray::number(i % 500).rightJustified(14, '0')});
    }
    std::vector<test::F030> hospitals;
    for (int h = 0; h < 500; ++h)
        hospitals.push_back({QByteArray::number(h).rightJustified(14, '0'), "HOSPITAL " + QByteArray::number(h)});
    QDir().mkpath(dir);
    test::writeVorqFiles(dir, records, hospitals);
}

double dosImport(DataModule& dm, const QString& dir, test::Method method)
{
    writeoff::ImportSummary s;
    return seconds([&] {
        writeoff::DosFiles opened;
        if (!writeoff::openDosFiles(dir, opened).isEmpty())
            throw std::runtime_error("the DOS files are missing");
        const writeoff::DosMonth month = writeoff::readDosMonth(opened, writeoff::competenceText(3, 2016));
        const db::WriteResult result = test::importDos(dm, month, 2016, 4, s, {}, method);
        if (!result)
            throw std::runtime_error(result.error.toStdString());
        if (s.rowsRead != kRecords)
            throw std::runtime_error("the import did not read the month");
    });
}

} // namespace

void scaleGroup()
{
    Scratch large;
    Scratch small;
    const double generation = seconds([&] { generate(large.file(QStringLiteral("TALVERA.GDB")), kLargeYears); });
    generate(small.file(QStringLiteral("TALVERA.GDB")), kSmallYears);
    report(QStringLiteral("scale rows"), 1000000.0 * kLargeYears, 0);
    report(QStringLiteral("scale generation seconds"), generation, 1);
    ::sync();

    LoopbackServer server;
    double smallScreen = 0;
    {
        auto dm = serverModule(small);
        std::unique_ptr<db::DatasetModel> model(movementModel(*dm));
        smallScreen = medianFirstScreen(*dm, *model);
    }
    auto dm = serverModule(large);
    {
        ranges::TfmCmovim form(*dm);
        form.show();
        QApplication::processEvents();
        std::unique_ptr<db::DatasetModel> model(movementModel(*dm));
        const double largeScreen = medianFirstScreen(*dm, *model);
        report(QStringLiteral("scale first screen seconds"), largeScreen, 4);
        report(QStringLiteral("scale first screen at 1000000 seconds"), smallScreen, 4);
        report(QStringLiteral("scale first screen growth"), largeScreen / smallScreen, 2);
        const SearchTimes times = searchTimes(*dm, form, *model);
        report(QStringLiteral("scale search seconds"), times.form, 3);
        report(QStringLiteral("scale three count statements seconds"), times.threeCounts, 3);
        report(QStringLiteral("scale search ratio"), times.ratio(), 2);
        form.close();
    }

    double form = 0;
    double limit = 0;
    expansion(*dm, form, limit);
    report(QStringLiteral("scale expansion tcp rows/s"), kNumbers / form, 0);
    report(QStringLiteral("scale expansion tcp limit rows/s"), kNumbers / limit, 0);
    report(QStringLiteral("scale expansion tcp fraction of limit"), limit / form, 3);

    // Two months of equal make over two different years, one per path, so
    // neither finds the other's work done.
    const QString batchedFiles = large.file(QStringLiteral("dos-batched"));
    const QString singleFiles = large.file(QStringLiteral("dos-single"));
    writeMonth(batchedFiles, kLargeYears - 2);
    writeMonth(singleFiles, kLargeYears - 1);
    const double batched = dosImport(*dm, batchedFiles, test::Method::Batched);
    const double single = dosImport(*dm, singleFiles, test::Method::RowByRow);
    report(QStringLiteral("scale import rows per second"), kRecords / batched, 0);
    report(QStringLiteral("scale import row-by-row rows per second"), kRecords / single, 0);
    report(QStringLiteral("scale import tcp ratio"), single / batched, 2);
}

} // namespace talvera::bench
