// The laudo form on an installation's databases of each character set: names
// read into a lookup, the grid and the printed laudo, and a laudo written in
// the bytes Vorq reads back.
#include "laudofixture.h"

#include <QFile>

using namespace talvera;
using namespace talvera::test;

namespace {

struct Charset {
    const char* name;
    int patientOctets; // of "JOSÉ DA CONCEIÇÃO" as stored
};

class LaudoCharsetTest : public LaudoFormTest, public ::testing::WithParamInterface<Charset> {
protected:
    void SetUp() override
    {
        // The same demo databases, created in the character set under test.
        const DataDir other(DataDir::Content::Demo, QString::fromLatin1(GetParam().name));
        for (const char* name : {"TALVERA.GDB", "TALVERA10.GDB", "PELDRO.GDB", "VORQ.GDB"}) {
            QFile::remove(dir.file(QLatin1String(name)));
            ASSERT_TRUE(QFile::copy(other.file(QLatin1String(name)), dir.file(QLatin1String(name))));
            QFile(dir.file(QLatin1String(name))).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        }
        LaudoFormTest::SetUp();
    }
};

std::string charsetName(const ::testing::TestParamInfo<Charset>& info)
{
    return info.param.name;
}

TEST_P(LaudoCharsetTest, AccentsRoundTripThroughTheForm)
{
    EXPECT_EQ(dm->dbVorqwin.charset(), QString::fromLatin1(GetParam().name));
    const QString patient = QStringLiteral("JOSÉ DA CONCEIÇÃO");
    const qint64 aih = 271650000010;
    typeNewLaudo(aih);
    form->cbPrest->setProperty("key", QString::fromLatin1(kMaternidade));
    form->cbPrestExit();
    // Read: the provider's name through the lookup.
    EXPECT_EQ(form->lbPrest->text(), "MATERNIDADE NOSSA SENHORA DE FÁTIMA");
    form->edPaciente->setText(patient);
    form->btConfirma->click();
    EXPECT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
    EXPECT_TRUE(errors().isEmpty()) << errors().join('|').toStdString();

    // Written: the bytes of the database's own character set.
    EXPECT_EQ(vorq("select PACIENTE from LAUDO where NUMAIH = ?", {aih}).toString(), patient);
    EXPECT_EQ(vorq("select octet_length(PACIENTE) from LAUDO where NUMAIH = ?", {aih}).toInt(),
              GetParam().patientOctets);

    // Read: the grid of the month and the printed laudo.
    form->chAno->setChecked(true);
    form->pqMes->setProperty("value", 3);
    form->pqAno->setProperty("value", 2016);
    form->btPesq->click();
    db::Dataset& laudos = dm->dataset("quLaudo");
    laudos.fetchAll();
    QStringList names;
    for (int row = 0; row < laudos.fetchedRows(); ++row) {
        laudos.moveTo(row);
        names << laudos.value("PACIENTE").toString();
    }
    EXPECT_TRUE(names.contains(patient)) << names.join('|').toStdString();
    form->edAih->setProperty("digits", QString::number(aih));
    form->btImprime->click();
    ASSERT_FALSE(previews->documents.empty());
    const QString page = previews->documents.back().dump();
    EXPECT_TRUE(page.contains(patient)) << page.toStdString();
    EXPECT_TRUE(page.contains(QStringLiteral("FÁTIMA"))) << page.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Charsets, LaudoCharsetTest,
                         ::testing::Values(Charset{"NONE", 17}, Charset{"WIN1252", 17}, Charset{"ISO8859_1", 17},
                                           Charset{"UTF8", 20}),
                         charsetName);

} // namespace
