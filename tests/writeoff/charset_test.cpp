// Both imports on an installation's databases of each character set: the
// Windows import's source in that set, patient and hospital names written
// into a main database in that set, read back and measured in bytes.
#include "core/datamodule.h"
#include "core/numbers.h"
#include "tests/support/datadir.h"
#include "tests/support/qtprint.h"
#include "vorqfiles.h"
#include "core/codepage.h"
#include "writeoff/vorqimport.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace talvera;
using namespace talvera::writeoff;
using namespace talvera::test;

namespace {

// The byte counts follow from the names: each is 17 characters. The patient name has three
// accented letters and the hospital name two, one byte each in the single-byte sets and two in
// UTF8, giving 20 and 19.
struct Charset {
    const char* name;
    int patientOctets;  // "JOSÉ DA CONCEIÇÃO"
    int hospitalOctets; // "HOSPITAL SÃO JOSÉ"
};

class ImportCharsetTest : public ::testing::TestWithParam<Charset> {
protected:
    // Demo content built for the parameter's character set. As a member it exists before SetUp
    // reads its settings.
    DataDir dir{DataDir::Content::Demo, QString::fromLatin1(GetParam().name)};
    std::unique_ptr<DataModule> dm;
    const QString patient = QStringLiteral("JOSÉ DA CONCEIÇÃO");
    const QString hospital = QStringLiteral("HOSPITAL SÃO JOSÉ");

    // Builds the data module from the directory's installation settings, then opens dbVorqwin and
    // the quMun dataset that the imports use.
    void SetUp() override
    {
        const InstallationSettings build = installationFor(dir);
        dm = std::make_unique<DataModule>(Edition::Municipal, build, dir.configFile());
        dm->dbVorqwin.open();
        dm->dataset(QStringLiteral("quMun")).open();
    }

    // Returns the first column of the first row, or a null QVariant when no row matches, so a
    // missing record compares unequal instead of failing here.
    QVariant one(const QString& sql, const QVariantList& params = {})
    {
        db::Query q(dm->dbAih);
        q.setStatement(sql, params);
        q.open();
        const QVariant v = q.eof() ? QVariant() : q.value(0);
        q.close();
        return v;
    }
    // Checks each name both as text and as stored bytes. The text alone would match even if the
    // database had converted the name to another set, but octet_length shows which bytes it kept.
    void checkWritten(qint64 numero, const QString& cnpj)
    {
        EXPECT_EQ(one("select NOMEPAC from TBBAIXA where NUMERO = ?", {numero}).toString(), patient);
        EXPECT_EQ(one("select octet_length(NOMEPAC) from TBBAIXA where NUMERO = ?", {numero}).toInt(),
                  GetParam().patientOctets);
        EXPECT_EQ(one("select NOM_HSP from TBHOSP where CGC_HSP = ?", {cnpj}).toString(), hospital);
        EXPECT_EQ(one("select octet_length(NOM_HSP) from TBHOSP where CGC_HSP = ?", {cnpj}).toInt(),
                  GetParam().hospitalOctets);
    }
};

std::string charsetName(const ::testing::TestParamInfo<Charset>& info)
{
    return info.param.name;
}

TEST_P(ImportCharsetTest, WindowsImportFromASourceInTheSameCharacterSet)
{
    // The main database must really use the parameter's set, or the byte counts below would
    // measure another one.
    EXPECT_EQ(dm->dbAih.charset(), QString::fromLatin1(GetParam().name));
    // The provider's trade name, in the main database.
    {
        db::Query q(dm->dbAih);
        q.setStatement("update PRESTADOR set NOME_FANTA = ? where CNES = '2006197'", {hospital});
        q.execSql();
        // commitRetaining commits the update while leaving the transaction open for the rest of
        // the test.
        dm->trAih().commitRetaining();
    }
    // The source: a copy of this installation's Vorq database with one laudo.
    const QString source = dir.file(QStringLiteral("VORQ ORIGEM.GDB"));
    // The copy of this installation's database has the same character set, so the source and the
    // main database agree, as the test's name requires.
    ASSERT_TRUE(QFile::copy(dir.file(QStringLiteral("VORQ.GDB")), source));
    {
        db::Database vorq;
        vorq.setDatabaseName(source);
        db::Query q(vorq);
        q.setStatement("insert into LAUDO (FOLHA, SEQUENCIA, MESCOMP, ANOCOMP, CNES, NUMAIH, DVAIH, MESLIBE, ANOLIBE, "
                       "PACIENTE, MUNORIG, MUNINTERN) values (9, 1, 3, 2016, '2006197', ?, ?, 4, 2016, ?, '2700300', "
                       "'2704302')",
                       {271610000020LL, numbers::checkDigit(271610000020), patient});
        q.execSql();
        q.setStatement("select octet_length(PACIENTE) from LAUDO where FOLHA = 9");
        q.open();
        EXPECT_EQ(q.value(0).toInt(), GetParam().patientOctets) << "the source holds its own character set's bytes";
        q.close();
        vorq.close();
    }
    bool hasMunicipality = false;
    EXPECT_EQ(connectVorqDatabase(*dm, source, hasMunicipality), "Arapiraca");
    // Reads laudos released in month 4 of 2016, the MESLIBE and ANOLIBE given to the inserted row.
    const std::vector<Laudo> laudos = readLaudos(*dm, 4, 2016);
    ASSERT_EQ(laudos.size(), 1u);
    EXPECT_EQ(laudos.front().patient, patient);
    ImportSummary summary;
    // importWindows takes the year before the month.
    const db::WriteResult result = importWindows(*dm, laudos, 2016, 4, summary);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(summary.writtenOff, 1);
    checkWritten(271610000020, QStringLiteral("34567890000121"));
}

TEST_P(ImportCharsetTest, DosImportIntoTheMainDatabase)
{
    const QString files = dir.file(QStringLiteral("dos"));
    QDir().mkpath(files);
    // Code page 850, as Vorq's DOS version writes: É 0x90, Ç 0x80, Ã 0xC7.
    writeVorqFiles(files, {{nAih(271610000021), "0316", "2700300", "2700300", "JOS\x90 DA CONCEI\x80\xC7O",
                            "99887766000155"}},
                   {{"99887766000155", "HOSPITAL S\xC7O JOS\x90"}});
    DosFiles opened;
    // An empty message means all three tables opened.
    ASSERT_EQ(openDosFiles(files, opened), "");
    ImportSummary summary;
    // The files are selected by competence "0316", month 3 of 2016 as month then year, while the
    // write-off is made for 2016, month 4.
    const db::WriteResult result = importDos(*dm, readDosMonth(opened, QStringLiteral("0316")), 2016, 4, summary);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(summary.writtenOff, 1);
    checkWritten(271610000021, QStringLiteral("99887766000155"));
}

// A month of several full blocks of numbers, every name of the column's full
// width: the blocks' size fits the engine's limits in each character set.
TEST_P(ImportCharsetTest, AMonthOfSeveralFullBlocks)
{
    // 600 records checked at rows 0, 255, 256 and 599, so names are read back on both sides of the
    // 255/256 step.
    constexpr int kRecords = 600;
    constexpr qint64 kFirst = 271620000000;
    db::Query fill(dm->dbAih);
    // One block inserts every number on the server. Each row is marked USADA 'N', so the count of
    // 'S' rows below shows that the import marked each one used.
    fill.setSql(QStringLiteral("execute block as declare i integer = 0; begin\n"
                               "  while (i < %1) do begin\n"
                               "    insert into TBMOVIM (MUNREF, ANOCOMP, MESCOMP, MUNORIG, TIPO, NUMERO, DV, USADA)\n"
                               "      values ('2700300', 2016, 1, '2700300', 'E', %2 + :i, 0, 'N');\n"
                               "    i = i + 1;\n"
                               "  end\n"
                               "end")
                    .arg(kRecords)
                    .arg(kFirst));
    // :i is a variable of the block, not a parameter to bind, so parameter checking is turned off.
    fill.setParamCheck(false);
    fill.execSql();
    dm->dbAih.transaction().commit();

    // 40 characters, accents among them: "JOSÉ DA CONCEIÇÃO" and digits.
    auto name = [](int i) { return QStringLiteral("JOSÉ DA CONCEIÇÃO %1").arg(i).leftJustified(40, u'Ã'); };
    std::vector<F110> records;
    for (int i = 0; i < kRecords; ++i)
        records.push_back({nAih(kFirst + i), "0316", "2700300", "2700300", codepage::encode(name(i), codepage::CodePage::Dos850),
                           "99887766000155"});
    const QString files = dir.file(QStringLiteral("dos"));
    QDir().mkpath(files);
    writeVorqFiles(files, records, {{"99887766000155", "HOSPITAL S\xC7O JOS\x90"}});
    DosFiles opened;
    ASSERT_EQ(openDosFiles(files, opened), "");
    ImportSummary summary;
    const db::WriteResult result = importDos(*dm, readDosMonth(opened, QStringLiteral("0316")), 2016, 4, summary);
    ASSERT_TRUE(result.ok) << result.error.toStdString();
    EXPECT_EQ(summary.writtenOff, kRecords);
    EXPECT_EQ(one("select count(*) from TBBAIXA where NUMERO between ? and ?", {kFirst, kFirst + kRecords - 1})
                  .toInt(),
              kRecords);
    EXPECT_EQ(one("select count(*) from TBMOVIM where NUMERO between ? and ? and USADA = 'S'",
                  {kFirst, kFirst + kRecords - 1})
                  .toInt(),
              kRecords);
    // Full names read back at these rows show that no block cut or converted the text.
    for (const int i : {0, 255, 256, kRecords - 1})
        EXPECT_EQ(one("select NOMEPAC from TBBAIXA where NUMERO = ?", {kFirst + i}).toString(), name(i));
}

INSTANTIATE_TEST_SUITE_P(Charsets, ImportCharsetTest,
                         ::testing::Values(Charset{"NONE", 17, 17}, Charset{"WIN1252", 17, 17},
                                           Charset{"ISO8859_1", 17, 17}, Charset{"UTF8", 20, 19}),
                         charsetName);

} // namespace
