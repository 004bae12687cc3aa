// The report parameter form: the statement of each option and filter, and the
// form driven through its controls, embedded and on the loopback server.
#include "reports/parame.h"
#include "reports/paramerules.h"
#include "tests/reports/reportfixture.h"
#include "widgets/lookupcombo.h"
#include "widgets/numericedit.h"
#include "widgets/radiogroup.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QScreen>
#include <QLabel>
#include <QPushButton>

using namespace talvera;
using namespace talvera::reports;
using namespace talvera::test;
using Kind = widgets::Messages::Kind;

namespace {

// Pairs each menu option and filter with the dataset, SQL and parameters reportStatement must
// give. A filter missing from the ReportFilter adds no clause, and the ones present keep their
// fixed names: option 3 with year and month only uses :p2 and :p3, with no :p1.
TEST(ParameStatements, EachOptionAddsTheTickedFiltersInOrder)
{
    const QString distr = QStringLiteral("select * from TBDISTR where anocomp > 2005 ");
    const QString used = QStringLiteral(
        "SELECT B.ANOPROC, B.MESPROC, B.NUMERO, B.DV, B.MUNATEN, B.CGC_HSP, B.NOMEPAC, M.TIPO, M.MUNREF, M.MUNORIG, "
        "M.ANOCOMP, M.MESCOMP FROM TBBAIXA B INNER JOIN TBMOVIM M ON (B.NUMERO = M.NUMERO) WHERE B.NUMERO > 0 ");
    // No filter is set, so each statement has only its base text and its ordering.
    ReportFilter none;
    // Every filter is set, so every clause appears. With competence off, options 8 and 9 compare
    // B.ANOPROC and B.MESPROC.
    ReportFilter all{QStringLiteral("2700300"), 2016.0, 3.0, false};
    // Month 0.0 counts as a given value and not as a missing one, so option 3 still adds mescomp =
    // :p3 with 0.0.
    ReportFilter yearAndMonth{std::nullopt, 2015.0, 0.0, false};
    ReportFilter municipality{QStringLiteral("2706307"), std::nullopt, std::nullopt, false};
    // Copies all and changes only the flag, so each pair of cases for options 8 and 9 differs only
    // in using M.ANOCOMP and M.MESCOMP instead of B.ANOPROC and B.MESPROC, both in the WHERE
    // clause and in the order by.
    ReportFilter competence = all;
    competence.competence = true;
    const struct {
        const char* option;
        ReportFilter filter;
        const char* dataset;
        QString sql;
        QVariantList params;
    } cases[] = {
        {"1", none, "quDistr", distr + "order by ANOCOMP, MESCOMP, MUNORIG, INICIAL", {}},
        {"1", all, "quDistr",
         distr + "and munorig = :p1 and anocomp = :p2 and mescomp = :p3 order by ANOCOMP, MESCOMP, MUNORIG, INICIAL",
         {"2700300", 2016.0, 3.0}},
        {"2", all, "quDistrref",
         distr + "and munref = :p1 and anocomp = :p2 and mescomp = :p3 "
                 "order by ANOCOMP, MESCOMP, MUNREF, MUNORIG, INICIAL",
         {"2700300", 2016.0, 3.0}},
        {"3", yearAndMonth, "quDistrmun",
         distr + "and anocomp = :p2 and mescomp = :p3 order by MUNORIG, ANOCOMP, MESCOMP, MUNREF,INICIAL",
         {2015.0, 0.0}},
        // Listed by reference, filtered on the origin.
        {"4", municipality, "quDistrmun2", distr + "and munorig = :p1 order by MUNREF, ANOCOMP, MESCOMP, MUNORIG, INICIAL",
         {"2706307"}},
        {"5", all, "quBaixaoriano",
         "select * from TBMOVIM where TIPO = 'E' and munorig = :p1 and anocomp = :p2 and mescomp = :p3 "
         "order by MUNORIG,ANOCOMP,USADA",
         {"2700300", 2016.0, 3.0}},
        {"6", none, "quBaixaorianomes", "select * from TBMOVIM where TIPO = 'E' order by MUNORIG, ANOCOMP, MESCOMP, USADA",
         {}},
        {"7", municipality, "quRnusada",
         "select * from TBMOVIM where TIPO = 'E' and USADA = 'N' and munorig = :p1 order by MUNORIG, ANOCOMP, MESCOMP",
         {"2706307"}},
        {"8", all, "quAtend",
         used + "AND M.MUNORIG = :p1 AND B.ANOPROC = :p2 AND B.MESPROC = :p3 "
                "order by M.MUNORIG, B.ANOPROC, B.MESPROC, M.MUNREF, B.NUMERO",
         {"2700300", 2016.0, 3.0}},
        {"8", competence, "quAtend",
         used + "AND M.MUNORIG = :p1 AND M.ANOCOMP = :p2 AND M.MESCOMP = :p3 "
                "order by M.MUNORIG, M.ANOCOMP, M.MESCOMP, M.MUNREF, B.NUMERO",
         {"2700300", 2016.0, 3.0}},
        {"9", all, "quAtend",
         used + "AND M.MUNREF = :p1 AND B.ANOPROC = :p2 AND B.MESPROC = :p3 "
                "order by M.MUNREF, B.ANOPROC, B.MESPROC, M.MUNORIG, B.NUMERO",
         {"2700300", 2016.0, 3.0}},
        {"9", competence, "quAtend",
         used + "AND M.MUNREF = :p1 AND M.ANOCOMP = :p2 AND M.MESCOMP = :p3 "
                "order by M.MUNREF, M.ANOCOMP, M.MESCOMP, M.MUNORIG, B.NUMERO",
         {"2700300", 2016.0, 3.0}},
    };
    for (const auto& c : cases) {
        // Options 1, 8 and 9 each appear twice, so the trace names the option of a failing row.
        SCOPED_TRACE(c.option);
        const auto s = reportStatement(QString::fromLatin1(c.option), c.filter);
        // ASSERT ends the whole test on the first missing statement, because the lines after it
        // dereference s.
        ASSERT_TRUE(s.has_value());
        EXPECT_EQ(s->dataset, c.dataset);
        EXPECT_EQ(s->sql, c.sql);
        EXPECT_EQ(s->params, c.params);
        for (int i = 1; i < s->params.size(); ++i) // year and month go as floating-point values
            EXPECT_EQ(s->params[i].typeId(), QMetaType::Double);
    }
    // Only exact option texts give a statement: the empty text, "0", "10", a letter and "1" with a
    // trailing space all give none.
    for (const char* other : {"", "0", "10", "x", "1 "})
        EXPECT_FALSE(reportStatement(QString::fromLatin1(other), all).has_value()) << other;
}

// Runs once per Edition, as instantiated at the end of the file. The ReportFixture base builds dm
// and relato for that edition, the constructor opens quMun and then creates the form over them,
// and the form is shown so the centring test sees a real window.
class ParameForm : public ::testing::TestWithParam<Edition>, public ReportFixture {
protected:
    ParameForm() : ReportFixture(GetParam())
    {
        dm->dataset("quMun").open();
        form = std::make_unique<TfmParame>(*dm, *relato);
        form->show();
    }
    // Runs an option as the menu and the operator do; the document shown, if any.
    std::optional<Document> run(const char* option)
    {
        // Sets the option label and clicks btPesq, the same path the menu and the operator use.
        // With no preview, run gives nullopt. Otherwise shownDocument takes the document and
        // empties the list, so the next run starts clean.
        form->lbOpcao->setText(QString::fromLatin1(option));
        form->btPesq->click();
        if (previews->documents.empty())
            return std::nullopt;
        return shownDocument();
    }
    // A document counts as empty when the texts of its first page include kNoRecords.
    static bool empty(const Document& doc) { return doc.texts(0).contains(kNoRecords); }

    // Declared in the derived class, so it is destroyed before the ReportFixture base releases dm
    // and relato, which the form was built over.
    std::unique_ptr<TfmParame> form;
};

TEST_P(ParameForm, FiltersKeepTheirStateAcrossOptions)
{
    // The filters are looked up by object name, and edAno is set through its "value" property.
    // Ticked once, the year 2015 applies to option 1 and then to option 8 without being set again.
    form->findChild<QCheckBox*>("chAno")->setChecked(true);
    form->findChild<QWidget*>("edAno")->setProperty("value", 2015);
    EXPECT_TRUE(empty(*run("1")));
    // The year stays ticked for the next option and applies to it.
    EXPECT_TRUE(empty(*run("8")));
    // With the year changed to 2016, option 8 finds rows, and its document has two pages.
    form->findChild<QWidget*>("edAno")->setProperty("value", 2016);
    const auto used = run("8");
    ASSERT_TRUE(used);
    EXPECT_EQ(used->title(), "Relação de Aih/Apac usadas por Município de origem / ano / mês");
    EXPECT_EQ(used->pageCount(), 2);

    // Month 0 selects rows of month 0 only.
    form->chMes->setChecked(true);
    EXPECT_TRUE(empty(*run("3")));
    form->chMes->setChecked(false);
    // With month and year cleared, only the municipality filter applies to the next run.
    form->chAno->setChecked(false);
    // The municipality ticked but not chosen compares with an empty text.
    form->chMun->setChecked(true);
    EXPECT_TRUE(empty(*run("1")));
    // None of the runs showed a message: a result with no rows still comes out as a document and
    // not as an error.
    EXPECT_TRUE(messages->shown().empty());
}

TEST_P(ParameForm, OptionFourFiltersTheOriginAndGroupsByReference)
{
    form->chMun->setChecked(true);
    // The chosen municipality is set through cbMun's "key" property. Option 4 filters on the
    // origin but groups by reference, so texts 7 to 9 show the reference heading with code
    // 2700300, while the chosen origin's name appears in the body.
    form->cbMun->setProperty("key", QStringLiteral("2706307")); // Palmeira dos Índios
    const auto doc = run("4");
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->pageCount(), 1);
    const QStringList texts = doc->texts(0);
    EXPECT_EQ(texts.mid(7, 3), QStringList({"Município de Referência:", "2700300", "Arapiraca"}));
    EXPECT_TRUE(texts.contains(QStringLiteral("Palmeira dos Índios")));
    // Takes the total label and the text right after it, which is the count 20.
    EXPECT_EQ(texts.mid(texts.indexOf("T o t a l"), 2), QStringList({"T o t a l", "20"}));
}

TEST_P(ParameForm, TheMonthChoiceSelectsProcessingOrCompetence)
{
    form->chMes->setChecked(true);
    // Month 1 with rgMes left at its default makes option 9 compare B.MESPROC, which matches no
    // rows here. Setting itemIndex to 1 switches the comparison to M.MESCOMP, which finds 3
    // records.
    form->edMes->setProperty("value", 1);
    EXPECT_TRUE(empty(*run("9"))); // processed in February
    form->rgMes->setProperty("itemIndex", 1);
    const auto competence = run("9");
    ASSERT_TRUE(competence);
    EXPECT_FALSE(empty(*competence));
    const QStringList texts = competence->texts(0);
    // The text just before "Registro(s)" is the record count.
    EXPECT_EQ(texts.mid(texts.indexOf("Registro(s)") - 1, 2), QStringList({"3", "Registro(s)"}));
    // The statement and its parameters stay on the shared dataset.
    EXPECT_TRUE(dm->dataset("quAtend").isOpen());
    // The :p3 clause on M.MESCOMP shows that the competence statement was the one last run.
    EXPECT_TRUE(dm->dataset("quAtend").sqlText().contains("AND M.MESCOMP = :p3"));
}

TEST_P(ParameForm, AnUnknownOptionRunsNothingAndAFailureIsReported)
{
    // Option "0" has no statement, so nothing is previewed and no message is shown.
    EXPECT_FALSE(run("0"));
    EXPECT_TRUE(messages->shown().empty());

    // The closed connection now points at a database file that does not exist, so option 1 fails.
    // The test expects no document and exactly one error message.
    dm->dbAih.close();
    dm->dbAih.setDatabaseName(dir.file("NOSUCH.GDB"));
    EXPECT_FALSE(run("1"));
    EXPECT_EQ(messages->texts(Kind::Error).size(), 1);
}

TEST_P(ParameForm, OpensCentredOnTheDesktop)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Distance between the centre of the frame and the centre of the available desktop. A sum of x
    // and y up to 2 pixels passes, for example (1, 1).
    const QPoint offset = form->frameGeometry().center() - screen->availableGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
}

std::string editionName(const ::testing::TestParamInfo<Edition>& info)
{
    // State names the instantiation that runs on the loopback server, and every other edition
    // names the embedded one.
    return info.param == Edition::State ? "Server" : "Embedded";
}

// Every ParameForm test runs twice, once for Municipal and once for State.
INSTANTIATE_TEST_SUITE_P(Reports, ParameForm, ::testing::Values(Edition::Municipal, Edition::State), editionName);

} // namespace
