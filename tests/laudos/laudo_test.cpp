// The laudo form driven through its controls against the demo data.
#include "laudofixture.h"

#include <QApplication>
#include <QTest>

using namespace talvera;
using namespace talvera::test;

namespace {

// The tests drive the laudo form only through its controls and exit handlers, then read the LAUDO
// table or the grid's dataset to check the results.
class LaudoForm : public LaudoFormTest {
protected:
    // Lists the laudos of a competence month in the grid, newest sheet first.
    void filterMonth(int mes, int ano)
    {
        // Filters by month and year with search option 0. The grid's SQL, checked in
        // LoadChangeAndDelete, orders by anocomp, mescomp, folha and sequencia, all descending.
        form->chAno->setChecked(true);
        form->pqMes->setProperty("value", mes);
        form->pqAno->setProperty("value", ano);
        form->rgPesq->setProperty("itemIndex", 0);
        form->btPesq->click();
    }
    // Loads the grid's row holding the sheet and sequence.
    void load(int folha, int sequencia)
    {
        // Everything is fetched first so that rows beyond the first fetch can be reached. The
        // dataset's cursor is moved to read each row. The matching grid row is then selected and
        // double-clicked, which loads it into the form.
        db::Dataset& laudos = dm->dataset("quLaudo");
        laudos.fetchAll();
        for (int row = 0; row < laudos.fetchedRows(); ++row) {
            laudos.moveTo(row);
            // Only sheet and sequence are compared, so the first match wins, which is the newest
            // month of the filter. Use the four-argument overload when one sheet and sequence
            // appear in several months or years.
            if (laudos.value("FOLHA").toInt() == folha && laudos.value("SEQUENCIA").toInt() == sequencia) {
                form->grNome->setCurrentRow(row);
                form->grNomeDblClick();
                return;
            }
        }
        // The failure is non-fatal: the test goes on with nothing loaded.
        ADD_FAILURE() << "no laudo " << folha << "/" << sequencia << " in the grid";
    }
    // Loads the grid's row holding the laudo with that key.
    void load(int folha, int sequencia, int mes, int ano)
    {
        // Month and year are compared too. This is needed after filterSheet, which can list the
        // same sheet and sequence in several years.
        db::Dataset& laudos = dm->dataset("quLaudo");
        laudos.fetchAll();
        for (int row = 0; row < laudos.fetchedRows(); ++row) {
            laudos.moveTo(row);
            if (laudos.value("FOLHA").toInt() == folha && laudos.value("SEQUENCIA").toInt() == sequencia &&
                laudos.value("MESCOMP").toInt() == mes && laudos.value("ANOCOMP").toInt() == ano) {
                form->grNome->setCurrentRow(row);
                form->grNomeDblClick();
                return;
            }
        }
        ADD_FAILURE() << "no laudo " << folha << "/" << sequencia << " of " << mes << "/" << ano << " in the grid";
    }
    // Lists the laudos of one sheet, of every year.
    void filterSheet(int folha)
    {
        // The year check is cleared so every year's laudos of the sheet are listed.
        form->chAno->setChecked(false);
        form->chFolha->setChecked(true);
        form->pqFolha->setProperty("value", folha);
        form->rgPesq->setProperty("itemIndex", 0);
        form->btPesq->click();
    }
    // Line edits and spin boxes are locked by setting them read-only, so they stay enabled. For
    // those types, being enabled would say nothing about editability.
    bool editable(QWidget* w) const
    {
        if (auto* line = qobject_cast<QLineEdit*>(w))
            return !line->isReadOnly();
        if (auto* spin = qobject_cast<QAbstractSpinBox*>(w))
            return !spin->isReadOnly();
        return w->isEnabled();
    }
    QVariant stored(const char* column, qint64 aih)
    {
        // The column is pasted into the SQL, so expressions such as concatenations can be read
        // too.
        return vorq(QString("select %1 from LAUDO where NUMAIH = ?").arg(column), {aih});
    }
};

} // namespace

TEST_F(LaudoForm, ShowingTakesTheCompetenceMonthAndResets)
{
    // The form starts on the competence month 3/2016 that the fixture's data uses.
    EXPECT_EQ(form->edMes->property("value").toInt(), 3);
    EXPECT_EQ(form->edAno->property("value").toInt(), 2016);
    EXPECT_EQ(form->edMeslib->property("value").toInt(), 3);
    EXPECT_EQ(form->edAnolib->property("value").toInt(), 2016);
    EXPECT_EQ(form->cbMun->property("key").toString(), "2700300") << "the installation's municipality";
    EXPECT_EQ(form->edFolha->text(), "0");
    EXPECT_EQ(form->edCpfsolicita->property("digits").toString(), "");
    EXPECT_TRUE(form->btInclui->isEnabled());
    EXPECT_FALSE(form->btAltera->isEnabled());
    EXPECT_FALSE(form->btExclui->isEnabled());
    EXPECT_TRUE(form->btConfirma->isHidden());
    EXPECT_TRUE(form->btCancela->isHidden());
    for (QWidget* w : std::initializer_list<QWidget*>{form->edMes, form->edAno, form->cbPrest, form->edAih, form->edDv,
                                                      form->cbCarater, form->cbProced, form->edMunintern})
        EXPECT_FALSE(editable(w)) << w->objectName().toStdString();
    // The grid's dataset stays closed until the first filter runs.
    EXPECT_FALSE(dm->dataset("quLaudo").isOpen()) << "the grid waits for the first filter";

    form->btInclui->click();
    EXPECT_EQ(form->lbOpcao->text(), "I");
    for (QWidget* w : std::initializer_list<QWidget*>{form->edFolha, form->edSeq, form->edMes, form->edAno,
                                                      form->cbPrest, form->edAih, form->edDv, form->cbCarater,
                                                      form->cbProced, form->edValormedio})
        EXPECT_TRUE(editable(w)) << w->objectName().toStdString();
    // The municipality of internment stays read-only even when adding, because the chosen provider
    // fills it.
    EXPECT_FALSE(editable(form->edMunintern));
    EXPECT_FALSE(form->btInclui->isEnabled());
    EXPECT_FALSE(form->btConfirma->isHidden());
    form->btCancela->click();
    EXPECT_TRUE(form->btConfirma->isHidden());
    // Cancel resets the fields and buttons but not lbOpcao.
    EXPECT_EQ(form->lbOpcao->text(), "I") << "the reset keeps the mode marker";
}

TEST_F(LaudoForm, SaveStoresWhatWasTyped)
{
    struct Case {
        int sex;
        QDate birth;
        int storedSex;
    };
    // The two cases show the sex mapping. Item 1 with no date stores SEXO 3 and a NULL date; item
    // 0 with a date stores SEXO 1.
    const Case cases[] = {{1, QDate(), 3}, {0, QDate(1980, 7, 14), 1}};
    qint64 aih = 271650000010;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storedSex);
        messages->clear();
        typeNewLaudo(aih);
        // Both laudos go to sheet 5. The first is proposed sequence 1, the second 2, because the
        // first was saved by then.
        EXPECT_EQ(form->edSeq->text(), aih == 271650000010 ? "1" : "2") << "proposed on leaving the year";
        EXPECT_EQ(form->lbPrest->text(), "HOSPITAL REGIONAL DE ARAPIRACA");
        EXPECT_EQ(form->edMunintern->text(), "Arapiraca");
        form->rgSexo->setProperty("itemIndex", c.sex);
        form->edDatanasc->setProperty("date", c.birth);
        form->btConfirma->click();
        EXPECT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
        EXPECT_TRUE(form->btConfirma->isHidden()) << "reset after the save";
        EXPECT_EQ(form->edAih->property("digits").toString(), "");
        EXPECT_EQ(stored("SEXO", aih).toInt(), c.storedSex);
        // An invalid QDate equals what a NULL reads as, so the next line checks the NULL itself.
        EXPECT_EQ(stored("DATANASC", aih).toDate(), c.birth) << "an empty date is NULL";
        EXPECT_TRUE(c.birth.isValid() || stored("DATANASC", aih).isNull());
        EXPECT_EQ(stored("CARATERINT", aih).toInt(), 3);
        EXPECT_EQ(stored("ESPECIALIDADE", aih).toInt(), 7);
        // Stored as an integer, so a leading zero of the CPF does not survive. LoadChangeAndDelete
        // pads it back when loading.
        EXPECT_EQ(stored("CPFSOLICITA", aih).toLongLong(), 1234567890LL);
        EXPECT_EQ(stored("CPFAUTORIZA", aih).toLongLong(), 12345678909LL);
        EXPECT_EQ(stored("MUNINTERN", aih).toString(), "2700300") << "managed by Arapiraca";
        EXPECT_EQ(stored("MUNORIG", aih).toString(), "2700300");
        EXPECT_DOUBLE_EQ(stored("VALORMEDIO", aih).toDouble(), 803.86);
        EXPECT_EQ(stored("FOLHA || '/' || SEQUENCIA || '/' || MESCOMP || '/' || ANOCOMP", aih).toString(),
                  aih == 271650000010 ? "5/1/3/2016" : "5/2/3/2016");
        EXPECT_EQ(stored("CNES || ' ' || MESLIBE || '/' || ANOLIBE", aih).toString(), "2005417 3/2016");
        // Each case saves a new number, so the second case does not collide with the first.
        ++aih;
    }
}

TEST_F(LaudoForm, UnregisteredCpfIsAskedAbout)
{
    typeNewLaudo();
    form->edCpfsolicita->setProperty("digits", "11111111111");
    // Scripts a No for the question about the unregistered CPF.
    messages->answer(false);
    form->btConfirma->click();
    EXPECT_EQ(messages->texts(widgets::Messages::Kind::Question).size(), 1);
    EXPECT_TRUE(shown().isEmpty());
    // Two laudos are the demo's laudos of 3/2016. No must add none and keep the form in insert
    // mode.
    EXPECT_EQ(laudos(), 2) << "No stores nothing";
    EXPECT_FALSE(form->btConfirma->isHidden());
    EXPECT_EQ(form->edCpfsolicita->property("digits").toString(), "11111111111") << "the entries stay";
    EXPECT_EQ(form->edPaciente->text(), "MARIA DA PENHA");
    // With Yes, the same entries save and store the unregistered CPF.
    messages->answer(true);
    form->btConfirma->click();
    EXPECT_EQ(laudos(), 3);
    EXPECT_EQ(stored("CPFSOLICITA", 271650000010).toLongLong(), 11111111111LL);
}

TEST_F(LaudoForm, FullSheetKeepsTheSequenceAndTheSaveRefusesIt)
{
    // Fills sheet 4 with sequences 1 to 7, so leaving the year proposes 8, one past the highest.
    for (int s = 1; s <= 7; ++s)
        addLaudo(4, s, 3, 2016, kRegional, 271650000100 + s);
    form->btInclui->click();
    form->edFolha->setProperty("text", "4");
    form->edAnoExit();
    EXPECT_EQ(form->edSeq->text(), "8");
    // Sheet 9 holds sequence 20, the top of the range 1 to 20. The proposal has no room, so it
    // warns and leaves 0 in the field.
    addLaudo(9, 20, 3, 2016, kRegional, 271650000120);
    typeNewLaudo();
    form->edFolha->setProperty("text", "9");
    form->edSeq->setProperty("text", "0");
    form->edAnoExit();
    EXPECT_EQ(shown(), QStringList({"Essa folha já tem 20 seqüências"}));
    EXPECT_EQ(form->edSeq->text(), "0");
    messages->clear();
    form->btConfirma->click();
    // Confirm refuses sequence 0 as out of range.
    EXPECT_EQ(shown(), QStringList({"Sequência válida entre 1 e 20"}));
    // A sequence typed by the operator is taken.
    messages->clear();
    // 19 is free on sheet 9 and is taken even though the sheet was reported full.
    form->edSeq->setProperty("text", "19");
    form->btConfirma->click();
    EXPECT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
    EXPECT_EQ(stored("SEQUENCIA", 271650000010).toInt(), 19);
}

TEST_F(LaudoForm, FailedSaveIsReportedAndTheEntriesStay)
{
    // The check constraint makes the database reject this patient, so the save fails on the server
    // side.
    execVorq("alter table LAUDO add constraint CK_PACIENTE check (PACIENTE <> 'MARIA DA PENHA')");
    typeNewLaudo();
    form->btConfirma->click();
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors().first().startsWith("Não foi possível gravar o laudo")) << errors().first().toStdString();
    // The engine's reason, here the constraint's name, is carried in the message.
    EXPECT_TRUE(errors().first().contains("CK_PACIENTE")) << errors().first().toStdString();
    EXPECT_EQ(laudos(), 2);
    EXPECT_FALSE(form->btConfirma->isHidden());
    EXPECT_EQ(form->edAih->property("digits").toString(), "271650000010");
    EXPECT_EQ(form->cbPrest->property("key").toString(), kRegional);
    // Mended, the same entries save.
    form->edPaciente->setText("MARIA DA PENHA SILVA");
    form->btConfirma->click();
    EXPECT_EQ(laudos(), 3);
    EXPECT_EQ(form->edObserv->maxLength(), 50);
}

TEST_F(LaudoForm, AverageValueIsTheProceduresOnlyForANewLaudo)
{
    typeNewLaudo();
    // A new laudo's average value is the sum of its procedure's values.
    EXPECT_DOUBLE_EQ(form->edValormedio->property("value").toDouble(), 803.86) << "545.73 + 258.13";
    EXPECT_EQ(form->lbProced->text(), "PARTO CESARIANO");
    form->btCancela->click();
    filterMonth(3, 2016);
    load(1, 1);
    form->btAltera->click();
    EXPECT_EQ(form->lbOpcao->text(), "A");
    // The loaded laudo shows its stored value, and leaving the procedure while changing does not
    // recompute it.
    EXPECT_DOUBLE_EQ(form->edValormedio->property("value").toDouble(), 640.04);
    form->cbProced->setProperty("key", "0411010034");
    form->cbProcedExit();
    EXPECT_EQ(form->lbProced->text(), "PARTO CESARIANO");
    EXPECT_DOUBLE_EQ(form->edValormedio->property("value").toDouble(), 640.04) << "a change keeps its value";
}

TEST_F(LaudoForm, LoadChangeAndDelete)
{
    filterMonth(3, 2016);
    dm->dataset("quLaudo").fetchAll();
    // The demo has two laudos of 3/2016, both on sheet 1.
    ASSERT_EQ(dm->dataset("quLaudo").fetchedRows(), 2);
    load(1, 2);
    EXPECT_EQ(form->edPaciente->text(), QStringLiteral("JOÃO PAULO BARBOSA"));
    EXPECT_EQ(form->edAih->property("digits").toString(), "271650000005");
    // The stored integer is shown padded to the CPF's 11 digits.
    EXPECT_EQ(form->edCpfsolicita->property("digits").toString(), "01234567890") << "1234567890 padded";
    EXPECT_EQ(form->lbCpfsolicita->text(), QStringLiteral("ANA LÚCIA TENÓRIO"));
    EXPECT_EQ(form->lbCpfautoriza->text(), QStringLiteral("JOÃO BATISTA CAVALCANTE"));
    EXPECT_EQ(form->cbCarater->property("key").toString(), "01") << "stored as 1";
    EXPECT_EQ(form->lbCarater->text(), "ELETIVO");
    EXPECT_EQ(form->lbEspec->text(), QStringLiteral("CIRÚRGICA"));
    EXPECT_EQ(form->lbPrest->text(), "HOSPITAL REGIONAL DE ARAPIRACA");
    EXPECT_EQ(form->edMunintern->text(), "Arapiraca");
    EXPECT_EQ(form->cbMun->property("key").toString(), "2701407");
    EXPECT_EQ(form->rgSexo->property("itemIndex").toInt(), 0);
    EXPECT_EQ(form->edDatanasc->property("date").toDate(), QDate(1978, 11, 3));
    EXPECT_EQ(form->lbCons->text(), "1");
    EXPECT_FALSE(form->btInclui->isEnabled());
    EXPECT_TRUE(form->btAltera->isEnabled());
    EXPECT_TRUE(form->btExclui->isEnabled());
    // A loaded laudo's key fields (sheet, sequence, month, year) stay locked.
    for (QWidget* w : std::initializer_list<QWidget*>{form->edFolha, form->edSeq, form->edMes, form->edAno})
        EXPECT_FALSE(editable(w)) << w->objectName().toStdString();

    // Change: the identifying fields and the provider stay; everything else can change.
    form->btAltera->click();
    EXPECT_FALSE(editable(form->cbPrest));
    EXPECT_FALSE(form->spPrest->isEnabled());
    for (QWidget* w : std::initializer_list<QWidget*>{form->edAih, form->edDv, form->edMeslib, form->edAnolib,
                                                      form->cbCarater, form->cbEspec, form->cbProced})
        EXPECT_TRUE(editable(w)) << w->objectName().toStdString() << " without an earlier Incluir";
    form->edPaciente->setText("JOÃO PAULO BARBOSA FILHO");
    form->cbEspec->setProperty("key", "3");
    form->btConfirma->click();
    EXPECT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
    EXPECT_EQ(stored("PACIENTE", 271650000005).toString(), QStringLiteral("JOÃO PAULO BARBOSA FILHO"));
    EXPECT_EQ(stored("ESPECIALIDADE", 271650000005).toInt(), 3);
    // The sequence, part of the key, is unchanged by the change.
    EXPECT_EQ(stored("SEQUENCIA", 271650000005).toInt(), 2);
    EXPECT_TRUE(form->btConfirma->isHidden());
    db::Dataset& grid = dm->dataset("quLaudo");
    grid.fetchAll();
    bool listed = false;
    // The grid must show the changed row, which means it was reread after the save.
    for (int row = 0; row < grid.fetchedRows(); ++row)
        listed = listed ||
                 grid.valueAt(row, grid.fieldIndex("PACIENTE")).toString() == QStringLiteral("JOÃO PAULO BARBOSA FILHO");
    EXPECT_TRUE(listed) << "the grid shows the changed row";

    // Deletion: No changes nothing, Yes renumbers the sheet.
    for (int s = 3; s <= 5; ++s)
        addLaudo(1, s, 3, 2016, kRegional, 271650000100 + s);
    filterMonth(3, 2016);
    load(1, 2);
    // No must leave the sheet and the loaded laudo as they were.
    messages->answer(false);
    form->btExclui->click();
    EXPECT_EQ(sheet(1, 3, 2016).size(), 5);
    EXPECT_TRUE(form->btExclui->isEnabled());
    EXPECT_EQ(form->edSeq->text(), "2");
    messages->answer(true);
    // Yes deletes sequence 2, and the highest laudo, sequence 5 (271650000105), moves into it, so
    // the sheet stays without gaps.
    form->btExclui->click();
    EXPECT_EQ(messages->texts(widgets::Messages::Kind::Question),
              QStringList({"CONFIRMA EXCLUSÃO?", "CONFIRMA EXCLUSÃO?"}));
    const QList<QPair<int, qint64>> renumbered = {
        {1, 271650000004}, {2, 271650000105}, {3, 271650000103}, {4, 271650000104}};
    EXPECT_EQ(sheet(1, 3, 2016), renumbered);
    EXPECT_FALSE(form->btExclui->isEnabled()) << "reset";
    // After the reset the grid keeps the month filter, bound to the parameters p2 and p3.
    EXPECT_EQ(grid.sqlText(), "select * from laudo where anocomp > 2006 and anocomp = :p2 and mescomp = :p3 "
                              "order by anocomp desc,mescomp desc,folha desc,sequencia desc");
    grid.fetchAll();
    EXPECT_EQ(grid.fetchedRows(), 4) << "the grid reloaded with its filter";
}

TEST_F(LaudoForm, StoredSexOtherThanOneOrThreeLoadsWithNone)
{
    // A stored SEXO of 2 maps to no button, since only 1 and 3 are recognised.
    execVorq("update LAUDO set SEXO = 2 where SEQUENCIA = 1");
    filterMonth(3, 2016);
    load(1, 1);
    EXPECT_EQ(form->rgSexo->property("itemIndex").toInt(), -1);
    form->btAltera->click();
    form->btConfirma->click();
    // A change must then ask for a sex before saving.
    EXPECT_EQ(shown(), QStringList({"Selecione o sexo"}));
}

TEST_F(LaudoForm, DoubleClickOnAnEmptyGridDoesNothing)
{
    // The first double-click comes before any filter and the second on a month with no laudos;
    // neither may load anything.
    form->grNomeDblClick();
    filterMonth(7, 2016);
    form->grNomeDblClick();
    EXPECT_TRUE(form->btInclui->isEnabled());
    EXPECT_EQ(form->lbCons->text(), "");
}

TEST_F(LaudoForm, LeavingFieldsFillsAndWarns)
{
    // Sheet 5 holds sequence 1 with another provider, so the proposal is 2 and choosing kGeral
    // warns.
    addLaudo(5, 1, 3, 2016, kMaternidade, 271650000020);
    form->btInclui->click();
    form->edFolha->setProperty("text", "5");
    form->edAnoExit();
    EXPECT_EQ(form->edSeq->text(), "2");
    form->cbPrest->setProperty("key", kGeral);
    form->cbPrestExit();
    EXPECT_EQ(shown(), QStringList({"Existem registros usando outro CNES nesta folha"}));
    EXPECT_EQ(form->cbPrest->property("key").toString(), kGeral) << "a warning: the choice stays";
    EXPECT_EQ(form->lbPrest->text(), "HOSPITAL GERAL DO ESTADO");
    EXPECT_EQ(form->edCodmunintern->text(), "2704302");
    EXPECT_EQ(form->edMunintern->text(), QStringLiteral("Maceió"));

    struct Number {
        const char* digits;
        int dv;
        const char* warning;
    };
    // For 271650000010 the valid check digit is 4, as the last case shows, so 3 is refused. Number
    // 099 is missing from the distribution, 001 is used in another release month, and an empty AIH
    // is named.
    const Number numbers[] = {
        {"271650000010", 3, "Dígito verificador da Aih inválido"},
        {"271650000099", 5, "Aih não cadastrada na distribuição"},
        {"271650000001", 6, "Aih já utilizada em outro mês/ano de liberação"},
        {"", 0, "AIH não preenchida"},
        {"271650000010", 4, nullptr},
    };
    for (const Number& n : numbers) {
        SCOPED_TRACE(n.digits);
        messages->clear();
        form->edAih->setProperty("digits", n.digits);
        form->edDv->setProperty("value", n.dv);
        form->edDvExit();
        EXPECT_EQ(shown(), n.warning ? QStringList({QString::fromUtf8(n.warning)}) : QStringList());
    }

    form->cbCarater->setProperty("key", "02");
    form->cbCaraterExit();
    EXPECT_EQ(form->lbCarater->text(), QStringLiteral("URGÊNCIA"));
    // An empty key clears the description.
    form->cbCarater->setProperty("key", "");
    form->cbCaraterExit();
    EXPECT_EQ(form->lbCarater->text(), "");
    form->cbEspec->setProperty("key", "2");
    form->cbEspecExit();
    EXPECT_EQ(form->lbEspec->text(), QStringLiteral("OBSTETRÍCIA"));

    // Leaving the birth date picks item 0 only when no sex was chosen; a chosen sex stays.
    form->edDatanascExit();
    EXPECT_EQ(form->rgSexo->property("itemIndex").toInt(), 0) << "Masculino when none was chosen";
    form->rgSexo->setProperty("itemIndex", 1);
    form->edDatanascExit();
    EXPECT_EQ(form->rgSexo->property("itemIndex").toInt(), 1);

    form->edCpfautoriza->setProperty("digits", "98765432100");
    form->edCpfautorizaExit();
    EXPECT_EQ(form->lbCpfautoriza->text(), QStringLiteral("MARIA JOSÉ BRANDÃO"));
    // An unregistered CPF on exit leaves the earlier name in place.
    form->edCpfautoriza->setProperty("digits", "11111111111");
    form->edCpfautorizaExit();
    EXPECT_EQ(form->lbCpfautoriza->text(), QStringLiteral("MARIA JOSÉ BRANDÃO")) << "an unknown CPF leaves the name";
}

TEST_F(LaudoForm, LeavingTheYearProposesOnlyInANewLaudo)
{
    // A real focus change needs an active window. Without one, the Tab would not trigger the
    // year's exit handler.
    QApplication::setActiveWindow(form.get());
    form->btInclui->click();
    form->edFolha->setText("1");
    form->edAno->setFocus();
    QTest::keyClick(form->edAno, Qt::Key_Tab);
    // Sheet 1 of 3/2016 holds sequences 1 and 2, so 3 is proposed.
    EXPECT_EQ(form->edSeq->text(), "3") << "the exit runs when the focus leaves";
    // A loaded laudo's sequence is its key: tabbing through does not touch it.
    form->btCancela->click();
    filterMonth(3, 2016);
    load(1, 1);
    form->edAno->setFocus();
    QTest::keyClick(form->edAno, Qt::Key_Tab);
    EXPECT_EQ(form->edSeq->text(), "1");
}

TEST_F(LaudoForm, SearchCheckDigitWarnings)
{
    // Turns on the AIH filter, whose own number and check-digit fields are checked the same way as
    // the laudo's.
    form->chAih->setChecked(true);
    struct Case {
        const char* digits;
        int dv;
        const char* warning;
    };
    const Case cases[] = {
        {"", 5, "AIH não preenchida"},
        {"271650000011", 6, "Dígito verificador da Aih inválido"}, // its digit is 5
        {"271650000099", 5, "Aih não cadastrada na distribuição"},
    };
    for (const Case& c : cases) {
        messages->clear();
        form->pqAih->setProperty("digits", c.digits);
        form->pqDv->setProperty("value", c.dv);
        form->pqDvExit();
        EXPECT_EQ(shown(), QStringList({QString::fromUtf8(c.warning)}));
    }
    messages->clear();
    // A valid pair with no warning lets the search find the one laudo with that number.
    form->pqAih->setProperty("digits", "271650000005");
    form->pqDv->setProperty("value", numbers::checkDigit(271650000005LL));
    form->pqDvExit();
    EXPECT_TRUE(shown().isEmpty());
    form->btPesq->click();
    EXPECT_EQ(form->grNome->model()->rowCount(), 1);
}

TEST_F(LaudoForm, ButtonsOpenTheirDialogs)
{
    // The first four buttons open a dialog each, recorded in `opened`.
    for (QToolButton* b : {form->spPrest, form->SpeedButton2, form->SpeedButton3, form->SpeedButton4})
        b->click();
    // Both buttons open fmConprof, and lbProf records which one asked: 1 or 2.
    form->SpeedButton5->click();
    EXPECT_EQ(professionals->lbProf->text(), "1");
    form->SpeedButton6->click();
    EXPECT_EQ(professionals->lbProf->text(), "2");
    EXPECT_EQ(opened, QStringList({"fmConprest", "fmConcara", "fmConespec", "fmConproced", "fmConprof", "fmConprof"}));
}

TEST_F(LaudoForm, AChangeCannotTakeANumberAnotherLaudoHolds)
{
    // Sheet 1 of 03/2016: sequence 1 holds 271650000004, sequence 2 271650000005.
    filterMonth(3, 2016);
    load(1, 2);
    form->btAltera->click();
    // This is sequence 1's number in the same month, so the change must be refused.
    form->edAih->setProperty("digits", "271650000004");
    form->edDv->setProperty("value", numbers::checkDigit(271650000004LL));
    form->btConfirma->click();
    EXPECT_EQ(shown(), QStringList({"Aih já utilizada nesse mês"}));
    // Still one laudo with that number, and the loaded laudo keeps its sequence.
    EXPECT_EQ(vorq("select count(*) from LAUDO where NUMAIH = 271650000004").toInt(), 1);
    EXPECT_EQ(stored("SEQUENCIA", 271650000005).toInt(), 2);
    EXPECT_FALSE(form->btConfirma->isHidden()) << "the entries stay for another number";

    // A number no laudo holds is taken.
    messages->clear();
    // A free number is accepted, and the laudo keeps sequence 2.
    form->edAih->setProperty("digits", "271650000020");
    form->edDv->setProperty("value", numbers::checkDigit(271650000020LL));
    form->btConfirma->click();
    EXPECT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
    EXPECT_EQ(stored("SEQUENCIA", 271650000020).toInt(), 2);
}

TEST_F(LaudoForm, ALoadedLaudoKeepsItsProviderAndItsAverageValue)
{
    const struct {
        const char* what;
        bool includedBefore;
    } cases[] = {{"fresh form", false}, {"after an earlier Incluir", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // An earlier Incluir and Cancel must not leave insert-mode behaviour on the next loaded
        // laudo.
        if (c.includedBefore) {
            typeNewLaudo();
            form->btCancela->click();
        }
        filterMonth(3, 2016);
        load(1, 1);
        EXPECT_FALSE(form->spPrest->isEnabled()) << "loaded";
        EXPECT_FALSE(editable(form->cbPrest)) << "loaded";
        // Leaving the procedure of a loaded laudo does not recompute its value.
        form->cbProced->setProperty("key", "0411010034");
        form->cbProcedExit();
        EXPECT_DOUBLE_EQ(form->edValormedio->property("value").toDouble(), 640.04);
        form->btAltera->click();
        EXPECT_FALSE(form->spPrest->isEnabled()) << "changing";
        form->btConfirma->click();
        EXPECT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
        EXPECT_DOUBLE_EQ(stored("VALORMEDIO", 271650000004).toDouble(), 640.04);
        EXPECT_EQ(stored("CNES", 271650000004).toString(), kRegional);
        // The lock is tied to a loaded laudo only; the reset after saving lifts it.
        EXPECT_TRUE(form->spPrest->isEnabled()) << "the reset gives it back";
    }
}

TEST_F(LaudoForm, APartialNumberOrCpfIsNamedAndNothingIsStored)
{
    // The AIH has 12 digits, so an 11-digit entry is partial. For CPFs, 5 of 11 digits are
    // partial.
    const QString aih = QStringLiteral("AIH: preencha todos os 12 dígitos ou deixe o campo em branco");
    const struct {
        const char* what;
        widgets::MaskedEdit* edit;
        const char* digits;
        QString message;
    } cases[] = {
        {"requesting CPF", form->edCpfsolicita, "12345",
         "CPF Médico Solicitante: preencha todos os 11 dígitos ou deixe o campo em branco"},
        {"authorising CPF", form->edCpfautoriza, "98765",
         "CPF Médico Autorizador: preencha todos os 11 dígitos ou deixe o campo em branco"},
        {"AIH", form->edAih, "27165000001", aih},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        messages->clear();
        typeNewLaudo();
        c.edit->setProperty("digits", c.digits);
        // Yes is scripted so that a question, if one came, would let the save go through. The
        // check that no question was asked therefore carries weight.
        messages->answer(true);
        form->btConfirma->click();
        EXPECT_EQ(shown(), QStringList({c.message}));
        EXPECT_TRUE(messages->texts(widgets::Messages::Kind::Question).isEmpty()) << "not asked about";
        EXPECT_EQ(laudos(), 2);
        EXPECT_FALSE(form->btConfirma->isHidden());
        // Cancel resets the form, so each case starts from a fresh new laudo.
        form->btCancela->click();
    }

    // Leaving the check digit and the filter say the same of a partial AIH.
    messages->clear();
    // A 7-digit AIH is named three times: when leaving the laudo's check digit, when leaving the
    // filter's check digit, and on the search.
    form->edAih->setProperty("digits", "2716500");
    form->edDvExit();
    form->chAih->setChecked(true);
    form->pqAih->setProperty("digits", "2716500");
    form->pqDvExit();
    form->btPesq->click();
    EXPECT_EQ(shown(), QStringList({aih, aih, aih}));
    // The search stops at the partial AIH, so the grid's dataset is never opened.
    EXPECT_FALSE(dm->dataset("quLaudo").isOpen()) << "no filter ran";
}

TEST_F(LaudoForm, DeletingFromAStaleGridMovesOnlyALaudoFromAbove)
{
    // Sheet 4 of 3/2016 gets sequences 1 to 5, AIH numbers 271650000101 to 271650000105.
    for (int s = 1; s <= 5; ++s)
        addLaudo(4, s, 3, 2016, kRegional, 271650000100 + s);
    filterMonth(3, 2016);
    // Loads sequence 5, then changes the sheet behind the form's back.
    load(4, 5);
    // Meanwhile another operator deleted sequence 2, and sequence 5 took its place.
    execVorq("delete from LAUDO where FOLHA = 4 and SEQUENCIA = 2 and MESCOMP = 3 and ANOCOMP = 2016");
    execVorq("update LAUDO set SEQUENCIA = 2 where FOLHA = 4 and SEQUENCIA = 5 and MESCOMP = 3 and ANOCOMP = 2016");
    messages->answer(true);
    // The deletion addresses sequence 5, which no longer exists. Nothing is deleted, and nothing
    // lies above 5 to move.
    form->btExclui->click();
    const QList<QPair<int, qint64>> closed = {
        {1, 271650000101}, {2, 271650000105}, {3, 271650000103}, {4, 271650000104}};
    EXPECT_EQ(sheet(4, 3, 2016), closed) << "nothing above the freed sequence, nothing moves";

    // From a fresh grid the highest laudo still moves into the freed sequence.
    filterMonth(3, 2016);
    // Reloaded, sequence 3 is deleted, and the highest laudo, sequence 4 (271650000104), moves
    // into 3.
    load(4, 3);
    messages->answer(true);
    form->btExclui->click();
    const QList<QPair<int, qint64>> renumbered = {{1, 271650000101}, {2, 271650000105}, {3, 271650000104}};
    EXPECT_EQ(sheet(4, 3, 2016), renumbered);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('|').toStdString();
}

// The filter lists every year after 2006, the year editor only its range: a
// change or deletion still addresses the row that was loaded.
TEST_F(LaudoForm, AYearBeyondTheEditorActsOnTheLoadedLaudoOnly)
{
    // The year editor's maximum. A laudo one year beyond it is listed by the sheet filter but
    // cannot be shown in the editor.
    const int shownYear = static_cast<int>(form->edAno->maximum());
    const int beyond = shownYear + 1;
    // Same sheet, sequence and month in two years, so only the year tells them apart.
    addLaudo(7, 1, 3, beyond, kRegional, 271650000030, QStringLiteral("ALÉM"));
    addLaudo(7, 1, 3, shownYear, kRegional, 271650000031, QStringLiteral("DENTRO"));
    filterSheet(7);
    // The four-argument load picks the laudo beyond the editor's range.
    load(7, 1, 3, beyond);
    form->btAltera->click();
    form->edPaciente->setText(QStringLiteral("ALÉM ALTERADO"));
    form->btConfirma->click();
    EXPECT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
    EXPECT_EQ(stored("PACIENTE", 271650000030).toString(), QStringLiteral("ALÉM ALTERADO"));
    // The save must keep the loaded year, not the one the editor could hold.
    EXPECT_EQ(stored("ANOCOMP", 271650000030).toInt(), beyond);
    EXPECT_EQ(stored("PACIENTE", 271650000031).toString(), QStringLiteral("DENTRO"));

    filterSheet(7);
    load(7, 1, 3, beyond);
    messages->answer(true);
    form->btExclui->click();
    // The deletion removes only the laudo that was loaded; the one inside the range stays.
    EXPECT_EQ(vorq("select count(*) from LAUDO where NUMAIH = 271650000030").toInt(), 0);
    EXPECT_EQ(stored("PACIENTE", 271650000031).toString(), QStringLiteral("DENTRO"));
}
