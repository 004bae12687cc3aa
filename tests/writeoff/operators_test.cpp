// Several operators on one server database: two data modules on the loopback
// server, as two copies of the state edition. What one commits, the other's
// next operation sees; work that meets a colleague's at the same moment is
// undone whole and told in the operator's words; nothing waits for ever; an
// open copy does not hold the server's oldest snapshot back.
#include "core/datamodule.h"
#include "ranges/distr.h"
#include "ranges/rangerules.h"
#include "tests/support/datadir.h"
#include "widgets/guard.h"
#include "widgets/maskededit.h"
#include "widgets/numericedit.h"
#include "widgets/lookupcombo.h"
#include "widgets/scriptedmessages.h"
#include "writeoff/vorqimport.h"

#include <QPushButton>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

using namespace talvera;
using namespace talvera::ranges;
using namespace talvera::writeoff;
using talvera::test::DataDir;

namespace {

// Demo data: Arapiraca's (2700300) 2016 block 271610000001-271610002000 has
// 001-040 distributed in month 1; Maceió's (2704302) 271610010001-030 are
// distributed in month 1 and none is written off.
constexpr const char* kArapiraca = "2700300";
constexpr const char* kMaceio = "2704302";
const QString kAlreadyDistributed = QStringLiteral("Documentos já foram distribuidos, inclusão não permitida");
const QString kWrittenOff = QStringLiteral("Existem documentos já baixados nessa faixa, exclusão não permitida");

Distribution arapiraca(qint64 first, qint64 last)
{
    return {kArapiraca, 2016, 4, kArapiraca, first, 0, last, 0, QStringLiteral("U")};
}

Distribution maceio()
{
    return {kMaceio, 2016, 1, kMaceio, 271610010001, 0, 271610010030, 0, QStringLiteral("U")};
}

// Laudos of the month using the given numbers, at a provider TBHOSP knows.
std::vector<Laudo> laudos(std::initializer_list<qint64> numbers)
{
    std::vector<Laudo> out;
    for (qint64 n : numbers)
        out.push_back({static_cast<double>(n), 0, kMaceio, kMaceio, QStringLiteral("PACIENTE %1").arg(n),
                       QStringLiteral("2006197")});
    return out;
}

// Pauses work inside its transaction, once, when it reaches `phase`; the
// test learns it through `reached` and the work goes on after `hold`.
struct Pause {
    std::chrono::milliseconds hold;
    std::promise<void> reached;
    bool done = false;
    void wait()
    {
        if (done)
            return;
        done = true;
        reached.set_value();
        std::this_thread::sleep_for(hold);
    }
};

class OperatorsTest : public ::testing::Test {
protected:
    DataDir dir;
    widgets::ScriptedMessagesScope messages;
    std::unique_ptr<DataModule> a;
    std::unique_ptr<DataModule> b;

    void SetUp() override
    {
        a = operatorAt();
        b = operatorAt();
    }

    // One copy of the state edition, logged in.
    std::unique_ptr<DataModule> operatorAt() const
    {
        const InstallationSettings build = installationFor(dir);
        auto m = std::make_unique<DataModule>(Edition::State, build, dir.configFile());
        m->dbVorqwin.open();
        m->settings.user = QStringLiteral("1");
        m->dataset(QStringLiteral("quMun")).open();
        return m;
    }

    // The first value of a select, read by a connection of its own.
    qint64 count(const QString& sql, const QVariantList& params = {})
    {
        db::Database reader;
        test::asAdministrator(reader, a->dbAih);
        db::Query q(reader);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.open();
        const qint64 value = q.value(0).toLongLong();
        q.close();
        reader.close();
        return value;
    }
    qint64 movements(qint64 first, qint64 last)
    {
        return count(QStringLiteral("select count(*) from TBMOVIM where NUMERO between :a and :b"), {first, last});
    }
    qint64 writtenOff(qint64 first, qint64 last)
    {
        return count(QStringLiteral("select count(*) from TBMOVIM where USADA = 'S' and NUMERO between :a and :b"),
                     {first, last});
    }
    qint64 distributions() { return count(QStringLiteral("select count(*) from TBDISTR")); }

    // Rows of a write-off table that appear more than once under its key.
    qint64 duplicates()
    {
        return count(QStringLiteral("select (select count(*) - count(distinct NUMERO) from TBBAIXA) "
                                    "+ (select count(*) - count(distinct CGC_HSP) from TBHOSP) "
                                    "+ (select count(*) from (select MUNORIG, ANOPROC, MESPROC from TBBAIXAMES "
                                    "group by 1, 2, 3 having count(*) > 1)) from rdb$database"));
    }

    static ImportSummary importOrFail(DataModule& m, const std::vector<Laudo>& month, db::WriteResult& result,
                                      Pause* pause = nullptr)
    {
        ImportSummary summary;
        result = importWindows(m, month, 2016, 4, summary, [&](const QString& phase, qint64, qint64) {
            if (pause && phase == QStringLiteral("Municípios"))
                pause->wait();
            return true;
        });
        return summary;
    }
};

// The colleague's distribution comes after this operator's first look at the
// numbers; the import still finds it and writes the number off.
TEST_F(OperatorsTest, AnImportSeesAColleaguesDistribution)
{
    EXPECT_FALSE(anyDistributed(*a, 271610000050, 271610000050));
    ASSERT_TRUE(saveDistribution(*b, arapiraca(271610000041, 271610000060)));
    db::WriteResult result;
    const ImportSummary summary = importOrFail(*a, laudos({271610000050}), result);
    ASSERT_TRUE(result) << result.error.toStdString();
    EXPECT_EQ(summary.writtenOff, 1);
    EXPECT_EQ(summary.notDistributed, 0);
    EXPECT_EQ(writtenOff(271610000050, 271610000050), 1);
}

// Excluir through the form, after a colleague's import wrote a number of the
// range off: before the form's checks, and between its checks and its write.
TEST_F(OperatorsTest, ExcluirAfterAColleaguesWriteOffDeletesNothing)
{
    TfmDistr form(*a);
    form.show();
    auto excluir = [&] {
        messages->clear();
        messages->answer(true);
        form.btCancelaClick();
        form.cbMunorig->setProperty("key", QString::fromLatin1(kMaceio));
        form.edAno->setProperty("value", 2016);
        form.edMes->setProperty("value", 1);
        form.edInicial->setProperty("digits", QStringLiteral("271610010001"));
        form.edFinal->setProperty("digits", QStringLiteral("271610010030"));
        form.btExclui->setEnabled(true);
        form.btExclui->click();
    };
    const qint64 before = distributions();

    // The colleague's write-off is committed before the click.
    EXPECT_TRUE(anyDistributed(*a, 271610010001, 271610010030));
    db::WriteResult imported;
    importOrFail(*b, laudos({271610010007}), imported);
    ASSERT_TRUE(imported) << imported.error.toStdString();
    excluir();
    EXPECT_EQ(messages->texts(widgets::Messages::Kind::Information), QStringList({kWrittenOff}));
    EXPECT_TRUE(messages->texts(widgets::Messages::Kind::Error).isEmpty());

    // The write-off lands while the operator reads the confirmation: the
    // checks have passed, the deletion is undone whole.
    ASSERT_TRUE(db::guardedWrite(b->trAih(), [&] {
        b->quAtualiza.setStatement(QStringLiteral("update TBMOVIM set USADA = 'N'"));
        b->quAtualiza.execSql();
    }));
    messages->whileAsking = [&](const QString&) {
        db::WriteResult again;
        importOrFail(*b, laudos({271610010008}), again);
        EXPECT_TRUE(again) << again.error.toStdString();
    };
    excluir();
    messages->whileAsking = {};
    EXPECT_EQ(messages->texts(widgets::Messages::Kind::Information), QStringList({kWrittenOff}));
    EXPECT_EQ(distributions(), before);
    EXPECT_EQ(movements(271610010001, 271610010030), 30);
}

// A check passed before the write, then a colleague's commit changed its
// answer: inside the write it fails again, and the write is undone whole.
TEST_F(OperatorsTest, ChecksThatNoLongerHoldUndoTheWrite)
{
    const qint64 blocks = count(QStringLiteral("select count(*) from TBANUAL"));
    // The colleague distributed in the block after this operator's check.
    const ForecastBlock arapiracaBlock{2016, kArapiraca, 271610000001, 0, 271610002000, 0};
    const db::WriteResult deleted = deleteForecast(*a, arapiracaBlock);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(forecastDeleteRefusal(*a, arapiracaBlock, deleted),
              "Documentos já foram distribuidos, exclusão não permitida");
    // The colleague recorded an overlapping block after this operator's check.
    const ForecastBlock overlapping{2016, kMaceio, 271610001900, 0, 271610002100, 0};
    const db::WriteResult inserted = insertForecast(*a, overlapping);
    ASSERT_FALSE(inserted);
    EXPECT_EQ(forecastSaveRefusal(*a, overlapping, inserted), "Faixa de documentos já utilizada!");
    EXPECT_EQ(count(QStringLiteral("select count(*) from TBANUAL")), blocks);
    // The colleague deleted the forecast block after this operator's check.
    const ForecastBlock fresh{2016, kArapiraca, 271610050001, 0, 271610050100, 0};
    ASSERT_TRUE(insertForecast(*b, fresh));
    const Distribution d{kArapiraca, 2016, 4, kArapiraca, 271610050001, 0, 271610050010, 0, QStringLiteral("U")};
    EXPECT_TRUE(insideForecast(*a, d.reference, d.first, d.last));
    ASSERT_TRUE(deleteForecast(*b, fresh));
    const db::WriteResult saved = saveDistribution(*a, d);
    ASSERT_FALSE(saved);
    EXPECT_EQ(distributionSaveRefusal(*a, d, saved),
              "Documentos não foram efetuados a previsão anual, inclusão não permitida");
    EXPECT_EQ(movements(d.first, d.last), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from TBDISTR where INICIAL = 271610050001")), 0);
    // Both operators confirmed the deletion of one distribution: the second is told it is gone.
    ASSERT_TRUE(deleteDistribution(*b, maceio()));
    const db::WriteResult again = deleteDistribution(*a, maceio());
    ASSERT_FALSE(again);
    EXPECT_EQ(distributionDeleteRefusal(*a, maceio(), again),
              "Documentos não foram distribuidos, exclusão não permitida");
}

// Two operators save overlapping ranges at the same moment: the colleague's
// transaction is still open when this one writes. A short hold ends in the
// Part's refusal; one longer than the lock timeout in the plain message.
TEST_F(OperatorsTest, OverlappingDistributionsAtTheSameMoment)
{
    struct Case {
        const char* what;
        int holdMs;
        QString refusal;
    } cases[] = {
        {"colleague commits within the wait", 800, kAlreadyDistributed},
        {"colleague holds the rows past the wait", (db::Transaction::kLockTimeoutSeconds + 2) * 1000,
         db::concurrentChangeMessage()},
    };
    qint64 first = 271610000041;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 before = distributions();
        Pause pause{std::chrono::milliseconds(c.holdMs)};
        auto colleague = std::async(std::launch::async, [&] {
            return saveDistribution(*b, arapiraca(first, first + 19), [&](qint64, qint64) {
                pause.wait();
                return true;
            });
        });
        pause.reached.get_future().wait();
        const auto started = std::chrono::steady_clock::now();
        const Distribution mine = arapiraca(first + 10, first + 29);
        const db::WriteResult written = saveDistribution(*a, mine);
        const auto waited = std::chrono::steady_clock::now() - started;
        const QString refusal = distributionSaveRefusal(*a, mine, written);
        const db::WriteResult theirs = colleague.get();
        EXPECT_TRUE(theirs) << theirs.error.toStdString();
        ASSERT_FALSE(written);
        EXPECT_TRUE(written.concurrent());
        EXPECT_EQ(refusal, c.refusal);
        EXPECT_LT(waited, std::chrono::seconds(db::Transaction::kLockTimeoutSeconds + 3));
        EXPECT_EQ(distributions(), before + 1);
        EXPECT_EQ(movements(first, first + 29), 20);
        first += 100;
    }
}

// An import and a deletion of the same range at the same moment, either one
// first: one of them wins whole, the other changes nothing and says so.
TEST_F(OperatorsTest, AnImportWhileAColleagueDeletesTheRange)
{
    // The import holds its write-offs while the deletion comes.
    {
        Pause pause{std::chrono::milliseconds(800)};
        db::WriteResult imported;
        auto colleague = std::async(std::launch::async,
                                    [&] { importOrFail(*b, laudos({271610010005, 271610010006}), imported, &pause); });
        pause.reached.get_future().wait();
        const db::WriteResult deleted = deleteDistribution(*a, maceio());
        colleague.get();
        ASSERT_TRUE(imported) << imported.error.toStdString();
        ASSERT_FALSE(deleted);
        EXPECT_EQ(distributionDeleteRefusal(*a, maceio(), deleted), kWrittenOff);
        EXPECT_EQ(movements(271610010001, 271610010030), 30);
        EXPECT_EQ(writtenOff(271610010001, 271610010030), 2);
    }
    // An import that holds its rows past the wait: the deletion gives up in time.
    {
        Pause pause{std::chrono::milliseconds((db::Transaction::kLockTimeoutSeconds + 2) * 1000)};
        db::WriteResult imported;
        auto colleague =
            std::async(std::launch::async, [&] { importOrFail(*b, laudos({271610010010}), imported, &pause); });
        pause.reached.get_future().wait();
        const auto started = std::chrono::steady_clock::now();
        const db::WriteResult deleted = deleteDistribution(*a, maceio());
        EXPECT_LT(std::chrono::steady_clock::now() - started,
                  std::chrono::seconds(db::Transaction::kLockTimeoutSeconds + 2));
        colleague.get();
        ASSERT_TRUE(imported) << imported.error.toStdString();
        ASSERT_FALSE(deleted);
        EXPECT_TRUE(deleted.concurrent());
        EXPECT_EQ(deleted.error, db::concurrentChangeMessage());
        EXPECT_EQ(movements(271610010001, 271610010030), 30);
    }
    // The deletion holds its transaction while the import comes.
    {
        {
            db::Database admin;
            test::asAdministrator(admin, a->dbAih);
            db::Query q(admin);
            q.setStatement(QStringLiteral("update TBMOVIM set USADA = 'N'"));
            q.execSql();
            q.setStatement(QStringLiteral("delete from TBBAIXA where NUMERO between 271610010001 and 271610010030"));
            q.execSql();
            admin.close();
        }
        const qint64 writeOffsBefore = count(QStringLiteral("select count(*) from TBBAIXA"));
        a->trAih().start();
        a->quAtualiza.setStatement(QStringLiteral("delete from TBMOVIM where NUMERO between 271610010001 "
                                                  "and 271610010030"));
        a->quAtualiza.execSql();
        auto deleter = std::async(std::launch::async, [&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(800));
            a->trAih().commit();
        });
        db::WriteResult imported;
        const ImportSummary summary = importOrFail(*b, laudos({271610010005, 271610010006}), imported);
        deleter.get();
        if (imported) {
            // The engine let the import in after the deletion: nothing left to write off.
            EXPECT_EQ(summary.notDistributed, 2);
        } else {
            EXPECT_TRUE(imported.concurrent()) << imported.error.toStdString();
            EXPECT_EQ(imported.error, db::concurrentChangeMessage());
        }
        EXPECT_EQ(movements(271610010001, 271610010030), 0);
        EXPECT_EQ(count(QStringLiteral("select count(*) from TBBAIXA")), writeOffsBefore);
    }
}

// Two imports of one month at once: every number written off once, no key
// twice in the write-off tables; the later one is told and can be repeated.
TEST_F(OperatorsTest, TwoImportsOfOneMonthAtOnce)
{
    const std::vector<Laudo> month = laudos({271610010001, 271610010002, 271610010003, 271610000020});
    const qint64 writeOffsBefore = count(QStringLiteral("select count(*) from TBBAIXA"));
    Pause pause{std::chrono::milliseconds(800)};
    db::WriteResult first;
    auto colleague = std::async(std::launch::async, [&] { return importOrFail(*b, month, first, &pause); });
    pause.reached.get_future().wait();
    db::WriteResult second;
    importOrFail(*a, month, second);
    const ImportSummary firstSummary = colleague.get();
    ASSERT_TRUE(first) << first.error.toStdString();
    EXPECT_EQ(firstSummary.writtenOff, 4);
    ASSERT_FALSE(second);
    EXPECT_TRUE(second.concurrent());
    EXPECT_EQ(second.error, db::concurrentChangeMessage());
    EXPECT_EQ(count(QStringLiteral("select count(*) from TBBAIXA")), writeOffsBefore + 4);
    EXPECT_EQ(duplicates(), 0);

    const ImportSummary repeated = importOrFail(*a, month, second);
    ASSERT_TRUE(second) << second.error.toStdString();
    EXPECT_EQ(repeated.writtenOff, 0);
    EXPECT_EQ(repeated.alreadyWrittenOff, 4);
    EXPECT_EQ(duplicates(), 0);
}

// A copy with an open, half-fetched list and operations behind it: while it
// sits idle, the server's oldest snapshot and oldest active transaction pass
// it by, and the list still gives all its rows.
TEST_F(OperatorsTest, AnOpenCopyDoesNotHoldTheOldestSnapshot)
{
    db::Dataset& list = a->dataset(QStringLiteral("quMun"));
    const qint64 municipalities = count(QStringLiteral("select count(*) from MUN"));
    ASSERT_GT(municipalities, 2);
    list.close();
    list.open();
    ASSERT_EQ(list.fetchedRows(), 1);
    // Operations of this copy, as the forms run them.
    EXPECT_TRUE(widgets::guarded([&] { anyDistributed(*a, 271610000001, 271610000040); }));
    EXPECT_TRUE(widgets::guarded([&] { ASSERT_TRUE(saveDistribution(*a, arapiraca(271610000041, 271610000050))); }));

    auto monitor = [&](const char* column) {
        return count(QStringLiteral("select %1 from MON$DATABASE").arg(QString::fromLatin1(column)));
    };
    const qint64 idleFrom = monitor("MON$NEXT_TRANSACTION");
    // The colleague works on; this copy sits idle.
    for (int i = 0; i < 3; ++i) {
        widgets::guarded(
            [&] { ASSERT_TRUE(saveDistribution(*b, arapiraca(271610000100 + 10 * i, 271610000105 + 10 * i))); });
    }
    EXPECT_GT(monitor("MON$OLDEST_SNAPSHOT"), idleFrom);
    EXPECT_GT(monitor("MON$OLDEST_ACTIVE"), idleFrom);
    EXPECT_LT(monitor("MON$NEXT_TRANSACTION") - monitor("MON$OLDEST_SNAPSHOT"), 20);

    list.fetchAll();
    EXPECT_EQ(list.fetchedRows(), municipalities);
}

} // namespace
