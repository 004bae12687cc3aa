// An installation's databases as the program meets them at start-up, and the
// year fields of a build for a later year.
#include "tests/shell/shellfixture.h"

#include "shell/startupcheck.h"
#include "widgets/numericedit.h"

#include <QFile>
#include <QTemporaryDir>

namespace talvera::test {
namespace {

struct MissingCase {
    const char* name;
    const char* file;
    const char* statement;
    const char* line; // what the message says is missing
};

class StartupSchema : public ShellTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(StartupSchema, NamesWhatIsMissingAndEndsBeforeAnyFormUsesIt)
{
    const MissingCase& c = GetParam();
    execOn(QLatin1String(c.file), QLatin1String(c.statement));
    start();
    ASSERT_EQ(shown().size(), 1) << shown().join(u'\n').toStdString();
    const QString message = shown().front();
    EXPECT_TRUE(message.contains(dir.file(QLatin1String(c.file)) + QStringLiteral(":\n"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QString::fromUtf8(c.line))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("talvera-makedata --check"))) << message.toStdString();
    EXPECT_TRUE(errors().isEmpty()) << errors().join(u'\n').toStdString();
    EXPECT_TRUE(fm().programEnded());
}

INSTANTIATE_TEST_SUITE_P(
    Databases, StartupSchema,
    ::testing::Values(
        MissingCase{"VorqColumn", "VORQ.GDB", "alter table LAUDO drop OBSERV",
                    "tabela LAUDO, coluna OBSERV: a coluna não existe (o programa espera VARCHAR(50))"},
        MissingCase{"VorqTable", "VORQ.GDB", "drop table PARAME", "tabela PARAME: a tabela não existe"},
        MissingCase{"MainColumn", "TALVERA.GDB", "alter table PROCEDIMENTO drop VLR_SP",
                    "tabela PROCEDIMENTO, coluna VLR_SP: a coluna não existe"},
        MissingCase{"ArchiveColumn", "TALVERA10.GDB", "alter table TBBAIXA drop NOMEPAC",
                    "tabela TBBAIXA, coluna NOMEPAC: a coluna não existe"}),
    [](const ::testing::TestParamInfo<MissingCase>& p) { return std::string(p.param.name); });

TEST_F(ShellTest, SoundDatabasesStartWithoutAMessage)
{
    // Notes (an index for speed missing) are for the check command, not for the operator.
    execOn(QStringLiteral("TALVERA.GDB"), QStringLiteral("drop index IX_MOVIM_COMP_ORIG"));
    start();
    EXPECT_TRUE(shown().isEmpty()) << shown().join(u'\n').toStdString();
    EXPECT_TRUE(errors().isEmpty()) << errors().join(u'\n').toStdString();
    EXPECT_FALSE(fm().programEnded());
}

// Every year field: its form, its name, its first year and, where it is not the
// last year, its upper bound.
struct YearField {
    const char* form;
    const char* field;
    int first;
    int lastFromBuild; // 0: the last year; -1: the year before it; otherwise fixed
};

const YearField kYearFields[] = {
    {"fmReceb", "edAno", 2006, 0},      {"fmDistr", "edAno", 2006, 0},     {"fmDistr", "Anopesq", 2006, 9999},
    {"fmCmovim", "edAno", 2006, 0},     {"fmEtiq", "Anopesq", 2006, 0},    {"fmExporta", "Anopesq", 2006, 0},
    {"fmVorqmun", "edAno", 2006, 0},    {"fmVorqmunwin", "edAno", 2006, 0}, {"fmNbaixamun", "edAno", 2006, 0},
    {"fmCbaixa", "edAno", 2006, -1},    {"fmLimpabase", "edAno", 2007, 0}, {"fmParame", "edAno", 2006, 0},
    {"fmLaudo", "edAno", 2007, 0},      {"fmLaudo", "pqAno", 2007, 0},     {"fmMescomp", "edAno", 2006, 0},
    {"fmRellaudo", "edAno", 2006, 0},
};

class YearFields : public ShellTest {
protected:
    void TearDown() override
    {
        ShellTest::TearDown();
        setLastYear(0);
    }
};

TEST_F(YearFields, TakeAndStartOnTheBuildsLastYear)
{
    const int built = lastYear();
    for (const int last : {built, 2026}) {
        SCOPED_TRACE(last);
        setLastYear(last == built ? 0 : last);
        createForms(build(), dir.configFile());
        for (const YearField& y : kYearFields) {
            SCOPED_TRACE(std::string(y.form) + "." + y.field);
            QWidget* f = form(QLatin1String(y.form));
            ASSERT_NE(f, nullptr);
            auto* edit = f->findChild<widgets::NumericEdit*>(QLatin1String(y.field));
            ASSERT_NE(edit, nullptr);
            const int top = y.lastFromBuild == 0 ? last : y.lastFromBuild == -1 ? last - 1 : y.lastFromBuild;
            const int start = y.lastFromBuild == -1 ? last - 1 : last;
            EXPECT_EQ(edit->minimum(), y.first);
            EXPECT_EQ(edit->maximum(), top);
            EXPECT_EQ(edit->value(), start);
            // A later year typed in is read as the last one; the first year stays.
            edit->setValue(top + 4);
            EXPECT_EQ(edit->value(), top);
            edit->setValue(y.first - 1);
            EXPECT_EQ(edit->value(), y.first);
        }
        destroyForms();
    }
}

// What start-up takes from the settings file: the year fields' last year,
// raised and never lowered, and a file it refuses ends the program with the
// refusal as its message.
TEST_F(YearFields, TheSettingsFileRaisesTheLastYear)
{
    QTemporaryDir etc;
    const QString conf = etc.filePath(QStringLiteral("talvera.conf"));
    qputenv("TALVERA_CONF", QFile::encodeName(conf));
    const auto prepare = [&](const QByteArray& text) {
        QFile f(conf);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
        f.close();
        InstallationSettings settings = build();
        return prepareInstallation(Edition::Municipal, settings);
    };
    const int built = lastYear();
    EXPECT_EQ(prepare("[geral]\nultimo_ano = " + QByteArray::number(built + 3) + "\n"), QString());
    EXPECT_EQ(lastYear(), built + 3);
    setLastYear(0);
    EXPECT_EQ(prepare("[geral]\nultimo_ano = 2011\n"), QString());
    EXPECT_EQ(lastYear(), built);
    const QString refused = prepare("[geral]\nultimo = 2030\n");
    EXPECT_TRUE(refused.startsWith("O arquivo de configurações " + conf)) << refused.toStdString();
    EXPECT_EQ(lastYear(), built);
    qunsetenv("TALVERA_CONF");
}

} // namespace
} // namespace talvera::test
