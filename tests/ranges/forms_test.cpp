// The three range forms driven through their controls, against the demo data:
// embedded files, and the main database on the loopback server as the state
// edition uses it.
#include "core/datamodule.h"
#include "core/numbers.h"
#include "ranges/cmovim.h"
#include "ranges/distr.h"
#include "ranges/receb.h"
#include "tests/support/datadir.h"
#include "tests/support/qtprint.h"
#include "tests/support/workinput.h"
#include "widgets/datagrid.h"
#include "widgets/digitsedit.h"
#include "widgets/lookupcombo.h"
#include "widgets/maskededit.h"
#include "widgets/numericedit.h"
#include "widgets/radiogroup.h"
#include "widgets/scriptedmessages.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace talvera;
using namespace talvera::ranges;
using talvera::test::DataDir;
using Kind = widgets::Messages::Kind;

namespace {

// Demo data: Arapiraca (2700300) has 2016 blocks 271610000001-271610002000
// (category 1) and 271650000001-271650001000 (category 5); Maceió (2704302) has
// 271610010001-271610012000. Distributed: 271610000001-040, 271650000001-045
// and 271610010001-030; 271610000001-003 and 271650000001-002 written off.
constexpr const char* kArapiraca = "2700300";
// Maceió: holds the 271610010001-012000 block and the 271610010001-030 distribution.
constexpr const char* kMaceio = "2704302";
// Has no block or distribution in the demo data, so it tests refusals across municipalities and
// acts as a neutral origin.
constexpr const char* kCampoAlegre = "2701407";

// gtest builds a new fixture for each test, so each test starts from the demo counts given above
// (three forecast blocks, three distributions). The parameter picks the edition passed to
// DataModule.
class RangesTest : public ::testing::TestWithParam<Edition> {
protected:
    DataDir dir;
    widgets::ScriptedMessagesScope messages;
    std::unique_ptr<DataModule> dm;

    void SetUp() override
    {
        const InstallationSettings build = installationFor(dir);
        dm = std::make_unique<DataModule>(GetParam(), build, dir.configFile());
        dm->dbVorqwin.open();
        dm->settings.user = "1";
        dm->dataset("quMun").open();
    }

    // Only information texts, in the order shown. The list grows until messages->clear().
    QStringList shown() const { return messages->texts(Kind::Information); }
    QStringList errors() const { return messages->texts(Kind::Error); }

    // Binds params by position in the order given, whatever their names in the SQL, and returns
    // the first column of the first row. Besides counts, it also reads single values such as
    // DVINIC.
    qint64 count(const QString& sql, const QVariantList& params = {})
    {
        db::Query q(dm->dbAih);
        q.setSql(sql);
        for (int i = 0; i < params.size(); ++i)
            q.setParam(i, params[i]);
        q.open();
        return q.value(0).toLongLong();
    }

    // Pads each number to the edits' 12 digits, for example 42 becomes "000000000042". Each check
    // digit comes from the same number, so the DV fields always match what was typed.
    static void typeRange(RangeForm& form, qint64 first, qint64 last)
    {
        form.edInicial->setProperty("digits", QString::number(first).rightJustified(12, '0'));
        form.edDvinic->setProperty("value", numbers::checkDigit(first));
        form.edFinal->setProperty("digits", QString::number(last).rightJustified(12, '0'));
        form.edDvfina->setProperty("value", numbers::checkDigit(last));
    }
};

// ---------------------------------------------------------------- forecast

class ForecastTest : public RangesTest {
protected:
    std::unique_ptr<TfmReceb> form;
    void SetUp() override
    {
        RangesTest::SetUp();
        // Built after the base SetUp, because the form needs the open connection and quMun.
        form = std::make_unique<TfmReceb>(*dm);
        form->show();
    }
    // Clears first so the returned list holds only this save's messages. category is 1-based and
    // maps to itemIndex category - 1.
    QStringList save(int year, const char* municipality, qint64 first, qint64 last, int category)
    {
        messages->clear();
        form->btInclui->click();
        form->edAno->setProperty("value", year);
        form->cbMun->setProperty("key", QString::fromLatin1(municipality));
        typeRange(*form, first, last);
        form->rgCateg->setProperty("itemIndex", category - 1);
        form->btConfirma->click();
        return shown();
    }
    qint64 blocks() { return count("select count(*) from TBANUAL"); }
};

TEST_P(ForecastTest, OverlapIsTestedAgainstEveryBlockWithInclusiveBounds)
{
    const qint64 before = blocks();
    struct Case {
        const char* what;
        int year;
        const char* municipality;
        qint64 first;
        qint64 last;
        bool accepted;
    };
    // The first four cases overlap an existing block only at a shared bound, inside it or around
    // it, and two of them use a municipality that has no block. This shows the test checks every
    // block, not only the chosen municipality's. The last case starts right after Arapiraca's
    // final 271610002000.
    const Case cases[] = {
        {"starts at an existing final", 2016, kArapiraca, 271610002000, 271610002100, false},
        {"ends at an existing initial", 2016, kMaceio, 271610009000, 271610010001, false},
        {"inside", 2016, kCampoAlegre, 271610000500, 271610000600, false},
        {"enclosing", 2016, kCampoAlegre, 271610009000, 271610013000, false},
        {"starts one past the final", 2016, kArapiraca, 271610002001, 271610002001, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QStringList messagesShown = save(c.year, c.municipality, c.first, c.last, 1);
        if (c.accepted)
            EXPECT_TRUE(messagesShown.isEmpty()) << messagesShown.join('|').toStdString();
        else
            EXPECT_EQ(messagesShown, QStringList({"Faixa de documentos já utilizada!"}));
    }
    // Only the last case may add a row.
    EXPECT_EQ(blocks(), before + 1);
    // Saved as typed, in the main database, and listed after the reset.
    EXPECT_EQ(count("select DVINIC from TBANUAL where INICIAL = 271610002001"), numbers::checkDigit(271610002001));
    // After a save the confirm button is hidden, so the form is back in its listing state.
    EXPECT_TRUE(form->btConfirma->isHidden());
    auto* model = form->grNome->model();
    // The grid fetches lazily, so every row is fetched before it is counted.
    while (model->canFetchMore({}))
        model->fetchMore({});
    EXPECT_EQ(model->rowCount(), before + 1);
}

TEST_P(ForecastTest, RefusalsKeepTheEntry)
{
    // Each refusal leaves the entry typed, so the next call only changes the field under test.
    EXPECT_EQ(save(2016, kArapiraca, 271610003000, 271610003010, 2), QStringList({"Utilize apenas as categorias 1, 4 ou 5"}));
    EXPECT_EQ(save(2016, "", 271610003000, 271610003010, 1), QStringList({"Selecione o município"}));
    // The same numbers saved under 2016 would pass these checks. Under 2015 they are refused.
    EXPECT_EQ(save(2015, kArapiraca, 271610003000, 271610003010, 1), QStringList({"Valor Inicial inválido"}));
    EXPECT_EQ(form->edInicial->property("digits").toString(), "271610003000");
    EXPECT_FALSE(form->btConfirma->isHidden());
    form->edInicial->setProperty("digits", "");
    form->btConfirma->click();
    // messages is not cleared here, so last() is the message from this click.
    EXPECT_EQ(shown().last(), "Número inicial não preenchido");
    // The three demo blocks are untouched.
    EXPECT_EQ(blocks(), 3);
}

TEST_P(ForecastTest, AnEmptiedYearReadsAsItsLowestYear)
{
    // Numbers whose year digits are 00 pass for a year of 0: the emptied year must not be 0.
    form->btInclui->click();
    form->cbMun->setProperty("key", QString::fromLatin1(kArapiraca));
    // Deleting the whole year text makes the edit fall back to 2006 rather than 0.
    form->edAno->selectAll();
    QTest::keyClick(form->edAno, Qt::Key_Delete);
    EXPECT_EQ(form->edAno->property("value").toInt(), 2006);
    typeRange(*form, 270010000001, 270010000010);
    form->rgCateg->setProperty("itemIndex", 0);
    messages->clear();
    form->btConfirma->click();
    EXPECT_EQ(shown(), QStringList({"Valor Inicial inválido"}));
    // The refusal must not have written anything below the fallback year.
    EXPECT_EQ(count("select count(*) from TBANUAL where ANO < 2006"), 0);
}

TEST_P(ForecastTest, DeletionOnlyWhileNothingIsDistributed)
{
    // A fourth block with nothing distributed, so it can be deleted.
    ASSERT_TRUE(save(2016, kCampoAlegre, 271610020001, 271610020100, 1).isEmpty());
    // Rows are ordered by year, municipality, initial: find each block by double-click.
    auto pick = [&](qint64 first) {
        auto* model = form->grNome->model();
        while (model->canFetchMore({}))
            model->fetchMore({});
        for (int row = 0; row < model->rowCount(); ++row) {
            // Column 2 holds the initial number as numbers::displayText formats it with its check
            // digit. The block is then loaded by the same handler a double-click runs.
            if (model->index(row, 2).data().toString() == numbers::displayText(first, numbers::checkDigit(first))) {
                form->grNome->setProperty("currentRow", row);
                form->grNomeDblClick();
                return true;
            }
        }
        return false;
    };
    // Loading a block switches the form to edit mode: Inclui is disabled, Exclui enabled, and the
    // municipality and category (index 0 for category 1) are filled.
    ASSERT_TRUE(pick(271610000001));
    EXPECT_FALSE(form->btInclui->isEnabled());
    EXPECT_TRUE(form->btExclui->isEnabled());
    EXPECT_EQ(form->cbMun->property("key").toString(), kArapiraca);
    EXPECT_EQ(form->rgCateg->property("itemIndex").toInt(), 0);
    messages->clear();
    form->btExclui->click();
    // Arapiraca's block contains the distributed 271610000001-040, so it stays.
    EXPECT_EQ(shown(), QStringList({"Documentos já foram distribuidos, exclusão não permitida"}));
    EXPECT_EQ(blocks(), 4);

    ASSERT_TRUE(pick(271610020001));
    messages->clear();
    form->btExclui->click();
    // No message at all: the undistributed block is deleted without a question.
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(blocks(), 3);
    EXPECT_FALSE(form->btExclui->isEnabled());
}

// ------------------------------------------------------------ distribution

class DistributionTest : public RangesTest {
protected:
    std::unique_ptr<TfmDistr> form;
    void SetUp() override
    {
        RangesTest::SetUp();
        form = std::make_unique<TfmDistr>(*dm);
        form->show();
    }
    // category 0 gives itemIndex -1 and type -1, so nothing is selected in that group. The year is
    // always 2016.
    void enter(const char* origin, const char* reference, int month, qint64 first, qint64 last, int category,
               int type)
    {
        messages->clear();
        form->btInclui->click();
        form->cbMunorig->setProperty("key", QString::fromLatin1(origin));
        form->cbMun->setProperty("key", QString::fromLatin1(reference));
        form->edAno->setProperty("value", 2016);
        form->edMes->setProperty("value", month);
        typeRange(*form, first, last);
        form->rgcategoria->setProperty("itemIndex", category - 1);
        form->rgtipo->setProperty("itemIndex", type);
    }
    qint64 movements(qint64 first, qint64 last)
    {
        // Counts the movement rows whose number lies within [first, last].
        return count("select count(*) from TBMOVIM where NUMERO between :a and :b", {first, last});
    }
    qint64 distributions() { return count("select count(*) from TBDISTR"); }
};

TEST_P(DistributionTest, SaveChecksInOrder)
{
    struct Case {
        const char* what;
        int month;
        qint64 first;
        qint64 last;
        int category;
        int type;
        const char* message;
    };
    // Each case fails only at its named check and meets every check above it. The message then
    // shows which check runs first. "touches" shares 271610000040 with the distributed range.
    // "outside" lies beyond the block that ends at 271610002000.
    const Case cases[] = {
        {"no category", 4, 271610000100, 271610000110, 0, 0, "Selecione a categoria"},
        {"no type", 4, 271610000100, 271610000110, 1, -1, "Selecione o tipo"},
        {"refused category", 4, 271610000100, 271610000110, 3, 0, "Utilize apenas as categorias 1, 4 ou 5"},
        {"month 0", 0, 271610000100, 271610000110, 1, 0, "Mês inválido"},
        {"numbers", 4, 271610000110, 271610000100, 1, 0, "O valor Final tem que ser maior que o inicial"},
        {"touches a distributed number", 4, 271610000040, 271610000050, 1, 0,
         "Documentos já foram distribuidos, inclusão não permitida"},
        {"outside the forecast", 4, 271610003000, 271610003010, 1, 0,
         "Documentos não foram efetuados a previsão anual, inclusão não permitida"},
    };
    const qint64 before = distributions();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        enter(kArapiraca, kArapiraca, c.month, c.first, c.last, c.category, c.type);
        form->btConfirma->click();
        EXPECT_EQ(shown(), QStringList({QString::fromUtf8(c.message)}));
    }
    // An empty origin is tried after the loop, with otherwise valid values.
    enter("", kArapiraca, 4, 271610000100, 271610000110, 1, 0);
    form->btConfirma->click();
    EXPECT_EQ(shown(), QStringList({"Selecione o município de origem"}));
    // No refused save may add a distribution.
    EXPECT_EQ(distributions(), before);
}

TEST_P(DistributionTest, ARangeSpanningTwoAdjacentBlocksIsRefused)
{
    // A second Arapiraca block right after the first.
    db::Query q(dm->dbAih);
    // Blocks 001-2000 and 2001-3000 together cover 1990-2010, but neither covers it alone.
    q.setSql("insert into TBANUAL (ANO, MUNORIG, INICIAL, DVINIC, FINAL, DVFINA) "
             "values (2016, '2700300', 271610002001, :d1, 271610003000, :d2)");
    q.setParam(0, numbers::checkDigit(271610002001));
    q.setParam(1, numbers::checkDigit(271610003000));
    q.execSql();
    // Commits so the form's checks see the block, and keeps the transaction open.
    dm->trAih().commitRetaining();
    enter(kArapiraca, kArapiraca, 4, 271610001990, 271610002010, 1, 0);
    form->btConfirma->click();
    EXPECT_EQ(shown(), QStringList({"Documentos não foram efetuados a previsão anual, inclusão não permitida"}));
}

TEST_P(DistributionTest, SavingExpandsOneMovementRowPerNumber)
{
    const qint64 before = distributions();
    // Different origin and reference with type 1: a one-number range gives exactly one movement
    // row.
    enter(kCampoAlegre, kArapiraca, 4, 271610000100, 271610000100, 1, 1);
    form->btConfirma->click();
    EXPECT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
    EXPECT_EQ(movements(271610000100, 271610000100), 1);

    enter(kArapiraca, kArapiraca, 5, 271610000501, 271610001000, 1, 0);
    form->btConfirma->click();
    EXPECT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
    EXPECT_EQ(distributions(), before + 2);
    EXPECT_EQ(movements(271610000501, 271610001000), 500);
    // Every row carries the distribution's values, its own check digit and USADA 'N'.
    EXPECT_EQ(count("select count(*) from TBMOVIM where NUMERO between 271610000501 and 271610001000 and "
                    "MUNREF = '2700300' and MUNORIG = '2700300' and ANOCOMP = 2016 and MESCOMP = 5 and TIPO = 'E' "
                    "and USADA = 'N' and DV = iif(mod(NUMERO, 11) = 10, 0, mod(NUMERO, 11))"),
              500);
    // Hidden after a save, as in the forecast form.
    EXPECT_TRUE(form->btConfirma->isHidden());
}

TEST_P(DistributionTest, AFailureInTheMiddleLeavesNothing)
{
    // A movement row in the middle of the range that the checks did not see.
    db::Query q(dm->dbAih);
    // Month 9 and no TBDISTR row: the overlap checks pass this range, and only the expansion
    // reaches 271610001500.
    q.setSql("insert into TBMOVIM (MUNREF, ANOCOMP, MESCOMP, MUNORIG, TIPO, NUMERO, DV, USADA) "
             "values ('2700300', 2016, 9, '2700300', 'E', 271610001500, 0, 'N')");
    q.execSql();
    dm->trAih().commitRetaining();
    const qint64 before = distributions();
    Distribution d{kArapiraca, 2016, 6, kArapiraca, 271610001001, 1, 271610001999, 0, "E"};
    // Called directly, without the form, so the result can be checked.
    const db::WriteResult result = saveDistribution(*dm, d);
    EXPECT_FALSE(result.ok);
    // The key refuses it; the operator reads why in the form's words.
    EXPECT_TRUE(result.concurrent()) << result.error.toStdString();
    EXPECT_EQ(distributionSaveRefusal(*dm, d, result), "Documentos já foram distribuidos, inclusão não permitida");
    EXPECT_EQ(distributions(), before);
    // Only the row inserted above remains, so the rows written before the failure were rolled
    // back.
    EXPECT_EQ(movements(271610001001, 271610001999), 1);

    // Cancelling from the progress report rolls back the same way.
    const db::WriteResult cancelled = saveDistribution(
        *dm, {kArapiraca, 2016, 6, kArapiraca, 271610000601, 1, 271610001000, 0, "E"},
        [](qint64 done, qint64) { return done < 256; });
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(distributions(), before);
    EXPECT_EQ(movements(271610000601, 271610001000), 0);
}

TEST_P(DistributionTest, AFailedSaveIsReportedAndTheEntryStays)
{
    // A municipality that disappears from MUN after it was chosen makes the
    // movement rows fail their reference to MUN.
    db::Database other;
    // A second connection commits the new municipality. quMun is reopened so the combo can find
    // it.
    test::asAdministrator(other, dm->dbAih);
    db::Query add(other);
    add.setSql("insert into MUN (CODMUN, NOME) values ('2799998', 'Município Provisório')");
    add.execSql();
    other.transaction().commit();
    dm->dataset("quMun").open();
    enter("2799998", kArapiraca, 4, 271610000300, 271610000310, 1, 1);
    db::Query remove(other);
    remove.setSql("delete from MUN where CODMUN = '2799998'");
    remove.execSql();
    // Removed after entry, so the form's checks pass and only the writes fail.
    other.close();
    const qint64 before = distributions();
    form->btConfirma->click();
    ASSERT_EQ(errors().size(), 1);
    // The failure shows as one error message, not as an information text.
    EXPECT_TRUE(errors().first().startsWith("Não foi possível gravar a distribuição")) << errors().first().toStdString();
    EXPECT_EQ(distributions(), before);
    EXPECT_EQ(movements(271610000300, 271610000310), 0);
    EXPECT_FALSE(form->btConfirma->isHidden());
    // The entry stays typed and the confirm button visible, so the save can be retried.
    EXPECT_EQ(form->edInicial->property("digits").toString(), "271610000300");
}

TEST_P(DistributionTest, RefusedOrDoneSavesKeepTheChosenMunicipalities)
{
    // A listing filter, set before any save, that must outlive the saves.
    form->chMun->setChecked(true);
    form->cbPesq->setProperty("key", QString::fromLatin1(kMaceio));
    for (int category : {0, 1}) {
        // No category, then month 0: both refused after the connection switch.
        enter(kCampoAlegre, kArapiraca, 0, 271610000100, 271610000110, category, 1);
        form->btConfirma->click();
        EXPECT_EQ(shown().size(), 1);
        EXPECT_EQ(form->cbMunorig->property("key").toString(), kCampoAlegre) << category;
        EXPECT_EQ(form->cbMun->property("key").toString(), kArapiraca) << category;
        EXPECT_EQ(form->cbMun->currentText(), "Arapiraca");
    }
    form->edMes->setProperty("value", 4);
    form->btConfirma->click();
    // Only the last refusal's message is still in the list: enter cleared before it, and the
    // successful save added nothing.
    EXPECT_TRUE(shown().size() == 1) << shown().join('|').toStdString();
    EXPECT_EQ(movements(271610000100, 271610000110), 11);
    EXPECT_EQ(form->cbPesq->property("key").toString(), kMaceio) << "the filter survives a save";
}

// A second Gravar while the expansion runs would start another save inside
// its open transaction: the form takes no input until the work is done.
TEST_P(DistributionTest, ASecondGravarDuringTheExpansionIsNotTaken)
{
    const qint64 before = distributions();
    enter(kArapiraca, kArapiraca, 5, 271610000501, 271610001000, 1, 0);
    QApplication::setActiveWindow(form.get());
    // The helper sends a real click on Gravar. sentDuringWork shows it was sent while the save
    // ran.
    test::InputDuringWork input([this] { QTest::mouseClick(form->btConfirma, Qt::LeftButton); });
    form->btConfirma->click();
    EXPECT_TRUE(input.sentDuringWork());
    // Delivers any queued input now. A click taken late would show up as a second distribution or
    // a message.
    QCoreApplication::processEvents();
    EXPECT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('|').toStdString();
    EXPECT_EQ(distributions(), before + 1);
    EXPECT_EQ(movements(271610000501, 271610001000), 500);
}

// Every digit of a number or none: a partial one is named and refused before
// any check reads it.
TEST_P(DistributionTest, APartialNumberIsRefusedByName)
{
    const qint64 before = distributions();
    const struct {
        const char* what;
        widgets::MaskedEdit* edit;
        const char* message;
    } cases[] = {
        {"first", form->edInicial, "Inicial: preencha todos os 12 dígitos ou deixe o campo em branco"},
        {"last", form->edFinal, "Final: preencha todos os 12 dígitos ou deixe o campo em branco"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        enter(kArapiraca, kArapiraca, 5, 271610000501, 271610000510, 1, 0);
        // Ten digits in one edit, with the other edit left whole.
        c.edit->setProperty("digits", "2716100005");
        form->btConfirma->click();
        EXPECT_EQ(shown(), QStringList({QString::fromUtf8(c.message)}));
    }
    EXPECT_EQ(distributions(), before);
}

TEST_P(DistributionTest, AnAbandonedExpansionLeavesTheQueriesAsTheyWere)
{
    const db::WriteResult cancelled = saveDistribution(
        *dm, {kArapiraca, 2016, 6, kArapiraca, 271610000601, 1, 271610001000, 0, "E"},
        [](qint64, qint64) { return false; });
    ASSERT_TRUE(cancelled.cancelled);
    // The next deletion runs its own statements on the same queries.
    const db::WriteResult deleted = deleteDistribution(*dm, {"", 2016, 1, kMaceio, 271610010001, 0, 271610010030, 0, "U"});
    EXPECT_TRUE(deleted.ok) << deleted.error.toStdString();
    EXPECT_EQ(movements(271610010001, 271610010030), 0);
}

TEST_P(DistributionTest, EnterOnTheGridMovesOnAndPicksNothing)
{
    form->btPesqClick();
    ASSERT_GT(form->grNome->model()->rowCount(), 0);
    form->activateWindow();
    form->grNome->setFocus();
    form->grNome->setProperty("currentRow", 0);
    // Return moves focus out of the grid. Exclui staying disabled and the empty number show that
    // no row was loaded.
    QTest::keyClick(form->grNome, Qt::Key_Return);
    EXPECT_FALSE(form->btExclui->isEnabled());
    EXPECT_TRUE(form->btInclui->isEnabled());
    EXPECT_EQ(form->edInicial->property("digits").toString(), "");
    EXPECT_NE(QApplication::focusWidget(), form->grNome);
}

TEST_P(DistributionTest, QuantitiesAreShownPlainAndAnUnreadableOneIsExplained)
{
    // Covers 1001-2000, the rest of the category 1 block, so 1000 numbers.
    enter(kArapiraca, kArapiraca, 7, 271610001001, 271610002000, 1, 0);
    form->btConfirma->click();
    ASSERT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
    // Index 2 gives a listing that includes this distribution. Column 6 is the quantity, shown
    // without group separators.
    form->rgPesq->setProperty("itemIndex", 2);
    form->btPesqClick();
    auto* model = form->grNome->model();
    while (model->canFetchMore({}))
        model->fetchMore({});
    QStringList quantities;
    for (int row = 0; row < model->rowCount(); ++row)
        quantities << model->index(row, 6).data().toString();
    EXPECT_TRUE(quantities.contains("1000")) << quantities.join('|').toStdString();

    form->btInclui->click();
    form->cbMun->setProperty("key", QString::fromLatin1(kArapiraca));
    form->rgcategoria->setProperty("itemIndex", 0);
    // Twenty nines exceed qint64, which tops out near 9.22e18.
    form->edQuant->setProperty("text", "99999999999999999999");
    messages->clear();
    form->edQuantExit();
    EXPECT_EQ(shown(), QStringList({"Quantidade inválida: o número tem dígitos demais"}));
}

TEST_P(DistributionTest, TypeProposal)
{
    form->btInclui->click();
    struct Case {
        const char* origin;
        const char* reference;
        int type;
    };
    // Same origin and reference proposes index 0, different ones propose 1, and an empty side
    // clears the choice (-1).
    const Case cases[] = {{kArapiraca, kArapiraca, 0}, {kCampoAlegre, kArapiraca, 1}, {"", kArapiraca, -1},
                          {kArapiraca, "", -1}};
    for (const Case& c : cases) {
        form->cbMunorig->setProperty("key", QString::fromLatin1(c.origin));
        form->cbMun->setProperty("key", QString::fromLatin1(c.reference));
        // The exit handler both combos use, called directly.
        form->municipalityExit();
        EXPECT_EQ(form->rgtipo->property("itemIndex").toInt(), c.type) << c.origin << "/" << c.reference;
    }
}

TEST_P(DistributionTest, RangeProposalFromTheQuantity)
{
    form->btInclui->click();
    form->cbMun->setProperty("key", QString::fromLatin1(kArapiraca));
    // Index 4 is category 5, whose block 271650000001-1000 has 001-045 distributed. Ten numbers
    // are proposed from 046 to 055.
    form->rgcategoria->setProperty("itemIndex", 4);
    form->edQuant->setProperty("text", "10");
    form->edQuantExit();
    EXPECT_EQ(form->edInicial->property("digits").toString(), "271650000046");
    EXPECT_EQ(form->edFinal->property("digits").toString(), "271650000055");
    EXPECT_EQ(form->edDvfina->property("value").toInt(), numbers::checkDigit(271650000055));
    messages->clear();
    form->edQuant->setProperty("text", "5000");
    // More than the whole 1000-number block, so no free range exists.
    form->edQuantExit();
    EXPECT_EQ(shown(), QStringList({"Não há faixa livre na previsão anual para essa quantidade"}));
}

TEST_P(DistributionTest, DeletionRefusalsAndConfirmation)
{
    // confirm is the answer to the next question. Cancel resets the form, and Exclui is enabled by
    // hand because it only turns on after a pick.
    auto pickShown = [&](const char* origin, int month, qint64 first, qint64 last, bool confirm = false) {
        messages->clear();
        messages->answer(confirm);
        form->btCancelaClick();
        form->cbMunorig->setProperty("key", QString::fromLatin1(origin));
        form->edAno->setProperty("value", 2016);
        form->edMes->setProperty("value", month);
        typeRange(*form, first, last);
        form->btExclui->setEnabled(true);
        form->btExclui->click();
        return shown();
    };
    const QString notDistributed = "Documentos não foram distribuidos, exclusão não permitida";
    EXPECT_EQ(pickShown(kArapiraca, 4, 271610001100, 271610001200), QStringList({notDistributed}));
    // The same range as the demo distribution, which is in month 1, so month 2 finds nothing.
    EXPECT_EQ(pickShown(kArapiraca, 2, 271610000001, 271610000040), QStringList({notDistributed})); // month differs
    // Month 1 finds it, but 271610000001-003 are written off.
    EXPECT_EQ(pickShown(kArapiraca, 1, 271610000001, 271610000040),
              QStringList({"Existem documentos já baixados nessa faixa, exclusão não permitida"}));
    const qint64 before = distributions();
    EXPECT_TRUE(pickShown(kMaceio, 1, 271610010001, 271610010030, false).isEmpty());
    // The question is shown even when the answer is no, and nothing is deleted.
    EXPECT_EQ(messages->texts(Kind::Question), QStringList({"CONFIRMA EXCLUSÃO?"}));
    EXPECT_EQ(distributions(), before);
    EXPECT_TRUE(pickShown(kMaceio, 1, 271610010001, 271610010030, true).isEmpty());
    EXPECT_EQ(distributions(), before - 1);
    // Accepting removes the distribution and its 30 movement rows.
    EXPECT_EQ(movements(271610010001, 271610010030), 0);
}

TEST_P(DistributionTest, ListingAndPickingOnlyUserOneMayDelete)
{
    form->chMun->setChecked(true);
    form->cbPesq->setProperty("key", QString::fromLatin1(kMaceio));
    // Filtered to Maceió, index 1 lists only its single distribution: origin name in column 3,
    // quantity in column 6.
    form->rgPesq->setProperty("itemIndex", 1);
    form->btPesqClick();
    auto* model = form->grNome->model();
    ASSERT_EQ(model->rowCount(), 1);
    EXPECT_EQ(model->index(0, 3).data().toString(), "Maceió");
    EXPECT_EQ(model->index(0, 6).data().toString(), "30");
    form->grNome->setProperty("currentRow", 0);
    form->grNomeDblClick();
    EXPECT_EQ(form->edQuant->property("text").toString(), "30");
    // The origin is empty while the reference is Maceió, so the loaded type is index 1.
    EXPECT_EQ(form->rgtipo->property("itemIndex").toInt(), 1);
    EXPECT_TRUE(form->btExclui->isEnabled());
    dm->settings.user = " operador ";
    form->grNomeDblClick();
    EXPECT_FALSE(form->btExclui->isEnabled());
    // The user is trimmed before the comparison: " 1 " may delete, " operador " may not.
    dm->settings.user = " 1 ";
    form->grNomeDblClick();
    EXPECT_TRUE(form->btExclui->isEnabled());
}

// ------------------------------------------------------------ consultation

class ConsultationTest : public RangesTest {};

TEST_P(ConsultationTest, CountsAndArchiveSwitch)
{
    TfmCmovim form(*dm);
    form.show();
    form.btPesqClick();
    // 40 + 45 + 30 distributed numbers give 115, and the five written-off ones are the used count.
    EXPECT_EQ(form.lbQuant->text(), "115 Documentos totais");
    EXPECT_EQ(form.lbUsada->text(), "5 Documentos usados");
    EXPECT_EQ(form.lbNusada->text(), "110 Documentos a usar");
    EXPECT_GT(form.grNome->model()->rowCount(), 0);

    // A ticked number left empty stops the search and leaves nothing on show.
    form.chAih->setChecked(true);
    form.edNumero->setProperty("digits", "");
    // The throw leaves the labels and grid cleared, not showing the previous result.
    EXPECT_THROW(form.btPesqClick(), db::DatabaseError);
    EXPECT_EQ(form.lbQuant->text(), "");
    EXPECT_EQ(form.grNome->model()->rowCount(), 0);
    form.edNumero->setProperty("digits", "271610009999");
    form.btPesqClick();
    EXPECT_EQ(form.lbQuant->text(), "0 Documentos totais");
    EXPECT_EQ(form.grNome->model()->rowCount(), 0);
    form.chAih->setChecked(false);

    form.chMun->setChecked(true);
    form.cbMun->setProperty("key", QString::fromLatin1(kCampoAlegre));
    form.btPesqClick();
    EXPECT_EQ(form.lbQuant->text(), "25 Documentos totais"); // by origin
    // Index 0 searches by reference. The default searches by origin.
    form.rgMun->setProperty("itemIndex", 0);
    form.btPesqClick();
    EXPECT_EQ(form.lbQuant->text(), "0 Documentos totais"); // by reference
    form.chMun->setChecked(false);

    // The archive, and back to the main database when the form closes.
    form.rgBanco->setProperty("itemIndex", 0);
    // Index 0 reopens dbAih on the archive file and clears the counts until the next search.
    form.chooseDatabase();
    EXPECT_EQ(form.lbQuant->text(), "");
    EXPECT_EQ(dm->dbAih.databaseName(), dir.file("TALVERA10.GDB"));
    form.btPesqClick();
    EXPECT_EQ(form.lbQuant->text(), "20 Documentos totais");
    form.close();
    // Closing the form goes back to the configured main database, still connected.
    EXPECT_EQ(dm->dbAih.databaseName(), dm->settings.aih);
    EXPECT_TRUE(dm->dbAih.connected());
}

TEST_P(ConsultationTest, APartialNumberIsNamedAndSearchesNothing)
{
    TfmCmovim form(*dm);
    form.show();
    form.chAih->setChecked(true);
    form.edNumero->setProperty("digits", "2716100");
    form.btPesqClick();
    EXPECT_EQ(shown(), QStringList({"Nº Aih/Apac: preencha todos os 12 dígitos ou deixe o campo em branco"}));
    // The refusal comes before the movement query is opened.
    EXPECT_FALSE(dm->dataset("quMovim").isOpen());
}

TEST_P(ConsultationTest, TheMunicipalityFilterSurvivesShowingAndTheDatabaseSwitch)
{
    TfmCmovim form(*dm);
    form.show();
    form.chMun->setChecked(true);
    form.cbMun->setProperty("key", QString::fromLatin1(kCampoAlegre));
    form.hide();
    form.show();
    EXPECT_EQ(form.cbMun->property("key").toString(), kCampoAlegre);
    form.rgBanco->setProperty("itemIndex", 0);
    // Switching to the archive and back must not reset the chosen municipality.
    form.chooseDatabase();
    form.rgBanco->setProperty("itemIndex", 1);
    form.chooseDatabase();
    EXPECT_EQ(form.cbMun->property("key").toString(), kCampoAlegre);
    form.btPesqClick();
    EXPECT_EQ(form.lbQuant->text(), "25 Documentos totais");
}

// The counts come from one pass but stay exactly the three statements' numbers,
// also when USADA holds something other than "S" or "N": such a row counts in
// the total only.
TEST_P(ConsultationTest, CountsMatchTheThreeStatementsWithOtherUsedMarks)
{
    {
        db::Query q(dm->dbAih);
        q.setSql("insert into TBMOVIM (MUNREF, ANOCOMP, MESCOMP, MUNORIG, TIPO, NUMERO, DV, USADA) "
                 "values (:r, 2016, 3, :o, 'E', :n, 0, :u)");
        // Null, empty, "X" and lowercase "s": four rows, with distinct numbers, that are neither
        // 'S' nor 'N'.
        const QVariantList marks{QVariant(), "", "X", "s"};
        for (int i = 0; i < marks.size(); ++i) {
            q.setParam(0, QString::fromLatin1(kMaceio));
            q.setParam(1, QString::fromLatin1(kCampoAlegre));
            q.setParam(2, 271690000000LL + i);
            q.setParam(3, marks[i]);
            q.execSql();
        }
        // Committed so the form's one-pass count sees them.
        dm->dbAih.transaction().commitRetaining();
    }
    TfmCmovim form(*dm);
    form.show();
    const struct {
        bool municipality;
        bool year;
        QString filter;
        QVariantList params;
    } cases[] = {
        {false, false, "", {}},
        {true, false, "and munorig = :p2 ", {QString::fromLatin1(kCampoAlegre)}},
        {true, true, "and munorig = :p2 and anocomp = :p3 ", {QString::fromLatin1(kCampoAlegre), 2016}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter.toStdString());
        form.chMun->setChecked(c.municipality);
        form.cbMun->setProperty("key", QString::fromLatin1(kCampoAlegre));
        form.chAno->setChecked(c.year);
        form.edAno->setProperty("value", 2016);
        form.btPesqClick();
        const QString base = "select count (*) quant from TBMOVIM where anocomp > 2005 ";
        const qint64 total = count(base + c.filter, c.params);
        const qint64 used = count(base + "and usada = 'S' " + c.filter, c.params);
        const qint64 unused = count(base + "and usada = 'N' " + c.filter, c.params);
        // The four rows have Campo Alegre as origin and year 2016, so they fall under every filter
        // and count in the total only.
        EXPECT_EQ(total, used + unused + 4); // the four rows marked otherwise
        EXPECT_EQ(form.lbQuant->text(), QString::number(total) + " Documentos totais");
        EXPECT_EQ(form.lbUsada->text(), QString::number(used) + " Documentos usados");
        EXPECT_EQ(form.lbNusada->text(), QString::number(unused) + " Documentos a usar");
    }
}

std::string editionName(const ::testing::TestParamInfo<Edition>& info)
{
    // Any edition other than State is named Embedded. The name becomes the instance's suffix.
    return info.param == Edition::State ? "Server" : "Embedded";
}

// Each suite runs once per edition, against the embedded files and against the server.
INSTANTIATE_TEST_SUITE_P(Ranges, ForecastTest, ::testing::Values(Edition::Municipal, Edition::State), editionName);
INSTANTIATE_TEST_SUITE_P(Ranges, DistributionTest, ::testing::Values(Edition::Municipal, Edition::State), editionName);
INSTANTIATE_TEST_SUITE_P(Ranges, ConsultationTest, ::testing::Values(Edition::Municipal, Edition::State), editionName);

} // namespace
