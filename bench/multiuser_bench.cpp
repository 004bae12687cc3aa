// Several operators on one server database of 1,000,000 movement rows: each
// operator is a process of its own with its own data module, looping for a
// fixed time over distributing a range, consulting with counts, importing a
// month of 10,000 laudos, printing the used-number report to PDF and deleting
// a range, through the code the forms run. One operator alone first, then K
// at once, in the same run; the database is checked against what every
// operation reported at the end.
//
//   talvera-bench multiuser                 the measurement (on demand)
//   talvera-bench multiuser-operator ...    one operator (started by it)
#include "bench/benchutil.h"
#include "core/datamodule.h"
#include "core/numbers.h"
#include "ranges/rangerules.h"
#include "reports/engine/document.h"
#include "reports/paramerules.h"
#include "reports/relato.h"
#include "writeoff/vorqimport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>

namespace talvera::bench {

namespace {

constexpr int kOperators = 4;
constexpr qint64 kMovements = 1000000;
constexpr qint64 kImportFirst = 271610000000; // the movement rows the imports write off
constexpr int kImportRows = 10000;
constexpr int kImportMonths = 40;             // blocks of kImportRows numbers
// Write-offs of an earlier year that the reports print: the same amount of
// work alone and with colleagues, whatever the imports add meanwhile.
constexpr qint64 kReportFirst = kImportFirst + static_cast<qint64>(kImportMonths) * kImportRows;
constexpr int kReportRows = 10000;
constexpr qint64 kForecastFirst = 271620000001; // the forecast block the distributions draw from
constexpr qint64 kForecastLast = 271620999999;
constexpr int kRangeSize = 500;
// Long enough for a p95 that one disturbed operation does not decide.
constexpr int kAloneSeconds = 40;
constexpr int kTogetherSeconds = 60;
const char* const kMunicipalities[] = {"2700300", "2704302", "2701407", "2706307"};
const QString kReference = QStringLiteral("2700300");

enum OpType { kDistribute, kConsult, kImport, kReport, kDelete, kOpTypes };
const char* const kOpNames[] = {"distribute", "consult", "import", "report", "delete"};

// The movement rows, the forecast block of the distributions and a provider,
// generated inside the engine.
void fillMain(const QString& path)
{
    db::Database database;
    database.setDatabaseName(path);
    db::Query q(database);
    addFourMunicipalities(q);
    addMovementRows(database, kMovements, kImportFirst);
    execute(database, QStringLiteral(
        "execute block as\n"
        "declare i bigint = 0;\n"
        "declare n bigint;\n"
        "begin\n"
        "  while (i < %1) do begin\n"
        "    n = %2 + i;\n"
        "    update TBMOVIM set USADA = 'S' where NUMERO = :n;\n"
        "    insert into TBBAIXA (NUMERO, DV, ANOPROC, MESPROC, MUNORIG, MUNATEN, NOMEPAC, CGC_HSP) values (\n"
        "      :n, iif(mod(:n, 11) = 10, 0, mod(:n, 11)), 2015, 1 + mod(:i / 4, 12),\n"
        "      decode(mod(:i, 4), 0, '2700300', 1, '2704302', 2, '2701407', '2706307'), '2700300',\n"
        "      'PACIENTE ' || :i, '12345678000199');\n"
        "    i = i + 1;\n"
        "  end\n"
        "end")
                      .arg(kReportRows)
                      .arg(kReportFirst));
    execute(database, QStringLiteral("insert into TBANUAL (ANO, MUNORIG, INICIAL, DVINIC, FINAL, DVFINA) values "
                                 "(2016, '2700300', %1, %2, %3, %4)")
                      .arg(kForecastFirst)
                      .arg(numbers::checkDigit(kForecastFirst))
                      .arg(kForecastLast)
                      .arg(numbers::checkDigit(kForecastLast)));
    execute(database, QStringLiteral("insert into PRESTADOR (UNIDADE_ID, CNES, NOME_FANTA, CNPJ) values "
                                 "(1, '2005417', 'HOSPITAL REGIONAL', '12345678000199')"));
    database.transaction().commit();
    database.close();
}

// Texts of the engine's own, in English, that a message must not carry.
bool carriesEngineText(const QString& message)
{
    static const QRegularExpression english(
        QStringLiteral("violation|conflict|deadlock|lock time|concurrent|SQLSTATE|statement failed|attempt to|"
                       "exception|error|transaction"),
        QRegularExpression::CaseInsensitiveOption);
    return english.match(message).hasMatch();
}

// ----------------------------------------------------------- one operator

struct Operator {
    DataModule& dm;
    reports::TfmRelato& relato;
    int id;
    qint64 contestedBase; // the ranges every operator of the phase tries
    QString pdf;
    std::vector<std::pair<qint64, qint64>> live; // own distributions not yet deleted
    int iteration = 0;

    // Prints one operation: type, milliseconds, whether it did its work, and
    // whether the message it showed carried the engine's text.
    static void op(OpType type, double ms, bool ok, const QString& shown)
    {
        std::printf("op %s %.3f %d %d\n", kOpNames[type], ms, ok ? 1 : 0,
                    carriesEngineText(shown) ? 1 : 0);
    }

    ranges::Distribution distribution(qint64 first) const
    {
        return {kReference, 2016, 4, kReference, first, numbers::checkDigit(first), first + kRangeSize - 1,
                numbers::checkDigit(first + kRangeSize - 1), QStringLiteral("U")};
    }

    // What the form's Gravar does after its field checks.
    bool distribute(qint64 first, QString& shown)
    {
        const ranges::Distribution d = distribution(first);
        if (ranges::anyDistributed(dm, d.first, d.last)) {
            shown = QStringLiteral("Documentos já foram distribuidos, inclusão não permitida");
            return false;
        }
        if (!ranges::insideForecast(dm, d.reference, d.first, d.last)) {
            shown = QStringLiteral("Documentos não foram efetuados a previsão anual, inclusão não permitida");
            return false;
        }
        const db::WriteResult written = ranges::saveDistribution(dm, d);
        if (!written) {
            shown = written.concurrent() ? ranges::distributionSaveRefusal(dm, d, written)
                                         : QStringLiteral("Não foi possível gravar a distribuição:\n") + written.error;
            return false;
        }
        std::printf("claim distributed %lld\n", static_cast<long long>(first));
        return true;
    }

    // What the form's Excluir does, confirmed.
    bool remove(qint64 first, QString& shown)
    {
        const ranges::Distribution d = distribution(first);
        if (!ranges::anyDistributed(dm, d.first, d.last) || !ranges::distributionExists(dm, d)) {
            shown = QStringLiteral("Documentos não foram distribuidos, exclusão não permitida");
            return false;
        }
        if (ranges::anyWrittenOff(dm, d.first, d.last)) {
            shown = QStringLiteral("Existem documentos já baixados nessa faixa, exclusão não permitida");
            return false;
        }
        const db::WriteResult deleted = ranges::deleteDistribution(dm, d);
        if (!deleted) {
            shown = deleted.concurrent() ? ranges::distributionDeleteRefusal(dm, d, deleted)
                                         : QStringLiteral("Não foi possível excluir a distribuição:\n") + deleted.error;
            return false;
        }
        std::printf("claim deleted %lld\n", static_cast<long long>(first));
        return true;
    }

    bool consult(QString&)
    {
        ranges::MovementFilter filter;
        filter.municipality = QString::fromLatin1(kMunicipalities[iteration % 4]);
        filter.year = 2016;
        filter.month = 1 + iteration % 12;
        openStatement(dm.dataset(QStringLiteral("quMovim")), ranges::movementConsultation(filter).listing);
        return ranges::movementCounts(dm, filter).total >= 0;
    }

    bool import(QString& shown)
    {
        const int month = (iteration + id) % kImportMonths;
        const qint64 base = kImportFirst + static_cast<qint64>(month) * kImportRows;
        std::vector<writeoff::Laudo> laudos;
        laudos.reserve(kImportRows);
        for (int i = 0; i < kImportRows; ++i) {
            const qint64 n = base + i;
            laudos.push_back({static_cast<double>(n), static_cast<double>(numbers::checkDigit(n)),
                              QString::fromLatin1(kMunicipalities[i % 4]), kReference,
                              QStringLiteral("PACIENTE %1").arg(i), QStringLiteral("2005417")});
        }
        writeoff::ImportSummary summary;
        const db::WriteResult result = writeoff::importWindows(dm, laudos, 2016, 1 + month % 12, summary);
        if (!result) {
            shown = QStringLiteral("Não foi possível importar os dados do VORQ; nada foi gravado:\n") + result.error;
            return false;
        }
        std::printf("claim imported %d %lld\n", month, static_cast<long long>(summary.writtenOff));
        return true;
    }

    bool report(QString&)
    {
        reports::ReportFilter filter;
        filter.municipality = QString::fromLatin1(kMunicipalities[iteration % 4]);
        filter.year = 2015;
        filter.month = 1 + (iteration + id) % 12;
        const auto statement = reports::reportStatement(QStringLiteral("8"), filter);
        openStatement(dm.dataset(statement->dataset), {statement->sql, statement->params});
        const reports::Document doc = reports::reportOf(relato, QStringLiteral("8"))->layout();
        return doc.writePdf(pdf);
    }

    void timed(OpType type, const std::function<bool(QString&)>& work)
    {
        QElapsedTimer clock;
        clock.start();
        QString shown;
        bool ok = false;
        try {
            ok = work(shown);
        } catch (const std::exception& e) {
            shown = QString::fromUtf8(e.what());
        }
        // The end of the operator's action, as the forms' handlers end it.
        try {
            db::endOperation();
        } catch (const std::exception& e) {
            shown += QString::fromUtf8(e.what());
        }
        // Microseconds: a deletion takes a few milliseconds alone, and whole
        // milliseconds would round its percentiles by up to a tenth.
        op(type, static_cast<double>(clock.nsecsElapsed()) / 1e6, ok, shown);
        std::fflush(stdout);
    }

    void cycle()
    {
        // Own ranges, and every third time one that every operator of the phase tries at once.
        const qint64 own = kForecastFirst + static_cast<qint64>(id) * 100000 + static_cast<qint64>(iteration) * 1000;
        const qint64 contested = contestedBase + static_cast<qint64>(iteration / 3) * 1000;
        const qint64 first = iteration % 3 == 0 ? contested : own;
        timed(kDistribute, [&](QString& shown) {
            const bool ok = distribute(first, shown);
            if (ok && first == own)
                live.push_back({own, own + kRangeSize - 1});
            return ok;
        });
        timed(kConsult, [&](QString& shown) { return consult(shown); });
        timed(kImport, [&](QString& shown) { return import(shown); });
        timed(kReport, [&](QString& shown) { return report(shown); });
        // Alternately the oldest own range and the last contested one, which
        // the other operators may be deleting too.
        if (iteration % 2 == 0 && !live.empty()) {
            const qint64 oldest = live.front().first;
            live.erase(live.begin());
            timed(kDelete, [&](QString& shown) { return remove(oldest, shown); });
        } else if (iteration >= 3) {
            const qint64 last = contestedBase + static_cast<qint64>((iteration - 1) / 3) * 1000;
            timed(kDelete, [&](QString& shown) { return remove(last, shown); });
        }
        std::fflush(stdout);
        ++iteration;
    }
};

// --------------------------------------------------------------- the runs

struct Phase {
    std::map<int, std::vector<double>> times; // per operation type, milliseconds
    qint64 operations = 0;
    qint64 engineTexts = 0;
    // Per range: successful distributions minus deletions.
    QHash<qint64, int> ranges;
    // Per import month: written-off numbers the successful imports reported.
    std::map<int, qint64> writtenOff;
    std::set<int> importedMonths;
};

void parse(const QByteArray& output, Phase& phase)
{
    for (const QByteArray& raw : output.split('\n')) {
        const QList<QByteArray> f = raw.trimmed().split(' ');
        if (f.size() == 5 && f[0] == "op") {
            const auto type = std::find(std::begin(kOpNames), std::end(kOpNames), f[1].toStdString());
            phase.times[static_cast<int>(type - std::begin(kOpNames))].push_back(f[2].toDouble());
            ++phase.operations;
            phase.engineTexts += f[4].toInt();
        } else if (f.size() == 3 && f[0] == "claim" && f[1] == "distributed") {
            ++phase.ranges[f[2].toLongLong()];
        } else if (f.size() == 3 && f[0] == "claim" && f[1] == "deleted") {
            --phase.ranges[f[2].toLongLong()];
        } else if (f.size() == 4 && f[0] == "claim" && f[1] == "imported") {
            phase.writtenOff[f[2].toInt()] += f[3].toLongLong();
            phase.importedMonths.insert(f[2].toInt());
        }
    }
}

double percentile(std::vector<double> v, double fraction)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t at = static_cast<size_t>(std::ceil(fraction * static_cast<double>(v.size()))) - 1;
    return v[std::min(at, v.size() - 1)];
}

double p95(const std::vector<double>& v) { return percentile(v, 0.95); }

// Runs `count` operators for `seconds`; `whileConnected` runs once all have
// finished their loops and before they disconnect.
void runOperators(const QString& prefix, int firstId, int count, int seconds, qint64 contestedBase, Phase& phase,
                  const std::function<void()>& whileConnected = {})
{
    std::vector<std::unique_ptr<QProcess>> children;
    for (int i = 0; i < count; ++i) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("multiuser-operator"), prefix, QString::number(firstId + i),
                  QString::number(seconds), QString::number(contestedBase)});
        if (!p->waitForStarted())
            throw std::runtime_error("an operator process did not start");
        children.push_back(std::move(p));
    }
    std::vector<QByteArray> output(children.size());
    auto allDone = [&] {
        for (const QByteArray& o : output) {
            if (!o.contains("\ndone\n"))
                return false;
        }
        return true;
    };
    QElapsedTimer limit;
    limit.start();
    while (!allDone()) {
        for (size_t i = 0; i < children.size(); ++i) {
            children[i]->waitForReadyRead(50);
            output[i] += children[i]->readAllStandardOutput();
            if (children[i]->state() == QProcess::NotRunning && !output[i].contains("\ndone\n"))
                throw std::runtime_error("an operator process ended early");
        }
        if (limit.elapsed() > (seconds + 240) * 1000)
            throw std::runtime_error("the operators did not finish");
    }
    if (whileConnected)
        whileConnected();
    for (size_t i = 0; i < children.size(); ++i) {
        children[i]->write("quit\n");
        children[i]->closeWriteChannel();
        children[i]->waitForFinished(60000);
        output[i] += children[i]->readAllStandardOutput();
        parse(output[i], phase);
    }
}

qint64 value(db::Database& database, const QString& sql, const QVariantList& params = {})
{
    db::Query q(database);
    q.setSql(sql);
    for (int i = 0; i < params.size(); ++i)
        q.setParam(i, params[i]);
    q.open();
    const qint64 v = q.value(0).toLongLong();
    q.close();
    return v;
}

// What every operation reported against what the database holds: a range
// distributed and not deleted is there whole, one deleted is gone whole; each
// imported month is written off whole, and the write-offs the imports
// reported add up to the rows TBBAIXA holds (more would be doubled claims).
qint64 silentFailures(db::Database& database, const Phase& all)
{
    qint64 failures = 0;
    for (auto it = all.ranges.constBegin(); it != all.ranges.constEnd(); ++it) {
        const qint64 first = it.key();
        const int claimed = it.value();
        const qint64 rows = value(database,
                                  QStringLiteral("select count(*) from TBMOVIM where NUMERO between :a and :b"),
                                  {first, first + kRangeSize - 1});
        const qint64 heads = value(database, QStringLiteral("select count(*) from TBDISTR where INICIAL = :a"), {first});
        if (claimed < 0 || claimed > 1 || heads != claimed || rows != claimed * kRangeSize)
            ++failures;
    }
    qint64 reported = 0;
    for (const auto& [month, count] : all.writtenOff)
        reported += count;
    for (int month : all.importedMonths) {
        const qint64 base = kImportFirst + static_cast<qint64>(month) * kImportRows;
        const qint64 recorded = value(database,
                                      QStringLiteral("select count(*) from TBBAIXA b join TBMOVIM m on m.NUMERO = "
                                                     "b.NUMERO where m.USADA = 'S' and b.NUMERO between :a and :b"),
                                      {base, base + kImportRows - 1});
        if (recorded != kImportRows)
            ++failures;
    }
    failures +=
        std::llabs(value(database, QStringLiteral("select count(*) from TBBAIXA")) - kReportRows - reported);
    return failures;
}

} // namespace

// One operator: connects, loops for the given seconds, says "done", and stays
// connected until told to quit.
int multiuserOperator(const QStringList& args)
{
    if (args.size() != 4)
        return 2;
    const QString prefix = args[0];
    const InstallationSettings build = loopbackInstallation(prefix, prefix + QStringLiteral("TALVERA.GDB"));
    DataModule dm(Edition::State, build, prefix + QStringLiteral("CONFIGBD.TXT"));
    dm.dbAih.open();
    dm.dataset(QStringLiteral("quMun")).open();
    dm.settings.user = QStringLiteral("1");
    reports::TfmRelato relato(dm);
    Operator op{dm, relato, args[1].toInt(), args[3].toLongLong(),
                prefix + QStringLiteral("usadas-%1.pdf").arg(args[1])};
    db::endOperation();
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < args[2].toLongLong() * 1000)
        op.cycle();
    std::printf("done\n");
    std::fflush(stdout);
    std::string line;
    std::getline(std::cin, line);
    return 0;
}

void multiuserGroup()
{
    Scratch scratch;
    const double generation = seconds([&] { fillMain(scratch.file(QStringLiteral("TALVERA.GDB"))); });
    report(QStringLiteral("multiuser movement rows"), static_cast<double>(kMovements), 0);
    report(QStringLiteral("multiuser generation seconds"), generation, 1);
    LoopbackServer server;
    const QString prefix = scratch.prefix();

    Phase alone;
    runOperators(prefix, 0, 1, kAloneSeconds, kForecastFirst + 950000, alone);
    Phase together;
    qint64 lag = -1;
    runOperators(prefix, 1, kOperators, kTogetherSeconds, kForecastFirst + 900000, together, [&] {
        db::Database monitor;
        monitor.setDatabaseName(QStringLiteral("127.0.0.1:") + scratch.file(QStringLiteral("TALVERA.GDB")));
        monitor.setParam(QStringLiteral("password"), loopbackPassword());
        lag = value(monitor, QStringLiteral("select MON$NEXT_TRANSACTION - MON$OLDEST_SNAPSHOT from MON$DATABASE"));
        monitor.close();
    });

    double ratio = 0;
    QString worst;
    for (int type = 0; type < kOpTypes; ++type) {
        const double base = p95(alone.times[type]);
        const double loaded = p95(together.times[type]);
        if (base > 0 && loaded / base > ratio) {
            ratio = loaded / base;
            worst = QString::fromLatin1(kOpNames[type]);
        }
        report(QStringLiteral("multiuser %1 p95 ms alone / with %2").arg(QString::fromLatin1(kOpNames[type])).arg(kOperators),
               QStringLiteral("%1 / %2").arg(base, 0, 'f', 1).arg(loaded, 0, 'f', 1));
        // The median shows how much of the ratio is the shared machine and how much the slow tail.
        report(QStringLiteral("multiuser %1 median ms alone / with %2").arg(QString::fromLatin1(kOpNames[type])).arg(kOperators),
               QStringLiteral("%1 / %2")
                   .arg(percentile(alone.times[type], 0.5), 0, 'f', 1)
                   .arg(percentile(together.times[type], 0.5), 0, 'f', 1));
        // How many times each was measured: a 95th percentile of few samples is one slow outlier.
        report(QStringLiteral("multiuser %1 samples alone / with %2").arg(QString::fromLatin1(kOpNames[type])).arg(kOperators),
               QStringLiteral("%1 / %2").arg(alone.times[type].size()).arg(together.times[type].size()));
    }

    Phase all = together;
    for (auto it = alone.ranges.constBegin(); it != alone.ranges.constEnd(); ++it)
        all.ranges[it.key()] += it.value();
    for (const auto& [month, count] : alone.writtenOff)
        all.writtenOff[month] += count;
    all.importedMonths.insert(alone.importedMonths.begin(), alone.importedMonths.end());
    db::Database checker;
    checker.setDatabaseName(QStringLiteral("127.0.0.1:") + scratch.file(QStringLiteral("TALVERA.GDB")));
    checker.setParam(QStringLiteral("password"), loopbackPassword());
    const qint64 silent = silentFailures(checker, all);
    checker.close();

    report(QStringLiteral("multiuser operations"), static_cast<double>(together.operations), 0);
    report(QStringLiteral("multiuser p95 ratio"), ratio, 2);
    report(QStringLiteral("multiuser worst operation"), worst);
    report(QStringLiteral("multiuser silent failures"), static_cast<double>(silent), 0);
    report(QStringLiteral("multiuser engine texts shown"), static_cast<double>(together.engineTexts + alone.engineTexts),
           0);
    report(QStringLiteral("multiuser oldest snapshot lag"), static_cast<double>(lag), 0);
}

} // namespace talvera::bench
