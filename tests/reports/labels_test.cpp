// The labels: the checks of a range, the refill of TBETIQ in one transaction,
// AIH numbers against APAC numbers, and the Letter sheet the labels print on.
#include "core/numbers.h"
#include "ranges/etiq.h"
#include "reports/parame.h"
#include "tests/reports/reportfixture.h"
#include "tests/support/workinput.h"
#include "widgets/datagrid.h"
#include "widgets/lookupcombo.h"
#include "widgets/maskededit.h"
#include "widgets/numericedit.h"
#include "widgets/radiogroup.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace talvera;
using namespace talvera::ranges;
using namespace talvera::test;
using Kind = widgets::Messages::Kind;

namespace {

// Arapiraca's municipality code, used as the reference of typed ranges and in the fixture's
// distributions.
constexpr const char* kArapiraca = "2700300";

// Builds an Arapiraca range with the correct check digits, so each case breaks only what it sets
// out to.
LabelRange range(int category, qint64 first, qint64 last)
{
    return {category, QString::fromLatin1(kArapiraca), first, numbers::checkDigit(first), last,
            numbers::checkDigit(last)};
}

TEST(LabelChecks, TheFirstFailingCheckGivesItsMessage)
{
    const QString first = QStringLiteral("Valor Inicial inválido");
    const QString last = QStringLiteral("Valor Final inválido");
    // Each broken range starts valid and spoils a single field; (d + 1) % 10 always changes the
    // digit.
    LabelRange noReference = range(1, 271610000001, 271610000002);
    noReference.reference.clear();
    LabelRange badFirstDigit = range(1, 271610000001, 271610000002);
    badFirstDigit.firstDigit = (badFirstDigit.firstDigit + 1) % 10;
    LabelRange badLastDigit = range(1, 271610000001, 271610000002);
    badLastDigit.lastDigit = (badLastDigit.lastDigit + 1) % 10;
    // Besides having no category, this range has an 11-digit first number and a wrong first check
    // digit, yet the category message still wins.
    LabelRange both = range(0, 28161000001, 271610000002);
    both.firstDigit = 9;
    const struct {
        const char* what;
        LabelRange range;
        QString message;
    } cases[] = {
        {"no category, whatever else is wrong", both, "Selecione a categoria"},
        {"no municipality", noReference, "Selecione o município"},
        {"first check digit", badFirstDigit, "Dígito verificador inicial inválido"},
        {"last check digit", badLastDigit, "Dígito verificador final inválido"},
        {"last before first", range(1, 271610000002, 271610000001), "O valor Final tem que ser maior que o inicial"},
        {"first of 11 digits", range(1, 27161000001, 271610000001), first},
        {"last of 13 digits", range(1, 271610000001, 2716100000010), last},
        {"first of another state", range(2, 261620000001, 271620000001), first},
        {"last of another state", range(2, 271620000001, 281620000001), last},
        {"first of year 05", range(1, 270510000001, 271610000001), first},
        {"last of year 05 can only follow a bad first", range(1, 270510000001, 270510000002), first},
        {"first of another category", range(2, 271610000001, 271620000001), first},
        {"last of another category", range(2, 271620000001, 271630000001), last},
        {"a single AIH", range(1, 271610000001, 271610000001), {}},
        {"APAC of year 99", range(2, 279920000001, 279920000009), {}},
        {"the longest run", range(2, 271620000001, 271620100000), {}},
        {"one label more",  range(2, 271620000001, 271620100001),
         "A faixa tem 100.001 números; uma impressão de etiquetas tem no máximo 100.000. Divida a faixa."},
        {"a state's whole year of APAC", range(2, 270620000000, 279929999999),
         "A faixa tem 9.310.000.000 números; uma impressão de etiquetas tem no máximo 100.000. Divida a faixa."},
    };
    // When a range breaks several rules, the earlier check wins. The category comes before
    // everything, and the first number before the last, as the year-05 pair shows. 271620000001 to
    // 271620100000 is exactly 100.000 numbers, the most allowed, while 270620000000 to
    // 279929999999 counts 9.310.000.000.
    for (const auto& c : cases)
        EXPECT_EQ(checkLabelRange(c.range), c.message) << c.what;
}

class LabelForm : public ::testing::TestWithParam<Edition>, public ReportFixture {
protected:
    // Each test runs once per Edition, with a fresh fixture and form, as set by the instantiation
    // at the end.
    LabelForm() : ReportFixture(GetParam())
    {
        dm->dataset("quMun").open();
        form = std::make_unique<TfmEtiq>(*dm, *relato);
        form->show();
    }
    void type(int category, qint64 first, qint64 last, const char* reference = kArapiraca)
    {
        // Widgets are filled through their properties, and the check digits are computed, so only
        // what a test changes afterwards is wrong.
        form->cbMun->setProperty("key", QString::fromLatin1(reference));
        form->edInicial->setProperty("digits", QString::number(first));
        form->edDvinic->setProperty("value", numbers::checkDigit(first));
        form->edFinal->setProperty("digits", QString::number(last));
        form->edDvfina->setProperty("value", numbers::checkDigit(last));
        // Categories count from 1 and the radio group from 0: category 1 is item 0, and category 0
        // gives -1, no selection.
        form->rgcategoria->setProperty("itemIndex", category - 1);
    }
    // Reads back TBETIQ, the table each run refills, in number order.
    QList<qint64> labels()
    {
        QList<qint64> out;
        db::Query q(dm->dbAih);
        q.setSql("select NUMERO from TBETIQ order by NUMERO");
        for (q.open(); !q.eof(); q.next())
            out << q.value(0).toLongLong();
        return out;
    }
    std::unique_ptr<TfmEtiq> form;
};

TEST_P(LabelForm, AihLabelsOnlyForNumbersDistributedToTheReference)
{
    // Three elective numbers of Palmeira dos Índios referred to Arapiraca.
    for (qint64 n = 271610000100; n <= 271610000102; ++n)
        exec(dm->dbAih,
             "insert into TBMOVIM (MUNREF, ANOCOMP, MESCOMP, MUNORIG, TIPO, NUMERO, DV, USADA) "
             "values ('2700300', 2016, 4, '2706307', 'E', :n, :d, 'N')",
             {n, numbers::checkDigit(n)});
    // The range 039-101 yields Arapiraca's own 039 and 040 plus the movements 100 and 101. 102
    // lies past the end, and 041-099 give no label.
    type(1, 271610000039, 271610000101);
    form->btPesq->click();
    EXPECT_EQ(labels(), QList<qint64>({271610000039, 271610000040, 271610000100, 271610000101}));
    const reports::Document doc = shownDocument();
    ASSERT_EQ(doc.pageCount(), 1);
    const QStringList texts = doc.texts(0);
    // Both labels of a row alike; the elective numbers have no reference line.
    EXPECT_EQ(texts.mid(0, 6), QStringList({"Origem - Arapiraca", "Refer. - Arapiraca", "AIH  -",
                                            "27.16.1.0.000.039-4", "Origem - Arapiraca", "Refer. - Arapiraca"}));
    // Each number prints two labels. The 4 Palmeira origins are 100 and 101 twice each, the 4
    // Arapiraca references are 039 and 040 twice each, and the 8 captions cover all four numbers.
    EXPECT_EQ(texts.count(QStringLiteral("Origem - Palmeira dos Índios")), 4);
    EXPECT_EQ(texts.count("Refer. - Arapiraca"), 4);
    EXPECT_EQ(texts.count("AIH  -"), 8);

    // A range of which nothing went to the municipality empties TBETIQ and
    // prints nothing on the label sheet, not even the note of an empty report.
    type(1, 271610010001, 271610010005);
    form->btPesq->click();
    EXPECT_TRUE(labels().isEmpty());
    const reports::Document empty = shownDocument();
    // Unlike the engine's empty report, the label sheet carries no note.
    ASSERT_EQ(empty.pageCount(), 1);
    EXPECT_TRUE(empty.texts(0).isEmpty()) << empty.texts(0).join('|').toStdString();
}

TEST_P(LabelForm, ApacLabelsForEveryNumberTenRowsToALetterPage)
{
    // APAC labels cover every number in the range, distributed or not. 25 numbers at two per row
    // and ten rows per page give pages of 10, 10 and 5 rows.
    type(2, 271620000001, 271620000025);
    form->btPesq->click();
    EXPECT_EQ(labels().size(), 25);
    const reports::Document doc = shownDocument();
    EXPECT_EQ(doc.pageSetup().paper, QPageSize::Letter);
    ASSERT_EQ(doc.pageCount(), 3);
    const int rows[] = {10, 10, 5};
    for (int p = 0; p < 3; ++p) {
        SCOPED_TRACE(p);
        QList<double> lefts;
        QList<double> tops;
        for (const QString& line : pageLines(doc, p)) {
            // Each label's APAC caption line gives that label's position.
            if (line.endsWith(" 14L APAC -")) {
                lefts << xOf(line);
                tops << yOf(line);
            }
        }
        ASSERT_EQ(lefts.size(), 2 * rows[p]);
        for (int r = 0; r < rows[p]; ++r) {
            // The left column sits at 6.35 + 18.8 and the right at 6.35 + 124.6. Rows step by
            // 25.4, so row 2's top is 6.35 + 5.8 + 50.8 + 14.6 = 77.55.
            EXPECT_NEAR(lefts[2 * r], 6.35 + 18.8, 1e-9);
            EXPECT_NEAR(lefts[2 * r + 1], 6.35 + 124.6, 1e-9);
            EXPECT_NEAR(tops[2 * r], 6.35 + 5.8 + 25.4 * r + 14.6, 1e-9);
        }
    }
    // Undistributed: no municipality, and not elective, so the reference line shows.
    EXPECT_EQ(doc.texts(2).mid(0, 4), QStringList({"Origem - ", "Refer. - ", "APAC -", "27.16.2.0.000.021-7"}));
}

TEST_P(LabelForm, EachRunReplacesTheLabelsAndAFailedRunKeepsThePreviousOnes)
{
    type(2, 271620000001, 271620000003);
    form->btPesq->click();
    shownDocument();
    // The trigger refuses 012, inside the second range, so the second run fails. Because the
    // refill is one transaction, TBETIQ keeps the first run's three numbers.
    exec(dm->dbAih, "create exception no_label 'etiqueta recusada'");
    exec(dm->dbAih, "grant usage on exception no_label to public");
    exec(dm->dbAih,
         "create trigger refuse_label for tbetiq before insert as begin "
         "if (new.numero = 271620000012) then exception no_label; end");
    type(2, 271620000010, 271620000015);
    form->btPesq->click();
    EXPECT_EQ(labels(), QList<qint64>({271620000001, 271620000002, 271620000003}));
    // A failed run shows no preview and exactly one error carrying the database's exception text.
    EXPECT_TRUE(previews->documents.empty());
    ASSERT_EQ(messages->texts(Kind::Error).size(), 1);
    EXPECT_TRUE(messages->texts(Kind::Error)[0].contains("etiqueta recusada"));
}

TEST_P(LabelForm, ARefusedRangeLeavesTheLabelsUntouched)
{
    type(2, 271620000001, 271620000002);
    form->btPesq->click();
    shownDocument();
    // Three refused runs follow: no category, an empty first number, then a partial one. None may
    // touch the first run's two labels.
    type(1, 271610000001, 271610000002);
    form->rgcategoria->setProperty("itemIndex", -1);
    form->btPesq->click();
    form->rgcategoria->setProperty("itemIndex", 0);
    form->edInicial->setProperty("digits", QString());
    form->btPesq->click();
    // A partial number is named.
    form->edInicial->setProperty("digits", "27161");
    form->btPesq->click();
    EXPECT_EQ(messages->texts(Kind::Information),
              QStringList({"Selecione a categoria", "Inicial: preencha todos os 12 dígitos ou deixe o campo em branco"}));
    // An empty number is an error, while the missing category and the partial number are
    // information messages.
    EXPECT_EQ(messages->texts(Kind::Error), QStringList({QStringLiteral("Número inicial não preenchido")}));
    EXPECT_EQ(labels().size(), 2);
    EXPECT_TRUE(previews->documents.empty());
}

TEST_P(LabelForm, PickingADistributionFillsTheRangeAndItsCategory)
{
    form->chMun->setChecked(true);
    form->cbPesq->setProperty("key", QString::fromLatin1(kArapiraca));
    // Searching with the municipality ticked loads the distribution list ordered by reference, as
    // in DistributionListing's order 1.
    form->BitBtn1->click();
    db::Dataset& distr = dm->dataset("quDistr");
    EXPECT_TRUE(distr.sqlText().endsWith("and munref = :p1 order by MUNREF, ANOCOMP, MESCOMP, MUNORIG"));
    // Arapiraca's distributions by month: 1 (category 1), 2 and 3 (category 5).
    form->grNome->setProperty("currentRow", 0);
    form->grNomeDblClick();
    EXPECT_EQ(form->edInicial->property("digits").toString(), "271610000001");
    EXPECT_EQ(form->edFinal->property("digits").toString(), "271610000040");
    EXPECT_EQ(form->rgcategoria->property("itemIndex").toInt(), 0);
    // Row 1 is a category 5 distribution; picking it clears the selection to -1, so OK asks for a
    // category.
    form->grNome->setProperty("currentRow", 1);
    form->grNomeDblClick();
    EXPECT_EQ(form->rgcategoria->property("itemIndex").toInt(), -1);
    form->btPesq->click();
    EXPECT_EQ(messages->texts(Kind::Information), QStringList({"Selecione a categoria"}));
}

TEST_P(LabelForm, TheMunicipalEditionKeepsItsOwnMunicipality)
{
    const bool municipal = GetParam() == Edition::Municipal;
    // The municipal edition locks the municipality widgets to Arapiraca.
    EXPECT_EQ(form->cbMun->isEnabled(), !municipal);
    EXPECT_EQ(form->chMun->isEnabled(), !municipal);
    EXPECT_EQ(form->cbPesq->isEnabled(), !municipal);
    if (municipal) {
        EXPECT_EQ(form->cbMun->property("key").toString(), kArapiraca);
        EXPECT_EQ(form->cbPesq->property("key").toString(), kArapiraca);
        EXPECT_TRUE(form->chMun->isChecked());
    }

    // The shared list as a report selection left it, with Maceió's AIH range
    // 271610010001-030: picking it takes the numbers, and the municipal
    // edition still prints only what went to its own municipality.
    open("quDistr", "select * from TBDISTR where MUNREF = '2704302'");
    form->grNome->setProperty("currentRow", 0);
    form->grNomeDblClick();
    EXPECT_EQ(form->edInicial->property("digits").toString(), "271610010001");
    // Picking fills the range in both editions, but only the state edition takes the picked
    // municipality.
    EXPECT_EQ(form->cbMun->property("key").toString(), municipal ? kArapiraca : "2704302");
    form->btPesq->click();
    // The 30 labels are Maceió's 001-030; the municipal edition, still on Arapiraca, gets none.
    EXPECT_EQ(labels().size(), municipal ? 0 : 30);
}

// A second OK while the labels are laid out would refill TBETIQ under the
// report being printed; the report parameters' Confirmar likewise.
TEST_P(LabelForm, NoSecondRunWhileAReportIsLaidOut)
{
    // Enough rows for the layout to report its progress, and so let events through.
    reports::TfmParame parame(*dm, *relato);
    parame.lbOpcao->setText(QStringLiteral("7"));
    const struct {
        const char* what;
        QWidget* form;
        QPushButton* button;
        std::function<void()> prepare;
    } cases[] = {
        {"labels", form.get(), form->btPesq, [this] { type(2, 271620000001, 271620000300); }},
        {"report parameters", &parame, parame.btPesq,
         [this] {
             exec(dm->dbAih, "insert into TBMOVIM (MUNREF, ANOCOMP, MESCOMP, MUNORIG, TIPO, NUMERO, DV, USADA) "
                             "select '2700300', 2016, 4, '2700300', 'E', NUMERO, DV, 'N' from TBETIQ");
         }},
    };
    // The cases run in order: the report parameters case copies the 300 labels from the first case
    // into TBMOVIM, so the report has rows to lay out.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        c.form->show();
        // InputDuringWork clicks the same button again while the first click's work is running;
        // sentDuringWork confirms that the click really came mid-work.
        InputDuringWork input([&c] { QTest::mouseClick(c.button, Qt::LeftButton); });
        c.button->click();
        EXPECT_TRUE(input.sentDuringWork());
        QCoreApplication::processEvents();
        // One preview and no messages show that the second click started no second run.
        EXPECT_EQ(previews->documents.size(), 1u);
        previews->documents.clear();
        EXPECT_TRUE(messages->shown().empty());
    }
    // The report run left TBETIQ as the label run filled it.
    EXPECT_EQ(labels().size(), 300);
}

std::string editionName(const ::testing::TestParamInfo<Edition>& info)
{
    // Names the instances by edition in the test output: State runs as Server, Municipal as
    // Embedded.
    return info.param == Edition::State ? "Server" : "Embedded";
}

// Every TEST_P of LabelForm runs once for each of the two editions.
INSTANTIATE_TEST_SUITE_P(Reports, LabelForm, ::testing::Values(Edition::Municipal, Edition::State), editionName);

} // namespace
