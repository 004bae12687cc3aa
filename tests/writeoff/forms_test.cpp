// The write-off forms driven through their controls: the two imports, the
// three consultations, the municipal parameters and the monthly clean-up.
#include "core/numbers.h"
#include "importfixture.h"
#include "schema/schema.h"
#include "tests/support/workinput.h"
#include "vorqfiles.h"
#include "widgets/datagrid.h"
#include "widgets/longoperation.h"
#include "widgets/lookupcombo.h"
#include "widgets/maskededit.h"
#include "widgets/numericedit.h"
#include "widgets/radiogroup.h"
#include "writeoff/consultations.h"
#include "writeoff/importform.h"
#include "writeoff/parameters.h"
#include "writeoff/vorqmun.h"
#include "writeoff/vorqmunwin.h"
#include "writeoff/writeoffrules.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeView>

#include <functional>
#include <new>
#include <stdexcept>

using namespace talvera;
using namespace talvera::writeoff;
using namespace talvera::test;
using Kind = widgets::Messages::Kind;
using talvera::test::InputDuringWork;

namespace {

// Any rows a lazily fetching model has not loaded yet are fetched first, since rowCount() reports
// only loaded rows. The column's display texts are then returned in row order, and an empty model
// gives an empty list.
QStringList gridColumn(QAbstractItemModel* model, int column)
{
    while (model->canFetchMore({}))
        model->fetchMore({});
    QStringList out;
    for (int r = 0; r < model->rowCount(); ++r)
        out << model->index(r, column).data().toString();
    return out;
}

// ------------------------------------------------------------- DOS import

class DosFormTest : public WriteOffTest {
protected:
    // The form under test, rebuilt on the fixture's data module for each test and shown before any
    // control is touched.
    std::unique_ptr<TfmVorqmun> form;
    // The directory that SetUp fills with DOS files. Its name has a blank and accents, so the
    // import must cope with such paths.
    QString files;

    // Two records are written for competence "0316". The summary checked below counts the second
    // record as already written off, so a confirmed import writes off exactly one number and
    // reports one hospital included.
    void SetUp() override
    {
        WriteOffTest::SetUp();
        form = std::make_unique<TfmVorqmun>(*dm);
        form->show();
        files = dir.file(QStringLiteral("Importação de março"));
        QDir().mkpath(files);
        writeVorqFiles(files,
                       {{nAih(271610000010), "0316", "2700300", "2700300", "JOS\x90 DA CONCEI\x80\xC7O", "99887766000155"},
                        {nAih(271610000001), "0316", "2700300", "2700300", "JA BAIXADO", "12345678000199"}},
                       {{"99887766000155", "HOSPITAL S\xC7O JOS\x90"}});
    }
    // The answer is queued before the click because the question is asked inside the click.
    // Passing confirm=false lets a test follow the refusal path, where nothing is written.
    void import(const QString& path, bool confirm = true)
    {
        messages->clear();
        messages->answer(confirm);
        form->findChild<QWidget*>("edAno")->setProperty("value", 2016);
        form->findChild<QWidget*>("edMes")->setProperty("value", 3); // competence "0316", processed as 2016/3
        form->findChild<QLineEdit*>("edPath")->setText(path);
        form->findChild<QPushButton*>("Button1")->click();
    }
};

// The import is refused first, then confirmed on the same files, and the tree's selection is then
// pushed into the path field.
TEST_P(DosFormTest, ImportsFromTheTypedDirectory)
{
    // The import must leave the process's working directory as it found it, so the directory is
    // recorded here and compared at the end.
    const QString current = QDir::currentPath();
    import(files, false);
    EXPECT_EQ(messages->texts(Kind::Question), QStringList({"Confirma importação dos dados?"}));
    EXPECT_TRUE(shown().isEmpty());
    // The 5 rows are the fixture's own. A refused question leaves TBBAIXA untouched.
    EXPECT_EQ(one("select count(*) from TBBAIXA"), "5");

    import(files);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('|').toStdString();
    EXPECT_EQ(shown(), QStringList({"Fim da carga"}));
    // The summary counts come from the two records: 2 read, the first written off, the second
    // found already written off, one hospital and one municipality.
    EXPECT_EQ(lastSummary(), "Registros do mês lidos: 2\nNúmeros baixados: 1\nNúmeros já baixados anteriormente: 1\n"
                             "Números não distribuídos: 0\nNúmeros ilegíveis: 0\nHospitais incluídos: 1\n"
                             "Municípios registrados: 1");
    EXPECT_EQ(one("select NOMEPAC, CGC_HSP from TBBAIXA where NUMERO = 271610000010"),
              QString("JOSÉ DA CONCEIÇÃO|99887766000155"));
    EXPECT_EQ(one("select NOM_HSP from TBHOSP where CGC_HSP = '99887766000155'"), QString("HOSPITAL SÃO JOSÉ"));
    EXPECT_EQ(QDir::currentPath(), current);

    // The tree puts the directory it shows into the path.
    auto* tree = form->findChild<QTreeView*>("DirectoryListBox1");
    // The index is taken from the tree's own QFileSystemModel so the selection is a real entry.
    // The click handler is then called directly, and the path it writes back uses native
    // separators.
    tree->setCurrentIndex(static_cast<QFileSystemModel*>(tree->model())->index(files));
    form->DirectoryListBox1Click();
    EXPECT_EQ(form->edPath->text(), QDir::toNativeSeparators(files));
}

TEST_P(DosFormTest, RefusalsAndFailuresWriteNothing)
{
    // Every failure below must leave this snapshot of the written tables unchanged.
    const QStringList before = writtenTables();
    import(dir.file("sem arquivos"));
    EXPECT_EQ(shown(), QStringList({"Arquivo F110.DBF não existe nesse diretório"}));
    EXPECT_TRUE(messages->texts(Kind::Question).isEmpty());

    // A damaged file is refused before the question.
    QFile f110(files + "/F110.DBF");
    ASSERT_TRUE(f110.open(QIODevice::ReadWrite));
    const QByteArray whole = f110.readAll();
    f110.resize(whole.size() - 100);
    f110.close();
    import(files);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors().first().startsWith("O arquivo F110.DBF está incompleto")) << errors().first().toStdString();
    EXPECT_TRUE(messages->texts(Kind::Question).isEmpty());
    // The file is restored so that the last step gets past the file checks and fails only when
    // writing.
    f110.open(QIODevice::WriteOnly);
    f110.write(whole);
    f110.close();

    // A failure while writing: reported with the database's text, no "Fim da carga".
    failInsertsInto("TBBAIXAMES");
    import(files);
    EXPECT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors().first().startsWith("Não foi possível importar os dados do VORQ; nada foi gravado:"));
    EXPECT_TRUE(errors().first().contains("falha provocada pelo teste"));
    EXPECT_EQ(writtenTables(), before);
}

// Any failure of an import, whatever raised it, is the import's own message.
class ImportProbe : public writeoff::ImportForm {
public:
    // runImport is protected in ImportForm, so this subclass exposes it to the test. The form has
    // no parent widget.
    explicit ImportProbe(DataModule& dm) : ImportForm(dm, "fmProbe", QStringLiteral("Importação"), nullptr) {}
    using ImportForm::runImport;
};

// Each case throws an exception that is not a database error from inside the import's work. The
// reported error still starts with the import's prefix, includes the expected text and is never
// followed by "Fim da carga".
TEST_P(DosFormTest, AnyFailureOfAnImportIsToldAsTheImports)
{
    ImportProbe probe(*dm);
    // For std::length_error, the text is the exception's own what(). For std::bad_alloc, the
    // form's own wording is expected instead.
    const struct {
        std::function<void()> fail;
        const char* told;
    } cases[] = {
        {[] { throw std::bad_alloc(); }, "Memória insuficiente"},
        {[] { throw std::length_error("vector::reserve"); }, "vector::reserve"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.told);
        messages->clear();
        // The work always throws, so the empty result returned afterwards is never reached. It is
        // there only to match the callback's return type.
        probe.runImport([&](const Progress&, ImportSummary&) -> db::WriteResult {
            c.fail();
            return {};
        });
        ASSERT_EQ(errors().size(), 1);
        EXPECT_TRUE(errors().first().startsWith("Não foi possível importar os dados do VORQ; nada foi gravado:"))
            << errors().first().toStdString();
        EXPECT_TRUE(errors().first().contains(QString::fromUtf8(c.told))) << errors().first().toStdString();
        EXPECT_TRUE(shown().isEmpty());
    }
}

// --------------------------------------------------------- Windows import

class WindowsFormTest : public WriteOffTest {
protected:
    // Unlike the DOS form, this form's controls are reached as public members rather than through
    // findChild.
    std::unique_ptr<TfmVorqmunwin> form;
    void SetUp() override
    {
        WriteOffTest::SetUp();
        form = std::make_unique<TfmVorqmunwin>(*dm);
        form->show();
    }
    // The answer is always yes, so every question this form asks is confirmed.
    void import(const QString& path)
    {
        messages->clear();
        messages->answer(true);
        form->edAno->setProperty("value", 2016);
        form->edMes->setProperty("value", 3);
        form->edPath->setText(path);
        form->Button1->click();
    }
};

// The copied source is named from its folder and file, both with blanks and accents. lbMun shows
// the municipality read from the source's TABMUN, and both laudos' numbers are written off for
// month 3 of 2016.
TEST_P(WindowsFormTest, ImportsTheChosenDatabase)
{
    // A copy of the demo Vorq database, in a folder with blanks and accents:
    // two laudos released in March 2016, numbers not yet written off.
    const QString folder = dir.file("Cópia do VORQ");
    QDir().mkpath(folder);
    const QString source = folder + "/VORQ ARAPIRACA.GDB";
    ASSERT_TRUE(QFile::copy(dir.file("VORQ.GDB"), source));
    import(source);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('|').toStdString();
    EXPECT_EQ(form->lbMun->text(), "Arapiraca");
    EXPECT_EQ(shown(), QStringList({"Fim da carga"}));
    EXPECT_TRUE(lastSummary().startsWith("Registros do mês lidos: 2\nNúmeros baixados: 2\n"))
        << lastSummary().toStdString();
    EXPECT_EQ(rows("select NUMERO, CGC_HSP from TBBAIXA where ANOPROC = 2016 and MESPROC = 3 order by NUMERO"),
              QStringList({"271650000004|12345678000199", "271650000005|12345678000199"}));

    // Shown again, the form forgets the last municipality.
    form->hide();
    form->show();
    EXPECT_EQ(form->lbMun->text(), "");
}

// First a file that is not a database is tried, then a real copy whose TABMUN is emptied. Both are
// refused before the question, and neither changes the installation's tables.
TEST_P(WindowsFormTest, UnusableSources)
{
    const QStringList before = writtenTables();
    const QString junk = dir.file("planilha.xls");
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("isto não é um banco de dados");
    f.close();
    import(junk);
    ASSERT_EQ(errors().size(), 1);
    // The error names the path that could not be opened.
    EXPECT_TRUE(errors().first().contains(junk)) << errors().first().toStdString();
    EXPECT_TRUE(messages->texts(Kind::Question).isEmpty());
    EXPECT_EQ(form->lbMun->text(), "");

    const QString empty = dir.file("VORQ SEM MUNICIPIO.GDB");
    ASSERT_TRUE(QFile::copy(dir.file("VORQ.GDB"), empty));
    {
        db::Database vorq;
        vorq.setDatabaseName(empty);
        db::Query q(vorq);
        q.setSql("delete from TABMUN");
        q.execSql();
        vorq.close();
    }
    import(empty);
    // A source with no municipality row is refused with its own message rather than a database
    // error.
    EXPECT_EQ(shown(), QStringList({"arquivo não contém dados na tabela para indicar o município de referência"}));
    EXPECT_TRUE(messages->texts(Kind::Question).isEmpty());
    EXPECT_EQ(writtenTables(), before);
}

// ---------------------------------------------------------- consultations

TEST(WriteOffSearch, FiltersInTheirOrderWithBoundParameters)
{
    // Even an empty filter keeps the condition anoproc > 2005 and the fixed ordering.
    EXPECT_EQ(writeOffSearch({}).sql, "select * from TBBAIXA where anoproc > 2005 order by ANOPROC, MESPROC, MUNATEN, "
                                      "NUMERO");
    // Every field is set, so the full order of conditions can be checked: number, municipality,
    // year, month, then patient.
    WriteOffFilter all;
    all.number = 271610000001.0;
    all.municipality = "2700300";
    all.year = 2016;
    all.month = 2;
    all.patient = "D'ÁVILA; DROP";
    const Statement s = writeOffSearch(all);
    // Each set field adds one condition with the next numbered parameter, in a fixed order. The
    // patient's text, quote and semicolon included, travels only as a bound value wrapped in %,
    // never inside the SQL text.
    EXPECT_EQ(s.sql, "select * from TBBAIXA where anoproc > 2005 and numero = :p1 and munaten = :p2 and anoproc = :p3 "
                     "and mesproc = :p4 and nomepac like :p5 order by ANOPROC, MESPROC, MUNATEN, NUMERO");
    EXPECT_EQ(s.params, QVariantList({271610000001.0, "2700300", 2016, 2, "%D'ÁVILA; DROP%"}));
    WriteOffFilter two;
    // A month of 0 still counts as set. The two parameters are numbered from the first, giving {0,
    // "%SILVA%"}.
    two.month = 0;
    two.patient = "SILVA";
    EXPECT_EQ(writeOffSearch(two).params, QVariantList({0, "%SILVA%"}));
}

class ConsultationTest : public WriteOffTest {};

// The row from 2005 is inserted so that the base condition anoproc > 2005 can be seen hiding it
// from every search below.
TEST_P(ConsultationTest, WrittenOffNumbersByFilter)
{
    exec("insert into TBBAIXA (NUMERO, DV, ANOPROC, MESPROC, MUNORIG, MUNATEN, NOMEPAC, CGC_HSP) "
         "values (271610000004, 4, 2005, 2, '2700300', '2700300', 'ANTIGO DA SILVA', '12345678000199')");
    TfmCbaixa form(*dm);
    form.show();
    auto* model = form.grNome->model();
    QStringList titles;
    for (int c = 0; c < model->columnCount(); ++c)
        titles << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(titles, QStringList({"Nº Aih/Apac", "Nome do Paciente", "Município de Atendimento", "Mês Proc",
                                   "Ano Proc", "Nome do Prestador", "CNPJ", "Categoria"}));
    // The grid stays empty until the first search.
    EXPECT_EQ(model->rowCount(), 0);
    form.btPesqClick();
    QStringList numbersShown;
    // The expected texts are built with the same formatting and check digit the grid uses, rather
    // than written out by hand.
    for (qint64 n : {271610000001, 271610000002, 271610000003, 271650000001, 271650000002})
        numbersShown << numbers::displayText(n, numbers::checkDigit(n));
    EXPECT_EQ(gridColumn(model, 0), numbersShown);
    // The grid joins in names: the municipality of care, the provider and its category, and a CNPJ
    // formatted with punctuation.
    EXPECT_EQ(model->index(0, 2).data().toString(), "Arapiraca");
    EXPECT_EQ(model->index(0, 5).data().toString(), "Hospital Regional de Arapiraca");
    EXPECT_EQ(model->index(0, 6).data().toString(), "12.345.678/0001-99");
    EXPECT_EQ(model->index(3, 7).data().toString(), "AIH´s p/ cirurgias eletivas");

    struct Case {
        const char* what;
        std::function<void()> set;
        int rows;
    };
    auto tick = [&](QCheckBox* box) { box->setChecked(true); };
    // The cases build on each other, each set() changing only what it names. For example, year
    // 2015 gives 0 rows and 2006 gives 0, while unticking the year and asking for month 2 gives 5
    // rows.
    const Case cases[] = {
        {"year 2016", [&] { tick(form.chAno); form.edAno->setProperty("value", 2015); }, 0},
        {"year 2006", [&] { form.edAno->setProperty("value", 2006); }, 0},
        {"no year, month 2", [&] { form.chAno->setChecked(false); tick(form.chMes); form.edMes->setProperty("value", 2); }, 5},
        {"patient", [&] { tick(form.chPac); form.edPac->setText("SILVA"); }, 1},
        {"municipality of care", [&] { form.chPac->setChecked(false); tick(form.chMun); form.cbMun->setProperty("key", "2704302"); }, 0},
        {"no municipality chosen", [&] { form.cbMun->setProperty("key", ""); }, 0},
        {"number", [&] { form.chMun->setChecked(false); tick(form.chAih); form.edNumero->setProperty("digits", "271610000002"); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        form.btPesqClick();
        EXPECT_EQ(gridColumn(model, 0).size(), c.rows);
    }
    // Ticking a filter's box shows its field and unticking it hides the field again.
    EXPECT_TRUE(form.edNumero->isVisible());
    EXPECT_FALSE(form.edPac->isVisible());

    // A partial number is named and searches nothing.
    messages->clear();
    // A number with fewer than 12 digits is named in a message, and the grid left by the previous
    // search is emptied.
    form.edNumero->setProperty("digits", "2716100");
    form.btPesqClick();
    EXPECT_EQ(shown(), QStringList({"Nº Aih/Apac: preencha todos os 12 dígitos ou deixe o campo em branco"}));
    EXPECT_EQ(model->rowCount(), 0);

    // A ticked number left empty stops the search with nothing on show.
    form.edNumero->setProperty("digits", "");
    // With the number box ticked and the field empty, the search throws DatabaseError out of
    // btPesqClick and the grid stays empty.
    EXPECT_THROW(form.btPesqClick(), db::DatabaseError);
    EXPECT_EQ(model->rowCount(), 0);

    // The patient's name is upper-cased as it is typed.
    form.chPac->setChecked(true);
    form.edPac->clear();
    QTest::keyClicks(form.edPac, "silva ");
    // These letters are sent as key events that carry only text, with no key code. Each one must
    // still be upper-cased as it arrives.
    for (const QString& letter : {QStringLiteral("ç"), QStringLiteral("ã")}) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, letter);
        QCoreApplication::sendEvent(form.edPac, &key);
    }
    EXPECT_EQ(form.edPac->text(), "SILVA ÇÃ");
}

// In rgBanco, index 0 is the archive (TALVERA10.GDB) and index 1 is the main database. Closing a
// consultation must leave dbAih reconnected to the main database.
TEST_P(ConsultationTest, ArchiveAndBackToTheMainDatabase)
{
    TfmCbaixa form(*dm);
    form.show();
    form.rgBanco->setProperty("itemIndex", 0);
    form.chooseDatabase();
    EXPECT_EQ(dm->dbAih.databaseName(), dir.file("TALVERA10.GDB"));
    form.btPesqClick();
    EXPECT_EQ(gridColumn(form.grNome->model(), 1), QStringList({"JOSEFA BEZERRA"}));
    // Switching empties the grid until the next search.
    form.rgBanco->setProperty("itemIndex", 1);
    form.chooseDatabase();
    // Switching databases empties the grid until the next search.
    EXPECT_EQ(form.grNome->model()->rowCount(), 0);
    form.rgBanco->setProperty("itemIndex", 0);
    form.chooseDatabase();
    form.close();
    // The form's close puts the shared dbAih back on the configured main database.
    EXPECT_EQ(dm->dbAih.databaseName(), dm->settings.aih);
    EXPECT_TRUE(dm->dbAih.connected());

    // Columns 0 and 2 hold the year and the municipality names. In the archive, column 1 shows the
    // single month held there, 7.
    TfmBaixamun months(*dm);
    months.show();
    EXPECT_EQ(gridColumn(months.grNome->model(), 2), QStringList({"Arapiraca", "Campo Alegre"}));
    EXPECT_EQ(gridColumn(months.grNome->model(), 0), QStringList({"2016", "2016"}));
    months.rgBanco->setProperty("itemIndex", 0);
    months.chooseDatabase();
    EXPECT_EQ(gridColumn(months.grNome->model(), 1), QStringList({"7"}));
    months.close();
    EXPECT_EQ(dm->dbAih.databaseName(), dm->settings.aih);
}

// A month with no import lists all 12 municipalities. For February, the two with write-offs are
// dropped, giving 10. TBNBAIXAMES keeps only the last month rebuilt, so its total count is 10 as
// well.
TEST_P(ConsultationTest, MunicipalitiesWithoutWriteOffsAreRebuilt)
{
    TfmNbaixamun form(*dm);
    form.show();
    auto* model = form.grNome->model();
    EXPECT_EQ(model->rowCount(), 0);
    // The helper sets the period, runs the rebuild through the button and returns the municipality
    // column.
    auto refresh = [&](int year, int month) {
        form.edAno->setProperty("value", year);
        form.edMes->setProperty("value", month);
        form.btPesq->click();
        return gridColumn(model, 2);
    };
    EXPECT_EQ(refresh(2016, 5).size(), 12); // a month without any import
    const QStringList february = refresh(2016, 2);
    EXPECT_EQ(february.size(), 10);
    EXPECT_FALSE(february.contains("Arapiraca"));
    EXPECT_FALSE(february.contains("Campo Alegre"));
    EXPECT_EQ(one("select count(*) from TBNBAIXAMES where ANOPROC = 2016 and MESPROC = 2"), "10");
    EXPECT_EQ(one("select count(*) from TBNBAIXAMES"), "10");

    // A failed rebuild keeps what the table held, and says why.
    failInsertsInto("TBNBAIXAMES");
    form.chooseDatabase(); // reconnected, the statements see the new trigger
    messages->clear();
    // Asking for May while inserts fail gives back February's list, so the table keeps its
    // previous contents. The error text comes from the failing trigger.
    EXPECT_EQ(refresh(2016, 5), february);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors().first().contains("falha provocada pelo teste"));

    // The archive's own tables are used and rewritten.
    form.rgBanco->setProperty("itemIndex", 0);
    form.chooseDatabase();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(refresh(2010, 7).size(), 11);
    EXPECT_EQ(one("select count(*) from TBNBAIXAMES where ANOPROC = 2010"), "11");
    form.close();
    // After close, `one` reads from the main database again, which has no rows for 2010.
    EXPECT_EQ(one("select count(*) from TBNBAIXAMES where ANOPROC = 2010"), "0");
}

// --------------------------------------- input while a long operation runs

// A second OK, a database switch or Esc queued while the work runs would run
// inside its open transaction: the form takes none of them.
TEST_P(ConsultationTest, AFormTakesNoInputWhileItsWorkRuns)
{
    const QString files = dir.file("VORQ DOS");
    QDir().mkpath(files);
    writeVorqFiles(files, {{nAih(271610000010), "0316", "2700300", "2700300", "JOSE", "99887766000155"}},
                   {{"99887766000155", "HOSPITAL SAO JOSE"}});
    const QString windowsSource = dir.file("VORQ WINDOWS.GDB");
    ASSERT_TRUE(QFile::copy(dir.file("VORQ.GDB"), windowsSource));
    TfmVorqmun dos(*dm);
    TfmVorqmunwin windows(*dm);
    TfmNbaixamun without(*dm);

    struct Case {
        const char* what;
        QDialog* form;
        std::function<void()> start;
        std::function<void()> input;
        std::function<void()> check;
    };
    // The returned action keeps the form by reference and the path by copy. The forms live for the
    // whole test, so the reference stays valid.
    auto startImport = [](ImportForm& form, const QString& path) {
        return [&form, path] {
            form.edAno->setProperty("value", 2016);
            form.edMes->setProperty("value", 3);
            form.edPath->setText(path);
            form.Button1->click();
        };
    };
    // Exactly one question and one "Fim da carga" show that the second OK started no second
    // import.
    auto oneImport = [this] {
        EXPECT_EQ(messages->texts(Kind::Question), QStringList({"Confirma importação dos dados?"}));
        EXPECT_EQ(shown(), QStringList({"Fim da carga"}));
        EXPECT_TRUE(errors().isEmpty()) << errors().join('|').toStdString();
    };
    // The rebuild form is still open with the main database chosen, dbAih is still on the main
    // database, and the February rebuild completed without errors.
    auto rebuiltInMain = [&] {
        EXPECT_TRUE(without.isVisible());
        EXPECT_EQ(without.rgBanco->property("itemIndex").toInt(), 1);
        EXPECT_EQ(dm->dbAih.databaseName(), dm->settings.aih);
        EXPECT_EQ(one("select count(*) from TBNBAIXAMES where ANOPROC = 2016 and MESPROC = 2"), "10");
        EXPECT_TRUE(errors().isEmpty()) << errors().join('|').toStdString();
    };
    const Case cases[] = {
        {"a second OK during the DOS import", &dos, startImport(dos, files),
         [&] { QTest::mouseClick(dos.Button1, Qt::LeftButton); }, oneImport},
        {"a second OK during the Windows import", &windows, startImport(windows, windowsSource),
         [&] { QTest::mouseClick(windows.Button1, Qt::LeftButton); }, oneImport},
        {"the archive chosen during the rebuild", &without, [&] { without.btPesq->click(); },
         [&] { QTest::mouseClick(without.rgBanco->button(0), Qt::LeftButton); }, rebuiltInMain},
        {"Esc during the rebuild", &without, [&] { without.btPesq->click(); },
         [&] { QTest::keyClick(without.btPesq, Qt::Key_Escape); }, rebuiltInMain},
    };
    // The period is set once for the rebuild cases. The import cases set their own period in
    // startImport.
    without.edAno->setProperty("value", 2016);
    without.edMes->setProperty("value", 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        messages->clear();
        // Two yes answers are queued, so a second import, if started, would be confirmed too and
        // would show up as a second question.
        messages->answer({true, true});
        c.form->show();
        // The form is made the active window so the queued click or Esc goes to it.
        QApplication::setActiveWindow(c.form);
        InputDuringWork input(c.input);
        c.start();
        EXPECT_TRUE(input.sentDuringWork());
        // Any input still queued is delivered before the check runs.
        QCoreApplication::processEvents();
        c.check();
        // The form is hidden so that only the next case's form is on show.
        c.form->hide();
    }
}

// --------------------------------------------- parameters and the clean-up

class ParameterTest : public WriteOffTest {
protected:
    // Runs the query on the given database instead of the fixture's default one.
    QStringList on(db::Database& database, const QString& sql) { return rows(database, sql); }
    void execOn(db::Database& database, const QString& sql)
    {
        db::Query q(database);
        q.setSql(sql);
        // Parameter checking is turned off, so the DDL and insert texts are sent as written.
        q.setParamCheck(false);
        q.execSql();
        // commitRetaining commits the change so the forms' statements see the new exception,
        // trigger or row, while keeping the transaction usable for the next call.
        database.transaction().commitRetaining();
    }
};

// A click with no municipality chosen is refused with a message. Each valid choice writes, reports
// success and closes the form, and TABMUN ends holding only the last choice.
TEST_P(ParameterTest, MunicipalParameterHoldsTheLastChoice)
{
    TfmGerparam form(*dm);
    form.show();
    form.btPesq->click();
    EXPECT_EQ(shown(), QStringList({"Selecione um município"}));
    for (const char* code : {"2704302", "2706307"}) {
        messages->clear();
        form.show();
        form.cbMun->setProperty("key", code);
        form.btPesq->click();
        EXPECT_EQ(shown(), QStringList({"Geração Efetuada!"}));
        EXPECT_FALSE(form.isVisible());
    }
    EXPECT_EQ(on(dm->dbMun, "select CODMUN, NOME from TABMUN"), QStringList({"2706307|Palmeira dos Índios"}));

    // The deletion and the insertion are one: a failed insertion keeps the old row.
    execOn(dm->dbMun, "create exception E_TESTE 'falha provocada pelo teste'");
    execOn(dm->dbMun, "create trigger T_FALHA for TABMUN before insert as begin exception E_TESTE; end");
    messages->clear();
    form.show();
    form.cbMun->setProperty("key", "2704302");
    form.btPesq->click();
    EXPECT_TRUE(shown().isEmpty());
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors().first().contains("falha provocada pelo teste"));
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(on(dm->dbMun, "select CODMUN from TABMUN"), QStringList({"2706307"}));
}

// The source starts with two laudos. Generating for a municipality deletes them and leaves that
// municipality as TABMUN's only row.
TEST_P(ParameterTest, VorqParameterDeletesTheLaudos)
{
    EXPECT_EQ(on(dm->dbVorqwin, "select count(*) from LAUDO"), QStringList({"2"}));
    TfmGerparvorq form(*dm);
    form.show();
    form.cbMun->setProperty("key", "2704302");
    form.btPesq->click();
    EXPECT_EQ(shown(), QStringList({"Geração Efetuada!"}));
    EXPECT_EQ(on(dm->dbVorqwin, "select count(*) from LAUDO"), QStringList({"0"}));
    EXPECT_EQ(on(dm->dbVorqwin, "select CODMUN, NOME from TABMUN"), QStringList({"2704302|Maceió"}));

    // The three writes are one: a failed insertion keeps the laudos and the old row.
    execOn(dm->dbVorqwin, "insert into LAUDO (FOLHA, SEQUENCIA, MESCOMP, ANOCOMP) values (1, 1, 3, 2016)");
    execOn(dm->dbVorqwin, "create exception E_TESTE 'falha provocada pelo teste'");
    execOn(dm->dbVorqwin, "create trigger T_FALHA for TABMUN before insert as begin exception E_TESTE; end");
    messages->clear();
    form.show();
    form.cbMun->setProperty("key", "2700300");
    form.btPesq->click();
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(on(dm->dbVorqwin, "select count(*) from LAUDO"), QStringList({"1"}));
    EXPECT_EQ(on(dm->dbVorqwin, "select CODMUN from TABMUN"), QStringList({"2704302"}));
}

// Installs a program-end hook that only counts its calls, so the clean-up can request an end
// without stopping the test. The destructor removes the hook by setting an empty function.
struct ProgramEnd {
    int ends = 0;
    ProgramEnd() { widgets::setProgramEnd([this] { ++ends; }); }
    ~ProgramEnd() { widgets::setProgramEnd({}); }
};

TEST_P(ParameterTest, CleanUpWritesOnlyWhatDiffersAndEndsTheProgram)
{
    ProgramEnd end;
    TfmLimpabase form(*dm);
    form.show();
    // The helper confirms or refuses the question, enters the month and year, and clicks confirm.
    // The counting hook is set again before every click.
    auto clean = [&](int month, int year, bool confirm = true) {
        messages->clear();
        messages->answer(confirm);
        form.show();
        form.edMes->setProperty("value", month);
        form.edAno->setProperty("value", year);
        widgets::setProgramEnd([&end] { ++end.ends; });
        form.btConfirma->click();
        // Events queued by the click are run before the checks.
        QCoreApplication::processEvents();
    };
    // A refused question deletes no laudos and requests no program end.
    clean(4, 2016, false);
    EXPECT_EQ(messages->texts(Kind::Question),
              QStringList({"Confirma Limpeza de Dados?, TODOS OS DADOS DESSE MÊS SERÃO APAGADOS"}));
    EXPECT_EQ(on(dm->dbVorqwin, "select count(*) from LAUDO"), QStringList({"2"}));
    EXPECT_EQ(end.ends, 0);

    // The stored month and municipality are the same: neither is written
    // (a write would fail), the laudos still go.
    execOn(dm->dbVorqwin, "create exception E_TESTE 'falha provocada pelo teste'");
    execOn(dm->dbVorqwin, "create trigger T_PARAME for PARAME before update as begin exception E_TESTE; end");
    execOn(dm->dbVorqwin, "create trigger T_TABMUN for TABMUN before update as begin exception E_TESTE; end");
    clean(3, 2016);
    EXPECT_TRUE(errors().isEmpty()) << errors().join('|').toStdString();
    EXPECT_EQ(shown(), QStringList({"Limpeza Efetuada, entre novamente no sistema!"}));
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(end.ends, 1);
    EXPECT_EQ(on(dm->dbVorqwin, "select count(*) from LAUDO"), QStringList({"0"}));

    // A different month cannot be written now: nothing changes, no end.
    execOn(dm->dbVorqwin, "insert into LAUDO (FOLHA, SEQUENCIA, MESCOMP, ANOCOMP) values (1, 1, 3, 2016)");
    clean(0, 2016);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors().first().contains("falha provocada pelo teste"));
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_EQ(end.ends, 1);
    EXPECT_EQ(on(dm->dbVorqwin, "select count(*) from LAUDO"), QStringList({"1"}));

    // Empty tables get their row; month 0 is a month; another municipality is overwritten.
    execOn(dm->dbVorqwin, "drop trigger T_PARAME");
    execOn(dm->dbVorqwin, "drop trigger T_TABMUN");
    execOn(dm->dbVorqwin, "delete from PARAME");
    execOn(dm->dbVorqwin, "update TABMUN set CODMUN = '2704302', NOME = 'Maceió'");
    clean(0, 2016);
    EXPECT_EQ(on(dm->dbVorqwin, "select MES, ANO from PARAME"), QStringList({"0|2016"}));
    EXPECT_EQ(on(dm->dbVorqwin, "select CODMUN, NOME from TABMUN"), QStringList({"2700300|Arapiraca"}));
    execOn(dm->dbVorqwin, "delete from TABMUN");
    clean(5, 2016);
    EXPECT_EQ(on(dm->dbVorqwin, "select MES, ANO from PARAME"), QStringList({"5|2016"}));
    EXPECT_EQ(on(dm->dbVorqwin, "select CODMUN, NOME from TABMUN"), QStringList({"2700300|Arapiraca"}));
    EXPECT_EQ(end.ends, 3);
}

// Each suite runs once per edition, and editionName names each instance.
INSTANTIATE_TEST_SUITE_P(WriteOff, DosFormTest, ::testing::Values(Edition::Municipal, Edition::State), editionName);
INSTANTIATE_TEST_SUITE_P(WriteOff, WindowsFormTest, ::testing::Values(Edition::Municipal, Edition::State), editionName);
INSTANTIATE_TEST_SUITE_P(WriteOff, ConsultationTest, ::testing::Values(Edition::Municipal, Edition::State),
                         editionName);
// The parameters are the state edition's, the clean-up the municipal's.
INSTANTIATE_TEST_SUITE_P(WriteOff, ParameterTest, ::testing::Values(Edition::Municipal, Edition::State), editionName);

} // namespace
