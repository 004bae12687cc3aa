// The two imports against the demo data, embedded and with the main database
// on the loopback server: every case of a month, the batched path against the
// one-statement-per-row reference, and a failure or cancellation leaving nothing.
#include "core/numbers.h"
#include "importfixture.h"
#include "schema/schema.h"
#include "tests/support/rowbyrow.h"
#include "vorqfiles.h"
#include "writeoff/vorqimport.h"

#include <QDir>
#include <QFile>

using namespace talvera;
using namespace talvera::writeoff;
using namespace talvera::test;

namespace {

// Competence March 2016 ("0316"), processed as April 2016.
std::vector<F110> everyAdmissionCase()
{
    // Ten records of which the expected summary reads eight, since the record of competence 0416
    // and the one flagged deleted by the trailing true are not counted; the other eight split as 3
    // written off, 2 already written off (the repeat of ...010 and ...001), 1 not distributed
    // (...9999, past the demo's ...040) and 2 unreadable numbers.
    return {
        {nAih(271610000010), "0316", "2700300", "2700300", "JOS\x90 DA CONCEI\x80\xC7O", "99887766000155"},
        {nAih(271610000010), "0316", "2700300", "2700300", "SEGUNDA VEZ", "12345678000199"}, // repeat: marks only
        {nAih(271610000001), "0316", "2704302", "2704302", "OUTRO NOME", "23456789000110"},  // written off in 2016/2
        {nAih(271610009999), "0316", "2700300", "2700300", "NAO DISTRIBUIDO", "12345678000199"},
        {"27161000001X5", "0316", "2700300", "2700300", "LETRA NO NUMERO", "12345678000199"},
        {"2716100000", "0316", "2700300", "2700300", "NUMERO CURTO", "12345678000199"},
        {nAih(271650000030), "0316", "2799999", "2700300", "MUNICIPIO FORA DO MUN", "12345678000199"},
        {nAih(271610000011), "0416", "2700300", "2700300", "OUTRA COMPETENCIA", "12345678000199"},
        {nAih(271610000012), "0316", "2700300", "2700300", "REGISTRO APAGADO", "12345678000199", true},
        {nAih(271650000040), "0316", "2706307", "2700300", "O'BRIEN; DELETE FROM TBMOVIM", "11222333000144"},
    };
}

// Hospital records by CNPJ: 12345678000199 is already in TBHOSP and must keep its registered name,
// 99887766000155 appears twice and only its first name is expected to be kept, and the last name
// carries SQL-like text that must be stored verbatim.
std::vector<F030> everyHospitalCase()
{
    return {{"12345678000199", "OUTRO NOME DO REGIONAL"}, // stays as registered
            {"99887766000155", "HOSPITAL S\xC7O JOS\x90"},
            {"99887766000155", "REPETIDO NO ARQUIVO"},
            {"11222333000144", "CL\xD6NICA D'OLHOS; DROP TABLE TBHOSP"}};
}

// Builds a DOS month from generated Vorq files and imports it into processing year 2016, for each
// edition the suite is instantiated with.
class DosImportTest : public WriteOffTest {
protected:
    // Writes the given records into a "vorq dos" folder under the data directory, opens them and
    // returns only the records whose competence matches, so records of other competences never
    // reach the import.
    DosMonth month(const DataDir& d, const std::vector<F110>& admissions, const std::vector<F030>& hospitals,
                   const QString& competence = QStringLiteral("0316"))
    {
        const QString files = d.file(QStringLiteral("vorq dos"));
        QDir().mkpath(files);
        writeVorqFiles(files, admissions, hospitals);
        DosFiles opened;
        // openDosFiles reports failure as a non-empty message; an empty string means every file
        // opened.
        EXPECT_EQ(openDosFiles(files, opened), "");
        return readDosMonth(opened, competence);
    }
    // No progress callback is passed, so nothing can cancel; monthNumber is the processing month,
    // April unless a test asks for another.
    ImportSummary import(DataModule& m, const DosMonth& data, Method method, int monthNumber = 4)
    {
        ImportSummary summary;
        const db::WriteResult result = importDos(m, data, 2016, monthNumber, summary, {}, method);
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        return summary;
    }
};

// One batched import of the full case set, checked table by table, then repeated to show it is
// idempotent.
TEST_P(DosImportTest, EveryCaseOfTheMonth)
{
    const DosMonth data = month(dir, everyAdmissionCase(), everyHospitalCase());
    // Captured before the import so the row written off in 2016/2 can be compared byte for byte
    // afterwards.
    const QString earlier = one("select * from TBBAIXA where NUMERO = 271610000001");
    const ImportSummary first = import(*dm, data, Method::Batched);
    ImportSummary expected;
    // 8 rows read = 3 written off + 2 already written off + 1 not distributed + 2 unreadable;
    // hospitalsAdded counts 99887766000155 and 11222333000144, and the two municipalities are
    // 2700300 and 2706307.
    expected.rowsRead = 8;
    expected.writtenOff = 3;
    expected.alreadyWrittenOff = 2;
    expected.notDistributed = 1;
    expected.unreadable = 2;
    expected.hospitalsAdded = 2;
    expected.municipalitiesRecorded = 2;
    // Comparing text() checks every counter at once and prints all of them on a mismatch.
    EXPECT_EQ(first.text(), expected.text());

    // The DV column is derived from the number, so the expected rows compute it rather than
    // hard-code it.
    const int dv = numbers::checkDigit(271610000010);
    // Only the three numbers newly written off get 2016/4 rows; ...010 takes the patient and CNPJ
    // of its first record, not of the repeat, and the encoded names are expected to read back as
    // the accented text shown.
    EXPECT_EQ(rows("select * from TBBAIXA where ANOPROC = 2016 and MESPROC = 4 order by NUMERO"),
              QStringList({QString("271610000010|%1|2016|4|2700300|2700300|JOSÉ DA CONCEIÇÃO|99887766000155").arg(dv),
                           QString("271650000030|%1|2016|4|2799999|2700300|MUNICIPIO FORA DO MUN|12345678000199")
                               .arg(numbers::checkDigit(271650000030)),
                           QString("271650000040|%1|2016|4|2706307|2700300|O'BRIEN; DELETE FROM TBMOVIM|11222333000144")
                               .arg(numbers::checkDigit(271650000040))}));
    // The earlier write-off keeps its month, patient and hospital; its number is marked again.
    EXPECT_EQ(one("select * from TBBAIXA where NUMERO = 271610000001"), earlier);
    // Numbers written off, newly or before, are marked USADA 'S'; ...011 (other competence) and
    // ...012 (deleted record) must stay unmarked.
    EXPECT_EQ(rows("select NUMERO from TBMOVIM where USADA = 'S' and NUMERO in "
                   "(271610000010, 271610000001, 271650000030, 271650000040, 271610000011, 271610000012) "
                   "order by NUMERO"),
              QStringList({"271610000001", "271610000010", "271650000030", "271650000040"}));
    // Unreadable numbers must not turn into a row numbered 0, and a number missing from TBMOVIM is
    // not written off.
    EXPECT_EQ(one("select count(*) from TBBAIXA where NUMERO in (0, 271610009999)"), "0");
    // The existing 12345678000199 keeps its registered name despite the file's other name, and
    // 23456789000110 comes from the demo data untouched.
    EXPECT_EQ(rows("select * from TBHOSP order by CGC_HSP"),
              QStringList({"11222333000144|CLÍNICA D'OLHOS; DROP TABLE TBHOSP",
                           "12345678000199|Hospital Regional de Arapiraca",
                           "23456789000110|Maternidade Nossa Senhora de Fátima",
                           "99887766000155|HOSPITAL SÃO JOSÉ"}));
    // Municipalities of origin that MUN knows; 2799999 is not among them.
    EXPECT_EQ(rows("select MUNORIG from TBBAIXAMES where ANOPROC = 2016 and MESPROC = 4 order by MUNORIG"),
              QStringList({"2700300", "2706307"}));

    // The same month again duplicates nothing.
    const QStringList after = writtenTables();
    // Running the same data again must leave all four written tables identical.
    const ImportSummary second = import(*dm, data, Method::Batched);
    EXPECT_EQ(writtenTables(), after);
    EXPECT_EQ(second.writtenOff, 0);
    // 5 = the 3 numbers written off by the first run + the repeat of ...010 + ...001 from 2016/2.
    EXPECT_EQ(second.alreadyWrittenOff, 5);
    EXPECT_EQ(second.hospitalsAdded + second.municipalitiesRecorded, 0);
}

// Runs the batched path on the main fixture and the row-by-row path on a second, independent
// module, and requires identical summaries and tables.
TEST_P(DosImportTest, BatchesLeaveWhatTheRowByRowStepsLeave)
{
    DataDir other;
    // A separate data directory gives the reference path its own fresh databases, so the two paths
    // never share rows.
    std::unique_ptr<DataModule> rowByRow = dataModule(other);
    const DosMonth data = month(dir, everyAdmissionCase(), everyHospitalCase());
    // Both modules must start from the same demo data for the later equality checks to mean
    // anything.
    ASSERT_EQ(writtenTables(), writtenTables(rowByRow->dbAih));
    // The second run compares both paths on a month that has already been imported.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const ImportSummary batched = import(*dm, data, Method::Batched);
        const ImportSummary single = import(*rowByRow, data, Method::RowByRow);
        EXPECT_EQ(batched.text(), single.text());
        EXPECT_EQ(writtenTables(), writtenTables(rowByRow->dbAih));
    }
    // A month that spans several batches, with repeats across their borders.
    std::vector<F110> many;
    for (int i = 0; i < 1200; ++i) {
        // (i * 7) % 701 takes 701 distinct values for i = 0..700 and then repeats, e.g. i = 701
        // gives 0 again, so numbers 271650000001..271650000701 recur 701 rows apart, well past the
        // demo's ...045.
        const qint64 numero = 271650000001 + (i * 7) % 701; // repeats, and numbers past the distributed ones
        // Two of every three rows have origin 2701407 and the rest 2706307, so both municipality
        // branches appear in every batch.
        many.push_back({nAih(numero), "0516", i % 3 ? "2701407" : "2706307", "2700300",
                        QByteArray("PACIENTE ") + QByteArray::number(i), "12345678000199"});
    }
    // Competence 0516 matches the new records, which is why the month is read with that competence
    // instead of the default 0316.
    const DosMonth big = month(dir, many, everyHospitalCase(), QStringLiteral("0516"));
    const ImportSummary batched = import(*dm, big, Method::Batched, 6);
    const ImportSummary single = import(*rowByRow, big, Method::RowByRow, 6);
    EXPECT_EQ(batched.text(), single.text());
    // All 1200 records share the competence, so every one is read.
    EXPECT_EQ(batched.rowsRead, 1200);
    EXPECT_EQ(writtenTables(), writtenTables(rowByRow->dbAih));
}

// Processing month 0 is accepted, and a month with no matching record still fills TBBAIXAMES.
TEST_P(DosImportTest, MonthZeroAndAMonthWithoutRecords)
{
    // An empty CNPJ tests a write-off with no hospital.
    const DosMonth zero = month(dir, {{nAih(271610000015), "0016", "2700300", "2700300", "MES ZERO", ""}}, {},
                                competenceText(0, 2016));
    // Guards the later checks: with nothing read they would pass vacuously.
    ASSERT_EQ(zero.admissions.size(), 1u);
    import(*dm, zero, Method::Batched, 0);
    // The trailing empty field is an empty string, not NULL, since rows() prints NULL as <null>.
    EXPECT_EQ(one("select ANOPROC, MESPROC, CGC_HSP from TBBAIXA where NUMERO = 271610000015"), "2016|0|");
    EXPECT_EQ(rows("select MUNORIG from TBBAIXAMES where MESPROC = 0"), QStringList({"2700300"}));

    // No record of the competence: TBBAIXAMES still gains the month's earlier
    // write-offs that it lacks.
    exec("delete from TBBAIXAMES where MUNORIG = '2701407'");
    // Competence 0199 does not match the default 0316, so nothing is read from this file.
    const DosMonth empty = month(dir, {{nAih(271610000016), "0199", "2700300", "2700300", "X", ""}}, {});
    // Month 2 already has the demo write-offs; the import must record their missing municipality
    // 2701407 even though it writes no new write-off.
    const ImportSummary s = import(*dm, empty, Method::Batched, 2);
    EXPECT_EQ(s.rowsRead, 0);
    EXPECT_EQ(s.municipalitiesRecorded, 1);
    EXPECT_EQ(rows("select MUNORIG from TBBAIXAMES where ANOPROC = 2016 and MESPROC = 2 order by 1"),
              QStringList({"2700300", "2701407"}));
}

// Cancellation and a database failure must both roll back everything, leaving the written tables
// as they were.
TEST_P(DosImportTest, AFailureOrACancellationLeavesNothing)
{
    const DosMonth data = month(dir, everyAdmissionCase(), everyHospitalCase());
    // Taken once; both the cancellation and each failing method must return exactly to this state.
    const QStringList before = writtenTables();

    // Cancelled while writing the numbers: the hospitals go too.
    ImportSummary summary;
    // The callback receives a phase name and two counts and returns false to cancel; here it
    // cancels only when the "Números" phase reports, after hospitals may already have been
    // written.
    const db::WriteResult cancelled = importDos(*dm, data, 2016, 4, summary,
                                                [](const QString& phase, qint64, qint64) { return phase != "Números"; });
    // A cancellation is reported through the cancelled flag with a fixed message, distinct from a
    // database error.
    EXPECT_TRUE(cancelled.cancelled);
    EXPECT_EQ(cancelled.error, "Importação cancelada pelo operador; nada foi gravado.");
    EXPECT_EQ(writtenTables(), before);

    // The last write fails: everything before it is undone, with the database's reason.
    failInsertsInto("TBBAIXAMES");
    for (Method method : {Method::Batched, Method::RowByRow}) {
        const db::WriteResult failed = importDos(*dm, data, 2016, 4, summary, {}, method);
        EXPECT_FALSE(failed.ok);
        EXPECT_FALSE(failed.cancelled);
        // The error carries the exception's own message, so the database's reason reaches the
        // operator.
        EXPECT_TRUE(failed.error.contains("falha provocada pelo teste")) << failed.error.toStdString();
        EXPECT_EQ(writtenTables(), before);
    }
}

// ------------------------------------------------------------ Windows import

class WindowsImportTest : public WriteOffTest {
protected:
    // A copy of the demo Vorq database, in a folder and file named with blanks and accents.
    QString source;

    // Every test starts from a fresh copy of the demo Vorq database with a known LAUDO table.
    void SetUp() override
    {
        WriteOffTest::SetUp();
        source = vorqCopy(dir);
    }

    // Copies VORQ.GDB into a folder and file with blanks and accents, then replaces all of LAUDO
    // with the eight laudos below.
    static QString vorqCopy(const DataDir& d)
    {
        const QString folder = d.file(QStringLiteral("Vorq de Arapiraca"));
        QDir().mkpath(folder);
        const QString path = folder + QStringLiteral("/VORQ IMPORTAÇÃO.GDB");
        QFile::copy(d.file(QStringLiteral("VORQ.GDB")), path);
        db::Database vorq;
        vorq.setDatabaseName(path);
        db::Query q(vorq);
        // Clearing first means only these laudos exist, so the counts asserted later follow from
        // them alone.
        q.setSql("delete from LAUDO");
        q.execSql();
        // The nine named parameters are bound by position in the order they appear, which the
        // values array below follows.
        q.setSql("insert into LAUDO (FOLHA, SEQUENCIA, MESCOMP, ANOCOMP, CNES, NUMAIH, DVAIH, MESLIBE, ANOLIBE, "
                 "PACIENTE, MUNORIG, MUNINTERN) values (1, :s, :mc, 2016, :cnes, :aih, :dv, :ml, 2016, :pac, :orig, "
                 ":intern)");
        // A row of the test's own LAUDO table; an aih of 0 writes NULL to both NUMAIH and DVAIH.
        struct Laudo {
            int competence;
            int release;
            const char* cnes;
            qint64 aih; // 0: none
            const char* patient;
            const char* origin;
        };
        // Competence or release month, CNES, number, patient and origin per laudo; MUNINTERN is
        // 2704302 for all.
        const Laudo laudos[] = {
            {3, 4, "2006197", 271610000020, "ANA D'ÁVILA; --", "2700300"}, // provider not yet in TBHOSP
            {3, 4, "9999999", 271610000021, "SEM PRESTADOR", "2700300"},  // CNES unknown: empty CGC_HSP
            {4, 4, "2005417", 271610000002, "JA BAIXADO", "2700300"},
            {4, 4, "2005417", 271610000020, "REPETIDO", "2700300"},
            {4, 4, "2005417", 271610008888, "NAO DISTRIBUIDO", "2700300"},
            {4, 4, "2005417", 0, "SEM NUMERO", "2700300"},
            {4, 5, "2005417", 271610000022, "LIBERADO EM MAIO", "2700300"},
            {4, 4, "2003538", 271650000041, "MUNICIPIO FORA DO MUN", "2799999"},
        };
        // Pre-incremented, so SEQUENCIA runs 1 to 8.
        int sequence = 0;
        for (const Laudo& l : laudos) {
            const QVariant values[] = {++sequence, l.competence, l.cnes,
                                       l.aih ? QVariant(l.aih) : QVariant(),
                                       l.aih ? QVariant(numbers::checkDigit(l.aih)) : QVariant(), l.release,
                                       QString::fromUtf8(l.patient), l.origin, "2704302"};
            for (int i = 0; i < 9; ++i)
                q.setParam(i, values[i]);
            q.execSql();
        }
        // Closed here so the import can open the file through its own connection.
        vorq.close();
        return path;
    }

    // Connecting is expected to return the municipality name from TABMUN and report that it has
    // one; laudos are then read by release month.
    std::vector<Laudo> laudosOf(DataModule& m, const QString& path, int month)
    {
        bool hasMunicipality = false;
        EXPECT_EQ(connectVorqDatabase(m, path, hasMunicipality), "Arapiraca");
        EXPECT_TRUE(hasMunicipality);
        return readLaudos(m, month, 2016);
    }
    // Imports into 2016/4 with no progress callback and fails the test on any error.
    ImportSummary import(DataModule& m, const std::vector<Laudo>& laudos, Method method)
    {
        ImportSummary summary;
        const db::WriteResult result = importWindows(m, laudos, 2016, 4, summary, {}, method);
        EXPECT_TRUE(result.ok) << result.error.toStdString();
        return summary;
    }
};

TEST_P(WindowsImportTest, TheReleaseMonthsLaudos)
{
    const std::vector<Laudo> laudos = laudosOf(*dm, source, 4);
    // Eight laudos, minus the one released in May.
    ASSERT_EQ(laudos.size(), 7u); // by release month: the laudo released in May is not among them
    const ImportSummary s = import(*dm, laudos, Method::Batched);
    // 7 = 3 written off (...020, ...021, ...041) + 2 already written off (...002 from 2016/2 and
    // the repeat of ...020) + 1 not distributed (...8888) + 1 without a number.
    EXPECT_EQ(s.rowsRead, 7);
    EXPECT_EQ(s.writtenOff, 3);
    EXPECT_EQ(s.alreadyWrittenOff, 2);
    EXPECT_EQ(s.notDistributed, 1);
    EXPECT_EQ(s.unreadable, 1);
    // CNES 2006197 maps to 34567890000121, which PRESTADOR has but TBHOSP lacks.
    EXPECT_EQ(s.hospitalsAdded, 1);
    // Only 2700300; 2799999 is not a known municipality and is not recorded.
    EXPECT_EQ(s.municipalitiesRecorded, 1);
    // The CNPJ comes from the provider's CNES: 2006197 and 2003538 resolve, while 9999999 leaves
    // CGC_HSP empty; MUNATEN is taken from MUNINTERN.
    EXPECT_EQ(rows("select NUMERO, ANOPROC, MESPROC, MUNORIG, MUNATEN, NOMEPAC, CGC_HSP from TBBAIXA "
                   "where ANOPROC = 2016 and MESPROC = 4 order by NUMERO"),
              QStringList({"271610000020|2016|4|2700300|2704302|ANA D'ÁVILA; --|34567890000121",
                           "271610000021|2016|4|2700300|2704302|SEM PRESTADOR|",
                           "271650000041|2016|4|2799999|2704302|MUNICIPIO FORA DO MUN|23456789000110"}));
    EXPECT_EQ(one("select NOM_HSP from TBHOSP where CGC_HSP = '34567890000121'"), "HOSPITAL GERAL DO ESTADO");
    EXPECT_EQ(rows("select MUNORIG from TBBAIXAMES where ANOPROC = 2016 and MESPROC = 4"), QStringList({"2700300"}));
    // The source is only read, in the read-only transaction; nothing starts a
    // transaction that could write to it.
    EXPECT_FALSE(dm->trImport().active());
    EXPECT_EQ(dm->dbImport.databaseName(), source);
}

// Each run reconnects each module to its own copy of the source and compares the two paths'
// results.
TEST_P(WindowsImportTest, BatchesLeaveWhatTheRowByRowStepsLeave)
{
    DataDir other;
    std::unique_ptr<DataModule> rowByRow = dataModule(other);
    // A second copy keeps the reference path from reading through the first module's source file.
    const QString otherSource = vorqCopy(other);
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const ImportSummary batched = import(*dm, laudosOf(*dm, source, 4), Method::Batched);
        const ImportSummary single = import(*rowByRow, laudosOf(*rowByRow, otherSource, 4), Method::RowByRow);
        EXPECT_EQ(batched.text(), single.text());
        EXPECT_EQ(writtenTables(), writtenTables(rowByRow->dbAih));
    }
}

// Files that cannot serve as a source must raise an error naming them, and an empty TABMUN is
// reported without an error.
TEST_P(WindowsImportTest, SourcesThatCannotBeUsed)
{
    // Starts true so the last check shows the connection sets it to false.
    bool hasMunicipality = true;
    // A file that is not a database: the error names it.
    const QString notADatabase = dir.file(QStringLiteral("não é banco.gdb"));
    QFile junk(notADatabase);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // 8192 bytes of 'x' form a file that cannot be read as a database header.
    junk.write(QByteArray(8192, 'x'));
    junk.close();
    try {
        connectVorqDatabase(*dm, notADatabase, hasMunicipality);
        FAIL() << "connected";
    } catch (const db::DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(notADatabase)) << e.message().toStdString();
    }
    // A file an older engine wrote (on-disk structure 11, the 16-bit field at
    // byte 18 of the header page): named, with the way to convert it.
    const QString older = dir.file(QStringLiteral("VORQ ANTIGO.GDB"));
    ASSERT_TRUE(QFile::copy(source, older));
    QFile header(older);
    ASSERT_TRUE(header.open(QIODevice::ReadWrite));
    ASSERT_TRUE(header.seek(18));
    QByteArray ods = header.read(2);
    // The demo file must hold 12 here, or the edit below would not produce an older version.
    ASSERT_EQ(static_cast<unsigned char>(ods[0]), 12u);
    // Only the low byte changes; the high byte stays as read.
    ods[0] = 11;
    ASSERT_TRUE(header.seek(18));
    header.write(ods);
    header.close();
    try {
        connectVorqDatabase(*dm, older, hasMunicipality);
        FAIL() << "connected";
    } catch (const db::DatabaseError& e) {
        EXPECT_TRUE(e.message().contains(older)) << e.message().toStdString();
        // The message must carry the command that converts such a file.
        EXPECT_TRUE(e.message().contains("talvera-makedata --restore BACKUP.FBK FILE.GDB")) << e.message().toStdString();
    }
    // An empty TABMUN.
    db::Database vorq;
    vorq.setDatabaseName(source);
    db::Query q(vorq);
    q.setSql("delete from TABMUN");
    q.execSql();
    vorq.close();
    // An empty TABMUN is not an error: the name comes back empty and the flag false.
    EXPECT_EQ(connectVorqDatabase(*dm, source, hasMunicipality), "");
    EXPECT_FALSE(hasMunicipality);
}

// A Vorq database another program made: LAUDO with columns of other types
// (numbers as text or floating point, CHAR codes, a VARCHAR release month),
// in UTF8, so it holds text Windows-1252 cannot.
struct SourceRow {
    // A LAUDO row of a database built with other column types; numaih and dvaih take whatever type
    // the case's column holds.
    int folha;
    int sequencia;
    QVariant numaih;
    QVariant dvaih;
    const char* meslibe;
    const char* patient;
};
// One hostile source: the column type of NUMAIH and DVAIH, its rows, and either the TBBAIXA rows
// expected afterwards or the expected refusal.
struct HostileSource {
    const char* what;
    const char* numberType; // of NUMAIH and DVAIH
    std::vector<SourceRow> rows;
    QStringList written;    // TBBAIXA of 2016/4 afterwards: NUMERO|DV|MUNORIG|MUNATEN|NOMEPAC|CGC_HSP
    // Tested by its first byte, so an empty string means the import must succeed.
    const char* refusal;    // part of the refusal; empty when the import goes through
};

// Creates a UTF8 database with TABMUN and a LAUDO whose number columns take the case's type, and
// fills them with the case's rows.
QString hostileSourceFile(const DataDir& d, const HostileSource& c)
{
    const QString path = d.file(QStringLiteral("OUTRO VORQ.GDB"));
    db::Database::create(path, QStringLiteral("plomvadre"), QStringLiteral("UTF8"));
    db::Database source;
    source.setDatabaseName(path);
    db::Query q(source);
    q.setSql("create table TABMUN (CODMUN char(10), NOME varchar(60))");
    q.execSql();
    q.setSql(QStringLiteral("create table LAUDO (FOLHA smallint, SEQUENCIA smallint, MESCOMP smallint, ANOCOMP "
                            "smallint, CNES char(10), NUMAIH %1, DVAIH %1, MESLIBE varchar(2), ANOLIBE char(4), "
                            "PACIENTE varchar(60), MUNORIG char(10), MUNINTERN char(10))")
                 .arg(QLatin1String(c.numberType)));
    q.execSql();
    // Commits the table definitions before rows are inserted into them.
    source.transaction().commit();
    q.setStatement("insert into TABMUN values ('2700300', 'Arapiraca')");
    q.execSql();
    for (const SourceRow& r : c.rows) {
        // Every row has competence 3/2016 and CNES 2005417, so written rows carry CNPJ
        // 12345678000199 and municipalities 2700300 and 2704302.
        q.setStatement("insert into LAUDO values (?, ?, 3, 2016, '2005417', ?, ?, ?, '2016', ?, '2700300', '2704302')",
                       {r.folha, r.sequencia, r.numaih, r.dvaih, QString::fromLatin1(r.meslibe),
                        QString::fromUtf8(r.patient)});
        q.execSql();
    }
    source.close();
    return path;
}

QString dvOf(qint64 n)
{
    return QString::number(numbers::checkDigit(n));
}

// Each case runs once per method on its own fresh module and source; both must write or refuse
// alike and leave equal tables and summaries.
TEST_P(WindowsImportTest, SourceColumnsOfOtherTypesAgreeInBothPaths)
{
    // Builds an expected TBBAIXA line with the number's computed check digit.
    const auto row = [](qint64 n, const char* patient) {
        return QStringLiteral("%1|%2|2700300|2704302|%3|12345678000199").arg(n).arg(dvOf(n), QString::fromUtf8(patient));
    };
    // Scientific notation, a trailing .0 and padding must all read as whole numbers; MESLIBE "05"
    // leaves that row out of April; Ω is expected to be stored as ?; a fractional number or a DV
    // on a number never distributed is skipped; a DV that is not a number, or too large, on a
    // distributed number refuses the whole import.
    const HostileSource cases[] = {
        {"numbers as text, CHAR codes, a VARCHAR month, text Windows-1252 cannot hold", "varchar(30)",
         {{1, 1, "2.71610000023E11", dvOf(271610000023), "4", "ZOË Ω"},
          {1, 2, "271610000024.0", dvOf(271610000024), "04", "JOSÉ"},
          {1, 3, " 271610000025 ", dvOf(271610000025), "05", "OUTRO MES"}},
         {row(271610000023, "ZOË ?"), row(271610000024, "JOSÉ")},
         ""},
        {"floating point: a fraction matches nothing, a huge DV of a number never distributed",
         "double precision",
         {{1, 1, 271610000030.7, 1.0, "4", "FRACAO"},
          {1, 2, 271610000026.0, static_cast<double>(numbers::checkDigit(271610000026)), "4", "INTEIRO"},
          {1, 3, 271610009999.0, 70000.0, "4", "NAO DISTRIBUIDO"}},
         {row(271610000026, "INTEIRO")},
         ""},
        {"a check digit that is not a number", "varchar(30)",
         {{1, 1, "271610000023", dvOf(271610000023), "4", "A"}, {1, 2, "271610000024", "X", "4", "B"}},
         {},
         "O laudo da folha 1, sequência 2 tem em DVAIH o valor \"X\", que não é um número"},
        {"a check digit the column cannot hold, on a distributed number", "double precision",
         {{1, 1, 271610000023.0, 3.0, "4", "A"}, {3, 7, 271610000027.0, 70000.0, "4", "B"}},
         {},
         "O laudo da folha 3, sequência 7 tem em DVAIH o valor 70000"},
    };
    for (const HostileSource& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList tables[2];
        ImportSummary summaries[2];
        const Method methods[] = {Method::Batched, Method::RowByRow};
        for (int m = 0; m < 2; ++m) {
            DataDir d;
            std::unique_ptr<DataModule> module = dataModule(d);
            const QStringList before = writtenTables(module->dbAih);
            QString refusal;
            try {
                bool hasMunicipality = false;
                // A source can also be refused by a thrown DatabaseError, which is caught and
                // checked like a returned error.
                connectVorqDatabase(*module, hostileSourceFile(d, c), hasMunicipality);
                const std::vector<Laudo> laudos = readLaudos(*module, 4, 2016);
                const db::WriteResult result = importWindows(*module, laudos, 2016, 4, summaries[m], {}, methods[m]);
                refusal = result.error;
            } catch (const db::DatabaseError& e) {
                refusal = e.message();
            }
            tables[m] = writtenTables(module->dbAih);
            // A refused import must name the offending folha and sequência and leave the written
            // tables as they were, even when earlier rows were valid.
            if (*c.refusal) {
                EXPECT_TRUE(refusal.contains(QString::fromUtf8(c.refusal))) << refusal.toStdString();
                EXPECT_EQ(tables[m], before) << "nothing written";
            } else {
                EXPECT_EQ(refusal, QString());
                EXPECT_EQ(rows(module->dbAih, "select NUMERO, DV, MUNORIG, MUNATEN, NOMEPAC, CGC_HSP from TBBAIXA "
                                              "where ANOPROC = 2016 and MESPROC = 4 order by NUMERO"),
                          c.written);
            }
        }
        // Both paths must agree whether the case writes or is refused.
        EXPECT_EQ(tables[0], tables[1]);
        EXPECT_EQ(summaries[0], summaries[1]) << summaries[0].text().toStdString() << "\n"
                                              << summaries[1].text().toStdString();
    }
}

// Runs every test for both editions; editionName gives them the suffixes Embedded and Server.
INSTANTIATE_TEST_SUITE_P(WriteOff, DosImportTest, ::testing::Values(Edition::Municipal, Edition::State), editionName);
INSTANTIATE_TEST_SUITE_P(WriteOff, WindowsImportTest, ::testing::Values(Edition::Municipal, Edition::State),
                         editionName);

} // namespace
