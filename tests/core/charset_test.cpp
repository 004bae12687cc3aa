// Databases the program did not create: each character set an installation's
// files may have, and files an older or newer engine wrote.
#include "core/query.h"
#include "core/write.h"
#include "tests/support/datadir.h"
#include "tests/support/qtprint.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace talvera;
using talvera::test::DataDir;

namespace {

// The password every test database here is created and opened with.
const QString kPassword = QStringLiteral("plomvadre");

struct CharsetCase {
    const char* charset;
    // 19 characters, each one byte in a single-byte set. In UTF8, É, Ç, Ã and ´ take two bytes
    // each, giving 23.
    int accentedOctets;   // of "JOSÉ DA CONCEIÇÃO ´" as stored
    const char* refused;  // a text the character set cannot hold; empty when it holds all
};

// Each test gets a fresh database in its own temporary directory, made with the case's character
// set and holding table T. The setup's connection is closed, so each test opens the file anew.
class CharsetTest : public ::testing::TestWithParam<CharsetCase> {
protected:
    QTemporaryDir dir;
    QString path;

    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("OUTRO.GDB"));
        db::Database::create(path, kPassword, QString::fromLatin1(GetParam().charset));
        db::Database d;
        d.setDatabaseName(path);
        db::Query q(d);
        q.setSql("create table T (ID integer, NOME varchar(40), CODIGO char(10))");
        q.execSql();
        d.close();
    }
};

// gtest prints a case by its character set's name.
void PrintTo(const CharsetCase& c, std::ostream* os)
{
    *os << c.charset;
}

// Names each instantiation by its character set, for example Charsets/CharsetTest.X/UTF8.
std::string charsetName(const ::testing::TestParamInfo<CharsetCase>& info)
{
    return info.param.charset;
}

// windows1252Text is expected only for NONE. CODIGO is char(10), padded with blanks, hence the
// trim when reading it back.
TEST_P(CharsetTest, TextIsStoredInTheDatabasesOwnCharacterSet)
{
    const QString accented = QStringLiteral("JOSÉ DA CONCEIÇÃO ´");
    db::Database d;
    d.setDatabaseName(path);
    d.open();
    EXPECT_EQ(d.charset(), QString::fromLatin1(GetParam().charset));
    EXPECT_EQ(d.windows1252Text(), GetParam().charset == std::string("NONE"));
    db::Query q(d);
    // As a parameter and as a literal of the statement's text.
    q.setStatement("insert into T (ID, NOME, CODIGO) values (1, :nome, 'AÇÃO')", {accented});
    q.execSql();
    q.setStatement("select NOME, octet_length(NOME), CODIGO, octet_length(CODIGO) from T where NOME = :p",
                   {accented});
    q.open();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.value(0).toString(), accented);
    EXPECT_EQ(q.value(1).toInt(), GetParam().accentedOctets);
    EXPECT_EQ(q.value(2).toString().trimmed(), QStringLiteral("AÇÃO"));
    q.close();
    d.close();

    // Another connection reads back what this one wrote.
    db::Database again;
    again.setDatabaseName(path);
    db::Query r(again);
    r.setSql("select NOME from T");
    r.open();
    ASSERT_FALSE(r.eof());
    EXPECT_EQ(r.value(0).toString(), accented);
    r.close();
    again.close();
}

// holds() is false for the refused text and true for Portuguese text. A refused insert fails
// inside guardedWrite and leaves the fresh table with 0 rows; when everything is held, it has 1.
TEST_P(CharsetTest, WhatTheCharacterSetCannotHoldIsRefused)
{
    db::Database d;
    d.setDatabaseName(path);
    d.open();
    const QString refused = QString::fromUtf8(GetParam().refused);
    EXPECT_EQ(d.holds(refused), refused.isEmpty());
    EXPECT_TRUE(d.holds(QStringLiteral("AÇÃO ´")));
    const db::WriteResult result = db::guardedWrite(d.transaction(), [&] {
        db::Query q(d);
        q.setStatement("insert into T (ID, NOME) values (2, :nome)", {QStringLiteral("A") + refused});
        q.execSql();
    });
    EXPECT_EQ(result.ok, refused.isEmpty()) << result.error.toStdString();
    db::Query count(d);
    count.setSql("select count(*) from T");
    count.open();
    EXPECT_EQ(count.value(0).toInt(), refused.isEmpty() ? 1 : 0);
    count.close();
    if (!refused.isEmpty()) {
        // heldText replaces each character the set cannot hold with '?': "A", the refused
        // character and "É" become "A?É".
        EXPECT_EQ(d.heldText(QStringLiteral("A") + refused + QStringLiteral("É")), QStringLiteral("A?É"));
    }
    d.close();
}

// UTF8 has no refused text, so its cases expect every write to succeed.
INSTANTIATE_TEST_SUITE_P(Charsets, CharsetTest,
                         ::testing::Values(CharsetCase{"NONE", 19, "Ω"}, CharsetCase{"WIN1252", 19, "Ω"},
                                           CharsetCase{"ISO8859_1", 19, "€"}, CharsetCase{"UTF8", 23, ""}),
                         charsetName);

// ------------------------------------------------------------ on-disk structure

// The on-disk structure's major version: a 16-bit field after the page size,
// behind the 16-byte header every page starts with; its top bit marks Firebird.
constexpr qint64 kOdsOffset = 18;

// Reads the 16-bit field little-endian and keeps its top bit. Only the low 15 bits are replaced,
// so a stored 0x800C patched to 13 becomes 0x800D, written as 0x0D then 0x80. A failed ASSERT
// returns from this function only.
void setOdsMajor(const QString& file, quint16 major)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.seek(kOdsOffset));
    QByteArray raw = f.read(2);
    ASSERT_EQ(raw.size(), 2);
    const quint16 stored = static_cast<quint16>(static_cast<unsigned char>(raw[0]) |
                                                (static_cast<unsigned char>(raw[1]) << 8));
    ASSERT_EQ(stored & 0x7FFF, 12) << "not the header this engine writes";
    const quint16 patched = static_cast<quint16>((stored & 0x8000) | major);
    raw[0] = static_cast<char>(patched & 0xFF);
    raw[1] = static_cast<char>(patched >> 8);
    ASSERT_TRUE(f.seek(kOdsOffset));
    ASSERT_EQ(f.write(raw), 2);
    f.close();
}

// For each of the four database files and the versions 11 and 13, a fresh copy is patched. Opening
// it must throw a message that names the file and explains the conversion, with no untranslated
// engine text. The connection must stay closed.
TEST(OnDiskStructure, AFileOfAnotherEngineVersionSaysHowToConvertIt)
{
    for (const char* file : {"TALVERA.GDB", "TALVERA10.GDB", "PELDRO.GDB", "VORQ.GDB"}) {
        for (const quint16 major : {11, 13}) {
            SCOPED_TRACE(std::string(file) + " " + std::to_string(major));
            DataDir dir(DataDir::Content::Empty);
            const QString path = dir.file(QString::fromLatin1(file));
            setOdsMajor(path, major);
            db::Database d;
            d.setDatabaseName(path);
            d.setParam(QStringLiteral("password"), kPassword);
            try {
                d.open();
                FAIL() << "opened";
            } catch (const db::DatabaseError& e) {
                const QString text = e.message();
                EXPECT_TRUE(text.contains(path)) << text.toStdString();
                EXPECT_TRUE(text.contains(QStringLiteral("outra versão do servidor de banco de dados"))) << text.toStdString();
                EXPECT_TRUE(text.contains(QStringLiteral("gbak"))) << text.toStdString();
                EXPECT_TRUE(text.contains(QStringLiteral("talvera-makedata --restore BACKUP.FBK FILE.GDB"))) << text.toStdString();
                EXPECT_FALSE(text.contains(QStringLiteral("unsupported"))) << text.toStdString();
            }
            EXPECT_FALSE(d.connected());
        }
    }
}

} // namespace
