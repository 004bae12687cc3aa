// The five lookup dialogs: search as the operator types, and what a choice
// writes into the laudo form.
#include "laudofixture.h"

#include "laudos/lookuplist.h"

#include <QApplication>
#include <QTest>

using namespace talvera;
using namespace talvera::laudos;
using namespace talvera::test;

namespace {

// Builds on the laudo-form fixture: statements here go to the dbAih connection, where the lookup
// tables live, while the base fixture's execVorq writes to Vorq's database.
class Lookups : public LaudoFormTest {
protected:
    void execMain(const QString& sql)
    {
        db::Query q(dm->dbAih);
        q.setStatement(sql);
        q.execSql();
        // Commits while keeping the transaction open, so a dialog shown afterwards reads the
        // changed rows.
        dm->trAih().commitRetaining();
    }
    // The first column of every row the dialog lists.
    static QStringList listed(const LookupDialog& dialog, const QString& field)
    {
        QStringList values;
        // Reads the named field row by row in list order, so a comparison with an expected list
        // checks the order as well as the contents.
        for (int row = 0; row < dialog.list().size(); ++row)
            values << dialog.list().value(row, field);
        return values;
    }
    // Only the edit's text is set; the tests read the list straight after, so setting the text is
    // what runs the search.
    static void type(LookupDialog& dialog, const QString& text) { dialog.edPesquisar->setText(text); }
};

} // namespace

TEST(StoredTextOrder, FollowsTheCodePagesBytesWithBlankPadding)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // Each order is the expected sign of comparing a with b: -1, 0 or 1.
    const Case cases[] = {
        {"A", "B", -1},
        {"AB", "AB ", 0},       // blank padded
        {"AB", "AB\t", 1},      // the tab sorts below the padding blank
        {"Z", "Á", -1},         // 0x5A before 0xC1
        {"€", "Á", -1},         // the euro sign is 0x80 in the code page
        {"Š", "a", 1},          // 0x8A after 0x61
        {"ANA", "ANA MARIA", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(compareStoredText(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.order);
        // Swapping the arguments must flip the sign; for the padded pair, 0 stays 0.
        EXPECT_EQ(compareStoredText(QString::fromUtf8(c.b), QString::fromUtf8(c.a)), -c.order);
    }
}

TEST_F(Lookups, ProviderSearchAndChoice)
{
    providers->show();
    // Showing checks the CNES option and sorts by CNES ascending.
    EXPECT_EQ(listed(*providers, "CNES"), QStringList({"2003538", "2005417", "2006197"})) << "by CNES on showing";
    EXPECT_TRUE(providers->rdbCnes->isChecked());
    type(*providers, "200");
    EXPECT_EQ(listed(*providers, "CNES"), QStringList({"2003538", "2005417", "2006197"}));
    // "54" occurs inside 2005417 and is not its prefix: the search matches text anywhere in the
    // field.
    type(*providers, "54");
    EXPECT_EQ(listed(*providers, "CNES"), QStringList({"2005417"}));
    // Blanks only act as no filter at all, and the rows then come unsorted (2005417 first).
    type(*providers, "   ");
    EXPECT_EQ(listed(*providers, "CNES"), QStringList({"2005417", "2003538", "2006197"}))
        << "blanks only: everything in the database's order";
    // The blank is not trimmed: no CNES contains "54 ".
    type(*providers, "54 ");
    EXPECT_TRUE(listed(*providers, "CNES").isEmpty()) << "the trailing blank is searched for";
    providers->rdbCnpj->setChecked(true);
    type(*providers, "3456");
    // Every CNPJ contains "3456", so all three stay, now in CNPJ order.
    EXPECT_EQ(listed(*providers, "CNES"), QStringList({"2005417", "2003538", "2006197"})) << "ordered by CNPJ";

    // Row 1 of the CNPJ order is the maternity, 2003538; choosing it hides the dialog and fills
    // the key, the name and the managing municipality's code and name.
    providers->grNome->setCurrentRow(1);
    providers->choose();
    EXPECT_FALSE(providers->isVisible());
    EXPECT_EQ(form->cbPrest->property("key").toString(), kMaternidade);
    EXPECT_EQ(form->lbPrest->text(), QStringLiteral("MATERNIDADE NOSSA SENHORA DE FÁTIMA"));
    EXPECT_EQ(form->edCodmunintern->text(), "2700300");
    EXPECT_EQ(form->edMunintern->text(), "Arapiraca");

    // A provider whose managing municipality is unknown empties both fields.
    execMain("update PRESTADOR set CODMUNGEST = '999999' where CNES = '2006197'");
    // Compared with the procedure dialog, which goes back to Código on showing, this dialog keeps
    // its option and text.
    providers->show();
    EXPECT_EQ(providers->edPesquisar->text(), "3456") << "the search text stays";
    EXPECT_EQ(listed(*providers, "CNES").size(), 3) << "but the list starts complete";
    EXPECT_TRUE(providers->rdbCnpj->isChecked()) << "and the choice stays";
    providers->rdbCnes->setChecked(true);
    type(*providers, "6197");
    // Only 2006197 contains "6197", so the choice takes it even though no row was made current.
    providers->choose();
    EXPECT_EQ(form->cbPrest->property("key").toString(), kGeral);
    EXPECT_EQ(form->edCodmunintern->text(), "");
    EXPECT_EQ(form->edMunintern->text(), "");
}

TEST_F(Lookups, SearchTextIsTakenLiterally)
{
    // Four names with a quote, a percent sign, an underscore and mixed case, all managed by
    // 270030.
    execMain("insert into PRESTADOR (UNIDADE_ID, CNES, NOME_FANTA, CNPJ, CODMUNGEST) values "
             "('A1', '3000001', 'CASA DE SAÚDE O''HARA', '1', '270030')");
    execMain("insert into PRESTADOR (UNIDADE_ID, CNES, NOME_FANTA, CNPJ, CODMUNGEST) values "
             "('A2', '3000002', 'CLÍNICA 100% SAÚDE', '2', '270030')");
    execMain("insert into PRESTADOR (UNIDADE_ID, CNES, NOME_FANTA, CNPJ, CODMUNGEST) values "
             "('A3', '3000003', 'CLÍNICA_SUL', '3', '270030')");
    execMain("insert into PRESTADOR (UNIDADE_ID, CNES, NOME_FANTA, CNPJ, CODMUNGEST) values "
             "('A4', '3000004', 'Hospital São Vicente', '4', '270030')");
    providers->show();
    providers->rdbFantasia->setChecked(true);
    struct Case {
        const char* typed;
        QStringList found;
    };
    // Each typed text must be matched as plain characters: "0%" and "A_S" find one name each, and
    // the quote-laden text finds none.
    const Case cases[] = {
        {"o'h", {"3000001"}},
        {"0%", {"3000002"}},
        {"A_S", {"3000003"}},
        {"' or ''='", {}},
        {"clínica", {"3000002", "3000003"}}, // upper-cased, accents too
        {"sa", {"3000001", "3000002", "2003538"}}, // ordered by name
        {"ospital", {"2006197", "2005417"}}, // 'Hospital São Vicente' is in mixed case: the comparison is exact
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        type(*providers, QString::fromUtf8(c.typed));
        EXPECT_EQ(listed(*providers, "CNES"), c.found);
    }
    // An empty list: Enter chooses nothing and the dialog stays.
    type(*providers, "nada assim");
    // The key is emptied first, so any choice made by Enter would show up in it.
    form->cbPrest->setKey({});
    QTest::keyClick(providers->edPesquisar, Qt::Key_Return);
    EXPECT_TRUE(providers->isVisible());
    EXPECT_EQ(form->cbPrest->property("key").toString(), "");
    EXPECT_TRUE(errors().isEmpty());
}

TEST_F(Lookups, KeysMoveChooseAndClose)
{
    providers->show();
    // Key events from QTest go to the focus widget of the active window, so the dialog must be
    // active.
    QApplication::setActiveWindow(providers.get());
    providers->edPesquisar->setFocus();
    // From the search text the arrows walk the list, which keeps its place.
    QTest::keyClick(providers->edPesquisar, Qt::Key_Down);
    QTest::keyClick(providers->edPesquisar, Qt::Key_Down);
    // Two presses land on row 1, which in CNES order is 2005417.
    EXPECT_EQ(providers->grNome->currentRow(), 1);
    QTest::keyClick(providers->edPesquisar, Qt::Key_Return);
    EXPECT_FALSE(providers->isVisible());
    EXPECT_EQ(form->cbPrest->property("key").toString(), kRegional);
    // Enter with no row made current takes the first; Esc closes without a choice.
    characters->show();
    // No row is current in the grid, so Enter takes row 0, code 01.
    QTest::keyClick(characters->grNome, Qt::Key_Enter);
    EXPECT_EQ(form->cbCarater->property("key").toString(), "01");
    EXPECT_EQ(form->lbCarater->text(), "ELETIVO");
    // Target "1" means the requesting CPF; Esc leaves it empty because nothing was chosen.
    professionals->lbProf->setText("1");
    professionals->show();
    QTest::keyClick(professionals->edPesquisar, Qt::Key_Escape);
    EXPECT_FALSE(professionals->isVisible());
    EXPECT_EQ(form->edCpfsolicita->property("digits").toString(), "");
    // A key typed in the edit upper-cases and searches.
    characters->show();
    characters->rdbDesc->setChecked(true);
    QTest::keyClicks(characters->edPesquisar, "urg");
    // The typed letters are stored upper-cased, which lets a description search find
    // URGÊNCIA-style names stored in capitals.
    EXPECT_EQ(characters->edPesquisar->text(), "URG");
    EXPECT_EQ(listed(*characters, "CODCARATER"), QStringList({"02"}));
    characters->rdbCod->setChecked(true);
    characters->edPesquisar->setText("2");
    // A code search also matches text anywhere in the code: "2" finds 02.
    EXPECT_EQ(listed(*characters, "CODCARATER"), QStringList({"02"}));
}

TEST_F(Lookups, CharacterAndSpecialtyChoices)
{
    characters->show();
    characters->edPesquisar->setText("3");
    // "3" leaves only 03, which choose takes.
    characters->choose();
    EXPECT_EQ(form->cbCarater->property("key").toString(), "03");
    EXPECT_EQ(form->lbCarater->text(), "ACIDENTE NO LOCAL DE TRABALHO OU A SERVIÇO DA EMPRESA");
    characters->show();
    EXPECT_EQ(characters->edPesquisar->text(), "3");
    // The text is kept on reshowing but the list starts unfiltered.
    EXPECT_EQ(listed(*characters, "CODCARATER"), QStringList({"01", "02", "03"}));

    // Codes are numbers: 10 comes after 7.
    execMain("insert into ESPECIALIDADE (CODESP, DESCRICAO) values (10, 'Psiquiatria')");
    // Emptying the character shows that the specialty label does not depend on one being chosen.
    form->cbCarater->setKey({});
    specialties->show();
    // CODESP sorts as a number, so 10 follows 7; as text it would follow 1.
    EXPECT_EQ(listed(*specialties, "CODESP"), QStringList({"1", "2", "3", "7", "10"}));
    specialties->edPesquisar->setText("1");
    EXPECT_EQ(listed(*specialties, "CODESP"), QStringList({"1", "10"}));
    // Row 1 of the filtered list is 10.
    specialties->grNome->setCurrentRow(1);
    specialties->choose();
    EXPECT_EQ(form->lbEspec->text(), "") << "10 is not in the laudo form's list, read at its showing";
    dm->dataset("quEspec").close();
    // Reopening the form's specialty dataset makes it read the table again.
    dm->dataset("quEspec").open();
    specialties->show();
    specialties->edPesquisar->setText("7");
    specialties->choose();
    EXPECT_EQ(form->cbEspec->property("key").toString(), "7");
    EXPECT_EQ(form->lbEspec->text(), "PEDIATRIA") << "without an admission character chosen";
}

TEST_F(Lookups, ProcedureChoiceLeavesTheAverageValue)
{
    procedures->show();
    EXPECT_EQ(listed(*procedures, "CODPROC"),
              QStringList({"0310010039", "0407030026", "0407040099", "0411010034"}));
    procedures->rdbDesc->setChecked(true);
    procedures->edPesquisar->setText("parto");
    // Sorted by name: PARTO CESARIANO (0411010034) before PARTO NORMAL (0310010039).
    EXPECT_EQ(listed(*procedures, "CODPROC"), QStringList({"0411010034", "0310010039"}));
    // A name stored in mixed case does not contain the upper-cased text.
    execMain("insert into PROCEDIMENTO (CODPROC, NOME, VLR_SH, VLR_SP) values "
             "('0310010047', 'Parto normal humanizado', 1, 2)");
    procedures->hide();
    // Hiding and showing resets the option to Código; checking Descrição again reruns the search
    // with the kept text.
    procedures->show();
    procedures->rdbDesc->setChecked(true);
    EXPECT_EQ(listed(*procedures, "CODPROC"), QStringList({"0411010034", "0310010039"}))
        << "the text kept, searched as the choice changes";
    // The frame lists everything again, by the chosen column, whatever the text.
    procedures->grProcDblClick();
    EXPECT_EQ(listed(*procedures, "CODPROC"),
              QStringList({"0407030026", "0407040099", "0411010034", "0310010039", "0310010047"}))
        << "by name as stored: COLECISTECTOMIA, HERNIOPLASTIA..., PARTO CESARIANO, PARTO NORMAL, Parto...";
    // A new laudo is started so the procedure choice lands in an empty form.
    form->btInclui->click();
    procedures->grNome->setCurrentRow(3);
    procedures->choose();
    EXPECT_EQ(form->cbProced->property("key").toString(), "0310010039");
    EXPECT_EQ(form->lbProced->text(), "PARTO NORMAL");
    // The choice sets the code and name but leaves the average value at 0.
    EXPECT_DOUBLE_EQ(form->edValormedio->property("value").toDouble(), 0);
    procedures->show();
    EXPECT_TRUE(procedures->rdbCod->isChecked()) << "showing chooses Código again";
}

TEST_F(Lookups, ProfessionalGoesToTheTargetOnly)
{
    // Distinct starting values show which field each choice overwrites.
    form->edCpfsolicita->setDigits("11111111111");
    form->edCpfautoriza->setDigits("22222222222");
    struct Case {
        const char* target;
        const char* solicita;
        const char* autoriza;
    };
    const Case cases[] = {
        {"2", "11111111111", "98765432100"},
        {"1", "98765432100", "98765432100"},
        {"", "98765432100", "98765432100"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        professionals->lbProf->setText(c.target);
        professionals->show();
        professionals->rdbDesc->setChecked(true);
        // The blank inside "ria jos" is part of the searched text, matching MARIA JOSÉ.
        professionals->edPesquisar->setText("ria jos");
        EXPECT_EQ(listed(*professionals, "CPF_PROF"), QStringList({"98765432100"}));
        professionals->edPesquisar->setText("765");
        professionals->rdbCod->setChecked(true);
        // Changing the option after the text reruns the search by CPF; ASSERT stops the case
        // before choose could take a wrong row.
        ASSERT_EQ(listed(*professionals, "CPF_PROF"), QStringList({"98765432100"}));
        professionals->choose();
        EXPECT_EQ(form->edCpfsolicita->property("digits").toString(), c.solicita);
        EXPECT_EQ(form->edCpfautoriza->property("digits").toString(), c.autoriza);
    }
    // Both labels show the chosen professional's name, read when each CPF was written.
    EXPECT_EQ(form->lbCpfsolicita->text(), QStringLiteral("MARIA JOSÉ BRANDÃO"));
    EXPECT_EQ(form->lbCpfautoriza->text(), QStringLiteral("MARIA JOSÉ BRANDÃO"));
}

// A dialog reuses the list it read while the table looks unchanged, but a row
// another connection added or removed since is seen at the next showing.
TEST_F(Lookups, ReopeningSeesRowsAnotherConnectionChanged)
{
    struct Case {
        LookupDialog* dialog;
        const char* field;
        const char* value;
        const char* insert;
        const char* remove;
    };
    const Case cases[] = {
        {providers.get(), "CNES", "0000001",
         "insert into prestador (unidade_id, cnes, nome_fanta) values ('0', '0000001', 'NOVO')",
         "delete from prestador where unidade_id = '0'"},
        {characters.get(), "CODCARATER", "00", "insert into carater values ('00', 'NOVO')",
         "delete from carater where codcarater = '00'"},
        {specialties.get(), "CODESP", "0", "insert into especialidade values (0, 'NOVA')",
         "delete from especialidade where codesp = 0"},
        {procedures.get(), "CODPROC", "0000000000", "insert into procedimento values ('0000000000', 'NOVO', 1, 2)",
         "delete from procedimento where codproc = '0000000000'"},
        {professionals.get(), "CPF_PROF", "00000000000", "insert into profissional values ('00000000000', 'NOVO')",
         "delete from profissional where cpf_prof = '00000000000'"},
    };
    // A second connection to the same database, so the rows change outside the dialogs' own
    // connection.
    db::Database other;
    other.setDatabaseName(dm->dbAih.databaseName());
    auto elsewhere = [&](const char* sql) {
        db::Query q(other);
        q.setStatement(QString::fromUtf8(sql));
        q.execSql();
        // Committed at once, so the dialog's connection can see the change at its next read.
        other.transaction().commit();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.insert);
        // An empty search lists every row, so the new row would appear whatever its value.
        c.dialog->edPesquisar->clear();
        c.dialog->show();
        const QStringList before = listed(*c.dialog, c.field);
        // The value must be absent at first, or the later check would pass without a reread.
        ASSERT_FALSE(before.contains(c.value));
        c.dialog->reject();
        c.dialog->show();
        // Nothing changed, so the same list comes back.
        EXPECT_EQ(listed(*c.dialog, c.field), before);
        c.dialog->reject();
        // Added with the lowest key: the highest key stays what it was.
        elsewhere(c.insert);
        c.dialog->show();
        // The inserted row appears at the next showing.
        EXPECT_TRUE(listed(*c.dialog, c.field).contains(c.value));
        c.dialog->reject();
        elsewhere(c.remove);
        c.dialog->show();
        // After the delete the list is exactly the original again.
        EXPECT_EQ(listed(*c.dialog, c.field), before);
        c.dialog->reject();
    }
    // Closes the extra connection before TearDown removes the fixture's data.
    other.close();
}
