// The state edition meeting databases that lack what its forms read.
#include "tests/shell/shellfixture.h"

namespace talvera::test {
namespace {

class StateStartupSchema : public ShellTest {};

TEST_F(StateStartupSchema, MainDatabaseOnTheServerEndsTheProgram)
{
    execOn(QStringLiteral("TALVERA.GDB"), QStringLiteral("alter table PROCEDIMENTO drop VLR_SP"));
    start();
    ASSERT_EQ(shown().size(), 1) << shown().join(u'\n').toStdString();
    EXPECT_TRUE(shown().front().contains(QStringLiteral("127.0.0.1:") + dir.file(QStringLiteral("TALVERA.GDB"))))
        << shown().front().toStdString();
    EXPECT_TRUE(shown().front().contains(QStringLiteral("tabela PROCEDIMENTO, coluna VLR_SP: a coluna não existe")));
    EXPECT_TRUE(fm().programEnded());
}

TEST_F(StateStartupSchema, LocalVorqDatabaseIsNamedAndTheProgramGoesOn)
{
    execOn(QStringLiteral("VORQ.GDB"), QStringLiteral("alter table LAUDO drop OBSERV"));
    start();
    ASSERT_EQ(shown().size(), 1) << shown().join(u'\n').toStdString();
    EXPECT_TRUE(shown().front().contains(QStringLiteral("tabela LAUDO, coluna OBSERV: a coluna não existe")));
    EXPECT_FALSE(fm().programEnded());
    login(QStringLiteral("operador"), QStringLiteral("talvera"));
    EXPECT_TRUE(action("Cadastros1")->isEnabled());
}

} // namespace
} // namespace talvera::test
