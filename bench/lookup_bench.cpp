// The laudo form over the size of the national tables: each keystroke of the
// lookup dialogs over 50,000 professionals and 5,000 procedures, and the save
// of a laudo (its checks and the write) on a Vorq database of 100,000 laudos.
#include "bench/benchutil.h"
#include "core/datamodule.h"
#include "core/numbers.h"
#include "laudos/laudo.h"
#include "laudos/lookuplist.h"
#include "laudos/lookups.h"
#include "reports/relato.h"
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
#include <QLineEdit>
#include <QRadioButton>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace talvera::bench {

namespace {

// Substituted into the generating blocks through %1, so the table sizes and the reported counts
// always agree.
constexpr int kProfessionals = 50000;
constexpr int kProcedures = 5000;
constexpr int kLaudos = 100000;
// First number shared by the movement rows, the laudos and the new laudos saved later.
constexpr qint64 kFirstNumber = 271610000000;

// Reference tables of the national size, in upper case as they come, and one
// movement row per number for the laudos and the new ones.
void generateMain(const QString& path)
{
    db::Database database;
    database.setDatabaseName(path);
    // The six-digit MUNSEMDV value is the CODMUNGEST the providers are given below.
    execute(database, QStringLiteral("insert into MUN (CODMUN, NOME, MUNSEMDV) values ('2700300', 'Arapiraca', '270030')"));
    for (const char* sql :
         {"insert into CARATER values ('01', 'ELETIVO')", "insert into CARATER values ('02', 'URGENCIA')",
          "insert into ESPECIALIDADE values (1, 'CIRURGICA')", "insert into ESPECIALIDADE values (2, 'OBSTETRICIA')"})
        execute(database, QString::fromLatin1(sql));
    // Fifty providers with CNES 2000000 to 2000049, padded to seven digits. The laudos' CNES and
    // the key '2000001' chosen in the save both fall in this range.
    execute(database, QStringLiteral(
                      "execute block as declare i integer = 0; begin\n"
                      "  while (i < 50) do begin\n"
                      "    insert into PRESTADOR (UNIDADE_ID, CNES, NOME_FANTA, CNPJ, CODMUNGEST) values (\n"
                      "      'U' || :i, lpad(2000000 + :i, 7, '0'), 'HOSPITAL ' || :i, lpad(:i, 14, '0'), '270030');\n"
                      "    i = i + 1; end end"));
    // The code is 401000000 + 7i, padded to ten digits, so i = 0 gives '0401000000', the procedure
    // the saves pick. The name comes from i mod 5 and (i / 5) mod 6. For example, i = 6 gives 1
    // and 1, which is 'CIRURGIA DE ORTOPEDIA 6', so the typed procedure word finds rows.
    execute(database, QStringLiteral(
                      "execute block as declare i integer = 0; begin\n"
                      "  while (i < %1) do begin\n"
                      "    insert into PROCEDIMENTO (CODPROC, NOME, VLR_SH, VLR_SP) values (\n"
                      "      lpad(401000000 + :i * 7, 10, '0'),\n"
                      "      decode(mod(:i, 5), 0, 'TRATAMENTO DE ', 1, 'CIRURGIA DE ', 2, 'EXAME DE ', 3, "
                      "'PARTO ', 'CONSULTA EM ') ||\n"
                      "      decode(mod(:i / 5, 6), 0, 'CARDIOLOGIA', 1, 'ORTOPEDIA', 2, 'NEUROLOGIA', 3, "
                      "'OBSTETRICIA', 4, 'PEDIATRIA', 'UROLOGIA') || ' ' || :i,\n"
                      "      100 + mod(:i, 900), 50 + mod(:i, 300));\n"
                      "    i = i + 1; end end")
                      .arg(kProcedures));
    // The CPF is 10000000000 + 179i, padded to eleven digits, so i = 0 and i = 1 give the
    // requesting and authorizing CPFs used in the saves. The name parts come from i mod 8, (i / 8)
    // mod 7 and (i / 56) mod 5, so names repeat every 280 rows. None of the parts contains
    // 'XAVIER', so that word matches nothing.
    execute(database, QStringLiteral(
                      "execute block as declare i integer = 0; begin\n"
                      "  while (i < %1) do begin\n"
                      "    insert into PROFISSIONAL (CPF_PROF, NOME_PROF) values (\n"
                      "      lpad(10000000000 + :i * 179, 11, '0'),\n"
                      "      decode(mod(:i, 8), 0, 'ANA', 1, 'JOSE', 2, 'MARIA', 3, 'JOAO', 4, 'FRANCISCO', 5, "
                      "'ANTONIO', 6, 'LUCIA', 'PAULO') || ' ' ||\n"
                      "      decode(mod(:i / 8, 7), 0, 'DA SILVA', 1, 'DOS SANTOS', 2, 'DE OLIVEIRA', 3, 'DE SOUZA', "
                      "4, 'LIMA', 5, 'FERREIRA', 'CAVALCANTE') || ' ' ||\n"
                      "      decode(mod(:i / 56, 5), 0, 'BARBOSA', 1, 'MELO', 2, 'TENORIO', 3, 'BRANDAO', 'COSTA'));\n"
                      "    i = i + 1; end end")
                      .arg(kProfessionals));
    // kLaudos + 1000 movement rows: the first kLaudos numbers are the laudos' NUMAIH values, and
    // the extra 1000 leave free numbers for the new laudos. The DV is n mod 11, with 10 mapped to
    // 0.
    execute(database, QStringLiteral(
                      "execute block as declare i integer = 0; declare n bigint; begin\n"
                      "  while (i < %1) do begin\n"
                      "    n = %2 + i;\n"
                      "    insert into TBMOVIM (MUNREF, ANOCOMP, MESCOMP, MUNORIG, TIPO, NUMERO, DV, USADA) values (\n"
                      "      '2700300', 2016, 1, '2700300', 'U', :n, iif(mod(:n, 11) = 10, 0, mod(:n, 11)), 'N');\n"
                      "    i = i + 1; end end")
                      .arg(kLaudos + 1000)
                      .arg(kFirstNumber));
    // Everything generated is committed at once before closing.
    database.transaction().commit();
    database.close();
}

// 100,000 laudos: sheets of 20 of one provider, 417 sheets a month through 2015.
void generateVorq(const QString& path)
{
    db::Database database;
    database.setDatabaseName(path);
    execute(database, QStringLiteral("insert into PARAME (MES, ANO) values (3, 2016)"));
    execute(database, QStringLiteral("insert into TABMUN (CODMUN, NOME) values ('2700300', 'Arapiraca')"));
    // sheet = i / 20 sets FOLHA (1 + sheet mod 417), MESCOMP (1 + (sheet / 417) mod 12) and the
    // year (2015 + sheet / 5004, where 5004 = 417 × 12). There are 5,000 sheets in total, all
    // below 5004, so every laudo falls in 2015. For example, i = 99999 gives sheet 4999, FOLHA 413
    // and month 12. The CNES uses sheet mod 50, matching the providers.
    execute(database, QStringLiteral(
                      "execute block as declare i integer = 0; declare sheet integer; declare n bigint; begin\n"
                      "  while (i < %1) do begin\n"
                      "    sheet = i / 20; n = %2 + i;\n"
                      "    insert into LAUDO (FOLHA, SEQUENCIA, MESCOMP, ANOCOMP, CNES, NUMAIH, DVAIH, MESLIBE, "
                      "ANOLIBE, PACIENTE, DATANASC, SEXO, CARATERINT, ESPECIALIDADE, PROCEDIMENTO, CPFSOLICITA, "
                      "MUNORIG, OBSERV, VALORMEDIO, CPFAUTORIZA, MUNINTERN) values (\n"
                      "      1 + mod(:sheet, 417), 1 + mod(:i, 20), 1 + mod(:sheet / 417, 12), 2015 + :sheet / 5004,\n"
                      "      lpad(2000000 + mod(:sheet, 50), 7, '0'), :n, iif(mod(:n, 11) = 10, 0, mod(:n, 11)), 0, 0,\n"
                      "      'PACIENTE ' || :i, date '1970-01-01' + mod(:i, 15000), 1 + 2 * mod(:i, 2), 1, 1,\n"
                      "      '0401000000', 10000000000, '2700300', '', 100, 10000000179, '2700300');\n"
                      "    i = i + 1; end end")
                      .arg(kLaudos)
                      .arg(kFirstNumber));
    database.transaction().commit();
    database.close();
}

// Milliseconds, the unit of every per-action figure in this group.
double ms(const std::function<void()>& f)
{
    return seconds(f) * 1000.0;
}

// The slowest keystroke of typing a word into a dialog, each one measured
// until the grid's first screen is painted.
double typeWord(laudos::LookupDialog& dialog, QRadioButton* column, const QString& word)
{
    // The field is cleared and the column chosen first, so each word starts from an empty search.
    // Each prefix is then set as the whole text, so "XAVIER" gives six measurements, X through
    // XAVIER.
    dialog.edPesquisar->clear();
    column->setChecked(true);
    double slowest = 0;
    for (int n = 1; n <= word.size(); ++n) {
        const QString typed = word.left(n);
        slowest = std::max(slowest, ms([&] {
                               dialog.edPesquisar->setText(typed);
                               // A synchronous repaint makes each measurement include the grid's
                               // painted first screen.
                               dialog.grNome->viewport()->repaint();
                           }));
    }
    return slowest;
}

// The same keystrokes as a statement each: LIKE with the typed text bound
// between the wildcards, up to the first screen of rows.
double likeWord(DataModule& dm, const QString& column, const QString& word)
{
    // Reuses the professional search dataset with a new statement for each prefix. The column name
    // is pasted into both the WHERE and the ORDER BY, while the pattern is bound as :p1. For
    // example, the third prefix of "MARIA" is bound as '%MAR%'.
    db::Dataset& list = dm.dataset(QStringLiteral("quPesqprof"));
    double slowest = 0;
    for (int n = 1; n <= word.size(); ++n) {
        const QString pattern = u'%' + word.left(n) + u'%';
        slowest = std::max(slowest, ms([&] {
                               list.setStatement(QStringLiteral("select cpf_prof,nome_prof from profissional where %1 "
                                                                "like :p1 escape '\\' order by %1")
                                                     .arg(column),
                                                 {pattern});
                               list.open();
                               // Forty rows stand for the first screen.
                               list.fetchMore(40);
                           }));
    }
    // The dataset is closed so it is not left open for the form that uses it later.
    list.close();
    return slowest;
}

} // namespace

void lookupGroup()
{
    // Both databases live in one scratch area, and their generation is timed as one figure.
    Scratch scratch;
    const double generation = seconds([&] {
        generateMain(scratch.file(QStringLiteral("TALVERA.GDB")));
        generateVorq(scratch.file(QStringLiteral("VORQ.GDB")));
    });
    report(QStringLiteral("lookup professionals"), kProfessionals, 0);
    report(QStringLiteral("lookup procedures"), kProcedures, 0);
    report(QStringLiteral("laudo rows"), kLaudos, 0);
    report(QStringLiteral("lookup generation seconds"), generation, 1);

    widgets::ScriptedMessagesScope messages;
    const InstallationSettings build = loopbackInstallation(scratch.prefix(), QStringLiteral("-"));
    DataModule dm(Edition::Municipal, build, scratch.file(QStringLiteral("CONFIGBD.TXT")));
    // The Vorq database is opened and its transaction started before the forms that read it are
    // built.
    dm.dbVorqwin.open();
    dm.trVorqwin().start();
    dm.dataset(QStringLiteral("quMun")).open();
    reports::TfmRelato relato(dm);
    laudos::TfmLaudo form(dm, relato);
    laudos::TfmConproced procedures(dm, form);
    laudos::TfmConprof professionals(dm, form);
    form.setLookupDialogs(nullptr, nullptr, nullptr, &procedures, &professionals);
    form.show();
    QApplication::processEvents();

    // The professionals: a name and a CPF typed letter by letter.
    professionals.lbProf->setText(QStringLiteral("1"));
    // The first show includes loading the list and painting the grid's first screen.
    const double show = ms([&] {
        professionals.show();
        professionals.grNome->viewport()->repaint();
    });
    report(QStringLiteral("lookup show ms"), show, 1);
    double keystroke = 0;
    // keystroke is overwritten each round rather than combined, so only the second round's slowest
    // keystroke is reported; the first round warms the caches.
    for (int round = 0; round < 2; ++round) {
        keystroke = std::max({typeWord(professionals, professionals.rdbDesc, QStringLiteral("MARIA DOS SANTOS")),
                              typeWord(professionals, professionals.rdbDesc, QStringLiteral("XAVIER")),
                              typeWord(professionals, professionals.rdbCod, QStringLiteral("100001"))});
    }
    report(QStringLiteral("lookup keystroke ms"), keystroke, 2);
    professionals.hide();
    // Shown again over the unchanged table: the list read before serves.
    const double reopen = ms([&] {
        professionals.show();
        professionals.grNome->viewport()->repaint();
    });
    professionals.hide();
    report(QStringLiteral("lookup reopen ms"), reopen, 1);
    // For example, a 5 ms reopen after a 50 ms first show reports 0.100.
    report(QStringLiteral("lookup reopen ratio"), reopen / show, 3);
    double like = 0;
    // As with the dialog, only the second round's value is kept.
    for (int round = 0; round < 2; ++round) {
        like = std::max({likeWord(dm, QStringLiteral("nome_prof"), QStringLiteral("MARIA DOS SANTOS")),
                         likeWord(dm, QStringLiteral("nome_prof"), QStringLiteral("XAVIER")),
                         likeWord(dm, QStringLiteral("cpf_prof"), QStringLiteral("100001"))});
    }
    report(QStringLiteral("lookup like statement keystroke ms"), like, 2);
    // Below 1 means a dialog keystroke is faster than running the LIKE statement for the same
    // keystroke.
    report(QStringLiteral("lookup keystroke ratio"), keystroke / like, 3);
    procedures.show();
    const double procedure =
        std::max(typeWord(procedures, procedures.rdbDesc, QStringLiteral("CIRURGIA DE ORTOPEDIA")),
                 typeWord(procedures, procedures.rdbCod, QStringLiteral("04010")));
    report(QStringLiteral("lookup procedure keystroke ms"), procedure, 2);
    procedures.hide();

    // New laudos on a sheet of their own, each a distributed number on no laudo.
    std::vector<double> saves;
    // Rows counted before the saves, so the check afterwards can demand exactly twenty more.
    const qint64 before = [&] {
        db::Query q(dm.dbVorqwin);
        q.setSql(QStringLiteral("select count(*) from LAUDO"));
        q.open();
        return q.value(0).toLongLong();
    }();
    for (int k = 0; k < 20; ++k) {
        // kFirstNumber + kLaudos + k falls among the extra 1000 movement rows, so no existing
        // laudo carries it.
        const qint64 aih = kFirstNumber + kLaudos + k;
        form.btIncluiClick();
        form.edFolha->setText(QStringLiteral("100")); // a sheet number every month of 2015 uses
        form.edAnoExit();
        // This CNES belongs to the generated provider with i = 1.
        form.cbPrest->setKey(QStringLiteral("2000001"));
        form.edAih->setDigits(QString::number(aih));
        form.edDv->setValue(numbers::checkDigit(aih));
        form.edPaciente->setText(QStringLiteral("PACIENTE NOVO"));
        form.rgSexo->setItemIndex(0);
        form.cbCarater->setKey(QStringLiteral("01"));
        form.cbEspec->setKey(QStringLiteral("1"));
        form.cbProced->setKey(QStringLiteral("0401000000"));
        form.edCpfsolicita->setDigits(QStringLiteral("10000000000"));
        form.edCpfautoriza->setDigits(QStringLiteral("10000000179"));
        // Only the confirmation is timed; filling in the fields is left outside the measurement.
        saves.push_back(ms([&] { form.btConfirmaClick(); }));
    }
    const qint64 after = [&] {
        db::Query q(dm.dbVorqwin);
        q.setSql(QStringLiteral("select count(*) from LAUDO"));
        q.open();
        return q.value(0).toLongLong();
    }();
    // Any message shown during the saves counts as a refused save, just like a missing row.
    if (after != before + 20 || !messages->shown().empty())
        throw std::runtime_error("the benchmark's laudos were not all saved");
    std::sort(saves.begin(), saves.end());
    // With twenty sorted times, index 10 is the upper of the two middle values.
    report(QStringLiteral("laudo save ms"), saves[saves.size() / 2], 2);
    report(QStringLiteral("laudo save max ms"), saves.back(), 2);

    // The grid's filter over every laudo, newest first, up to its first screen.
    form.rgPesq->setItemIndex(0);
    const double filter = ms([&] {
        form.btPesqClick();
        form.grNome->viewport()->repaint();
    });
    report(QStringLiteral("laudo filter first screen ms"), filter, 1);
    // Limits the filter to March 2015, a month the generated laudos fill.
    form.chAno->setChecked(true);
    form.pqMes->setValue(3);
    form.pqAno->setValue(2015);
    const double month = ms([&] {
        form.btPesqClick();
        form.grNome->viewport()->repaint();
    });
    report(QStringLiteral("laudo filter month first screen ms"), month, 1);
    // A change saves, runs the filter again and resets.
    form.grNome->setCurrentRow(0);
    form.grNomeDblClick();
    form.btAlteraClick();
    form.edPaciente->setText(QStringLiteral("PACIENTE ALTERADO"));
    const double change = ms([&] {
        form.btConfirmaClick();
        form.grNome->viewport()->repaint();
    });
    // A message here means the change was not accepted, so the timing would not be of a real save.
    if (!messages->shown().empty())
        throw std::runtime_error("the benchmark's change was refused");
    report(QStringLiteral("laudo change ms"), change, 2);
    form.close();
}

} // namespace talvera::bench
