// Reading Vorq's dBASE files: code pages, the checks of an untrusted file,
// and the month's selection, without any database.
#include "core/errors.h"
#include "tests/support/qtprint.h"
#include "vorqfiles.h"
#include "core/codepage.h"
#include "writeoff/dbase.h"
#include "writeoff/vorqimport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <shapefil.h>

#include <gtest/gtest.h>

using namespace talvera;
using namespace talvera::writeoff;
using namespace talvera::test;

namespace {

// Each case pairs a code-page mark with raw field bytes and the text expected once decoded, with
// trailing spaces and NUL padding removed.
TEST(CodePage, DecodesTheMarkedPageAndDropsPadding)
{
    struct Case {
        const char* mark;
        QByteArray bytes;
        const char* text;
    };
    const Case cases[] = {
        {"", "JOS\x90 CONCEI\x80\xC7O   ", "JOSÉ CONCEIÇÃO"},      // no mark: 850
        {"LDID/2", "S\xC7O JO\xC7O", "SÃO JOÃO"},
        {"LDID/1", "JOS\x90", "JOSÉ"},                             // 437 shares the letters
        {"LDID/87", "JOS\xC9 CONCEI\xC7\xC3O", "JOSÉ CONCEIÇÃO"}, // ANSI
        {"UTF-8", "JOS\xC3\x89", "JOSÉ"},
        {"LDID/200", "MAR\xD6" "A", "MARÍA"},                         // unknown mark: 850
        // What Windows-1252 cannot hold becomes '?'; NUL padding goes.
        {"", QByteArray("A\xC9\xCD" "B\0\0", 6), "A??B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mark);
        EXPECT_EQ(decodeField(c.bytes, codePageFromMark(QString::fromLatin1(c.mark))), QString::fromUtf8(c.text));
    }
    // encode is the reverse step, which the import tests use to build DOS bytes from text.
    EXPECT_EQ(codepage::encode(QStringLiteral("JOSÉ CONCEIÇÃO"), CodePage::Dos850), QByteArray("JOS\x90 CONCEI\x80\xC7O"));
}

class DbaseFiles : public ::testing::Test {
protected:
    // Each test gets its own temporary directory, removed along with the fixture.
    QTemporaryDir dir;
    QString path(const char* name) const { return QDir(dir.path()).filePath(QString::fromLatin1(name)); }

    // The refusal a table gives, or empty when it opens.
    QString refusal(const QString& file, std::initializer_list<DeclaredField> fields)
    {
        try {
            // Opening the table is the whole check, and a refusal throws. The name F030.DBF is
            // passed apart from the path, so the message names it even for variants saved as
            // empty.dbf or header.dbf.
            DbaseTable table(file, QStringLiteral("F030.DBF"), fields);
            return {};
        } catch (const db::DatabaseError& e) {
            return e.message();
        }
    }
};

TEST_F(DbaseFiles, UnusableFilesAreRefusedNamingFileAndField)
{
    writeVorqFiles(dir.path(), {}, {{"12345678000199", "HOSPITAL"}, {"23456789000110", "OUTRO"}});
    const QString good = path("F030.DBF");
    std::initializer_list<DeclaredField> declared = {{"CGC_HSP", 'C'}, {"NOM_HSP", 'C'}, {"DATA_DIG", 'D'}};
    EXPECT_EQ(refusal(good, declared), "");

    QFile original(good);
    ASSERT_TRUE(original.open(QIODevice::ReadOnly));
    const QByteArray bytes = original.readAll();
    original.close();
    // Saves a damaged copy under another name and returns its path. The file closes when f leaves
    // the lambda, before anything reads it.
    auto variant = [&](const char* name, const QByteArray& content) {
        QFile f(path(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return f.fileName();
    };
    QByteArray badVersion = bytes;
    // Byte 0 of a dBASE header is the version byte, and 'X' is not one the reader accepts.
    badVersion[0] = 'X';
    struct Case {
        QString file;
        std::initializer_list<DeclaredField> fields;
        const char* expected;
    };
    const Case cases[] = {
        {variant("empty.dbf", {}), declared, "O arquivo F030.DBF não é uma tabela dBASE legível"},
        {variant("version.dbf", badVersion), declared, "O arquivo F030.DBF não é uma tabela dBASE legível"},
        {variant("header.dbf", bytes.left(20)), declared, "O arquivo F030.DBF não é uma tabela dBASE legível"},
        {variant("truncated.dbf", bytes.left(bytes.size() - 40)), declared,
         "O arquivo F030.DBF está incompleto: o cabeçalho anuncia 2 registros e o arquivo só tem 1"},
        {good, {{"CGC_HSP", 'C'}, {"ENDERECO", 'C'}}, "O arquivo F030.DBF não tem o campo ENDERECO"},
        {good, {{"DATA_DIG", 'C'}}, "O campo DATA_DIG do arquivo F030.DBF não é do tipo esperado"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Only the start is compared, so the message may go on after it.
        EXPECT_TRUE(refusal(c.file, c.fields).startsWith(QString::fromUtf8(c.expected)))
            << refusal(c.file, c.fields).toStdString();
    }
}

TEST_F(DbaseFiles, FilesAreLookedForInTheDirectoryInOrderWhateverTheirCase)
{
    writeVorqFiles(dir.path(), {}, {});
    DosFiles files;
    EXPECT_EQ(openDosFiles(dir.path(), files), "");
    EXPECT_TRUE(files.f110 && files.f030 && files.m01);

    // Names as a DOS directory holds them: any case. (The tables closed and
    // renamed through another name: Windows renames no open file, and takes
    // the two names for one.)
    files = DosFiles();
    ASSERT_TRUE(QFile::rename(path("F110.DBF"), path("f110.tmp")));
    ASSERT_TRUE(QFile::rename(path("f110.tmp"), path("f110.Dbf")));
    EXPECT_EQ(openDosFiles(dir.path(), files), "");

    const struct {
        const char* remove;
        const char* message;
    } order[] = {{"M01.DBF", "Arquivo M01.DBF não existe nesse diretório"},
                 {"F030.DBF", "Arquivo F030.DBF não existe nesse diretório"},
                 {"f110.Dbf", "Arquivo F110.DBF não existe nesse diretório"}};
    // Removing files from the last one looked for means each step's message names the first
    // missing table in the lookup order F110, F030, M01.
    for (const auto& step : order) {
        files = DosFiles();
        ASSERT_TRUE(QFile::remove(path(step.remove)));
        EXPECT_EQ(openDosFiles(dir.path(), files), QString::fromUtf8(step.message));
        // After a refusal, files holds no F110 table.
        EXPECT_FALSE(files.f110);
    }
    // Not the process's current directory: an empty path has no files.
    EXPECT_EQ(openDosFiles(QString(), files), "Arquivo F110.DBF não existe nesse diretório");
}

TEST_F(DbaseFiles, TheMonthIsTheCompetenceAndNumbersSplitAsDeclared)
{
    writeVorqFiles(dir.path(),
                   {{"2716100000105", "0316", "2700300", "2700300", "MARIA", "12345678000199"},
                    {"27161000001X5", "0316", "2700300", "2700300", "LETRA", "12345678000199"},
                    {"2716100000", "0316", "2700300", "2700300", "CURTO", "12345678000199"},
                    {"2716100000113", "0416", "2700300", "2700300", "OUTRO MES", "12345678000199"},
                    {"2716100000124", "0316", "2700300", "2700300", "APAGADO", "12345678000199", true},
                    {"2716100000135", "0316 ", "2700300", "2700300", "  BRANCOS  ", "12345678000199"}},
                   {{"12345678000199", "HOSPITAL"}});
    DosFiles files;
    ASSERT_EQ(openDosFiles(dir.path(), files), "");
    const DosMonth month = readDosMonth(files, competenceText(3, 2016));
    // Four of six remain: the April record and the deleted one are left out. The competence with a
    // trailing space still counts as March.
    ASSERT_EQ(month.admissions.size(), 4u);
    const struct {
        double numero;
        double dv;
        const char* patient;
    } expected[] = {{271610000010, 5, "MARIA"}, {0, 0, "LETRA"}, {0, 0, "CURTO"}, {271610000013, 5, "  BRANCOS"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(month.admissions[i].numero, expected[i].numero) << i;
        EXPECT_EQ(month.admissions[i].dv, expected[i].dv) << i;
        EXPECT_EQ(month.admissions[i].patient, expected[i].patient) << i;
    }
    ASSERT_EQ(month.hospitals.size(), 1u);
    // Month and year each take two digits with leading zeros, so month 0 of 2006 gives 0006.
    EXPECT_EQ(competenceText(0, 2006), "0006");

    // A value its column cannot hold is refused before anything is written.
    writeDbf(path("F030.DBF"), {{"CGC_HSP", 'C', 20}, {"NOM_HSP", 'C', 60}, {"NAT_HSP", 'C', 2},
                                {"MUNICIPIO", 'C', 7}, {"M_USUARIO", 'C', 15}, {"DATA_DIG", 'D', 8},
                                {"HORA", 'C', 5}},
             {{{"12345678000199"}}, {{"123456789012345678"}}});
    // The table itself opens, and the refusal only comes while reading the month.
    ASSERT_EQ(openDosFiles(dir.path(), files), "");
    try {
        readDosMonth(files, competenceText(3, 2016));
        FAIL() << "no refusal";
    } catch (const db::DatabaseError& e) {
        EXPECT_EQ(e.message(), "O registro 2 do arquivo F030.DBF tem no campo CGC_HSP mais de 14 caracteres; "
                               "nada foi gravado.");
    }
}


// A header announcing far more records than could be kept in memory, in a
// file that really holds them (sparse, so the test costs no disk): reading
// starts without setting memory aside for every announced record first.
TEST_F(DbaseFiles, AHugeRecordCountIsReadWithoutReservingForIt)
{
    writeVorqFiles(dir.path(), {{"2716100000105", "0316", "2700300", "2700300", "MARIA", "12345678000199"}},
                   {{"12345678000199", "HOSPITAL"}});
    QFile f110(path("F110.DBF"));
    ASSERT_TRUE(f110.open(QIODevice::ReadWrite));
    // A dBASE header holds the record count in bytes 4 to 7, the header length in 8 and 9, and the
    // record length in 10 and 11, all little-endian.
    const QByteArray header = f110.read(12);
    const quint32 count = 300'000'000;
    const auto headerLength = static_cast<quint16>(static_cast<unsigned char>(header[8]) |
                                                   (static_cast<unsigned char>(header[9]) << 8));
    const auto recordLength = static_cast<quint16>(static_cast<unsigned char>(header[10]) |
                                                   (static_cast<unsigned char>(header[11]) << 8));
    // The count is split into four little-endian bytes and written over bytes 4 to 7.
    const char raw[4] = {static_cast<char>(count & 0xFF), static_cast<char>((count >> 8) & 0xFF),
                         static_cast<char>((count >> 16) & 0xFF), static_cast<char>(count >> 24)};
    ASSERT_TRUE(f110.seek(4));
    ASSERT_EQ(f110.write(raw, 4), 4);
    // The file is grown to header plus count times record length, so its size agrees with the
    // announced count.
    ASSERT_TRUE(f110.resize(static_cast<qint64>(headerLength) + static_cast<qint64>(count) * recordLength));
    f110.close();
    // A SAOffset narrower than 8 bytes cannot address a file this large.
    if (sizeof(SAOffset) < 8) {
        // Windows: the reader's offsets are 32 bits wide, and such a table is refused by its size.
        DosFiles refused;
        QString why;
        try {
            // The refusal may come back as the returned message or as a thrown error, so both are
            // caught.
            why = openDosFiles(dir.path(), refused);
        } catch (const talvera::db::DatabaseError& e) {
            why = e.message();
        }
        EXPECT_TRUE(why.contains(QStringLiteral("grande demais"))) << why.toStdString();
        return;
    }

    DosFiles files;
    ASSERT_EQ(openDosFiles(dir.path(), files), "");
    EXPECT_EQ(files.f110->recordCount(), static_cast<int>(count));
    qint64 readF110 = -1;
    // The callback gets the phase and the records done so far. It returns false once 8192 are
    // done, and readDosMonth answers by throwing Cancelled.
    const Progress stopAfterAFewRecords = [&](const QString& phase, qint64 done, qint64) {
        if (phase.contains(QStringLiteral("F110")))
            readF110 = done;
        return done < 8192;
    };
    try {
        readDosMonth(files, competenceText(3, 2016), stopAfterAFewRecords);
        FAIL() << "not cancelled";
    } catch (const db::Cancelled&) {
        // The last F110 count seen is 8192, the first at which the callback returned false, so
        // records were read one by one from the start.
        EXPECT_EQ(readF110, 8192);
    }
}

} // namespace
