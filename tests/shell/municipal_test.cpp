/*
 * Drives the municipal edition in-process through ShellTest. It covers form creation without
 * database access, start-up connections and the menu layout, and login refusals. It also covers
 * start-up checks that end the program: a stale version, a VORQ of another municipality, and
 * damaged or locked files. Further tests cover a termination signal during a long distribution
 * write, focus order, and password changes through fmAltsen. Most tests call start() and login()
 * first, then read recorded texts with shown() or errors() and menu state with action().
 */
#include "core/numbers.h"
#include "ranges/rangerules.h"
#include "shell/altsen.h"
#include "shell/lifecycle.h"
#include "shellfixture.h"
#include "widgets/longoperation.h"

#include <QApplication>
#include <QFile>
#include <QFrame>
#include <QProcess>
#include <QTest>

#include <csignal>

using namespace talvera;
using talvera::test::ShellTest;

TEST_F(ShellTest, FormsAreCreatedOnceInOrderWithoutTouchingADatabase)
{
    createForms(build(), dir.configFile());
    // Called twice on purpose: the list below still holds each name once, so a second call creates
    // no form.
    createForms(build(), dir.configFile());
    EXPECT_EQ(formNames(),
              QStringList({"fmPrincipal", "fmReceb", "fmDistr", "fmCmovim", "fmRelato", "fmAltsen", "fmExporta",
                           "fmVorqmun", "fmBaixamun", "fmNbaixamun", "fmCbaixa", "fmParame", "fmEtiq",
                           "fmGerparam", "fmLaudo", "fmLimpabase", "fmMescomp", "fmConprest", "fmConcara",
                           "fmConespec", "fmConproced", "fmVorqmunwin", "fmRellaudo", "fmConprof",
                           "fmGerparvorq"}));
    for (const QString& name : formNames())
        EXPECT_EQ(form(name)->objectName(), name);
    // Creating forms opens no connection; only start() connects, as the next test shows.
    EXPECT_FALSE(dm().dbVorqwin.connected());
    EXPECT_FALSE(dm().dbMun.connected());
    EXPECT_FALSE(dm().dbAih.connected());
    EXPECT_EQ(dm().settings.pvez, "lbPvez");
}

TEST_F(ShellTest, StartUpConnectsAndArrangesTheMunicipalMenu)
{
    start();
    EXPECT_TRUE(dm().dbVorqwin.connected());
    EXPECT_TRUE(dm().dbMun.connected());
    EXPECT_TRUE(dm().dataset("quMun").isOpen());
    EXPECT_TRUE(fm().isMaximized());
    // lbPref is shown in this edition (the state test finds it hidden) with the municipality's
    // name, and edPref holds its code 2700300.
    EXPECT_TRUE(fm().lbPref->isVisible());
    EXPECT_EQ(fm().lbPref->text(), "Arapiraca");
    EXPECT_EQ(fm().edPref->text(), "2700300");
    // lbAih10 shows the archive database's full path, which is the data directory prefix followed
    // by TALVERA10.GDB.
    EXPECT_EQ(fm().lbAih10->text(), dir.prefix() + "TALVERA10.GDB");
    EXPECT_TRUE(shown().isEmpty());
    // Before login only "Sair" is usable.
    for (const char* name : {"Consultas1", "Relatrios1", "Vorq1", "Senha1"})
        EXPECT_FALSE(action(name)->isEnabled()) << name;
    EXPECT_TRUE(action("Sair1")->isEnabled());

    // After a good login, pnUsuario hides and the four menus become both enabled and visible.
    login("operador", "talvera");
    EXPECT_TRUE(shown().isEmpty()) << shown().join('|').toStdString();
    EXPECT_FALSE(fm().pnUsuario->isVisible());
    EXPECT_EQ(dm().settings.user, "operador");
    for (const char* name : {"Consultas1", "Relatrios1", "Vorq1", "Senha1"}) {
        EXPECT_TRUE(action(name)->isEnabled()) << name;
        EXPECT_TRUE(action(name)->isVisible()) << name;
    }
    // Never visible in the municipal edition.
    EXPECT_FALSE(action("Cadastros1")->isVisible());
    EXPECT_FALSE(action("Utilitrios1")->isVisible());
    EXPECT_FALSE(action("LimparBaseMensal1")->isVisible());
    EXPECT_FALSE(fm().programEnded());

    // A menu item sets its preset and opens its form.
    action("RelaodeAihsutilizadasporMunicpiodeOrigem1")->trigger();
    // trigger() runs the item at once: the form is opened and its preset option is written into
    // lbOpcao. rgMes shows for option 8 and hides for option 1.
    EXPECT_EQ(opened, QStringList({"fmParame"}));
    EXPECT_EQ(form("fmParame")->findChild<QLabel*>("lbOpcao")->text(), "8");
    EXPECT_FALSE(form("fmParame")->findChild<QWidget*>("rgMes")->isHidden());
    action("DistribuioporMsAno1")->trigger();
    EXPECT_EQ(form("fmParame")->findChild<QLabel*>("lbOpcao")->text(), "1");
    EXPECT_TRUE(form("fmParame")->findChild<QWidget*>("rgMes")->isHidden());
}

TEST_F(ShellTest, LoginRefusals)
{
    struct Case {
        const char* user;
        const char* password;
        const char* message;
    };
    // Each case is refused with exactly one message and leaves the login panel up and Consultas
    // disabled. The message tells an unknown user apart from a wrong password.
    const Case cases[] = {
        {" 1 ", "estado", "Usuário não cadastrado"},      // refused before any query
        {"2", "", "Usuário não cadastrado"},
        {"ninguem", "x", "Usuário não cadastrado"},
        {"operador", "TALVERA", "Senha incorreta"},       // case matters
        {"operador", "talvera ", "Senha incorreta"},      // no trimming
        {" operador", "talvera", "Usuário não cadastrado"}, // the code is looked up as typed
    };
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        // Cleared for each case, so shown() holds this attempt's message alone.
        messages->clear();
        login(QString::fromUtf8(c.user), QString::fromUtf8(c.password));
        EXPECT_EQ(shown(), QStringList({QString::fromUtf8(c.message)}));
        EXPECT_FALSE(fm().pnUsuario->isHidden());
        EXPECT_FALSE(action("Consultas1")->isEnabled());
    }
    // Retries are unlimited: the right password still gets in.
    messages->clear();
    // After six refusals in a row, the right credentials still log in.
    login("operador", "talvera");
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(fm().pnUsuario->isHidden());
}

TEST_F(ShellTest, MunicipalRefusesUserOneBeforeAnyQuery)
{
    start();
    // " 1 " is refused as an unknown user before quConsulta is given any SQL, so its text stays
    // empty.
    login(" 1 ", "estado");
    EXPECT_TRUE(dm().quConsulta.sqlText().isEmpty());
}

TEST_F(ShellTest, OutOfDateVersionEndsTheProgram)
{
    // The stored value carries a trailing space and is still judged out of date.
    execOn("TALVERA.GDB", "update PARAMETRO set VERSAO = 'v.2016.01.1 '");
    start();
    login("operador", "talvera");
    EXPECT_EQ(shown(), QStringList({"Versão desatualizada, entre em contato com o DELCOR"}));
    EXPECT_TRUE(fm().programEnded());
    // Polled with events processed, since the window may close only once queued events have run.
    QTRY_VERIFY(!fm().isVisible());
    // Every connection was committed and closed.
    EXPECT_FALSE(dm().dbAih.connected());
    EXPECT_FALSE(dm().dbVorqwin.connected());
    EXPECT_FALSE(dm().dbMun.connected());
}

TEST_F(ShellTest, VorqOfAnotherMunicipalityEndsTheProgram)
{
    // Giving VORQ's municipality row another code makes start-up refuse the file before any login.
    execOn("VORQ.GDB", "update TABMUN set CODMUN = '2704302', NOME = 'Maceió'");
    start();
    EXPECT_EQ(shown(), QStringList({"O arquivo do VORQ está diferente do município em uso"}));
    EXPECT_TRUE(fm().programEnded());
    EXPECT_FALSE(dm().dbMun.connected());
    QTRY_VERIFY(!fm().isVisible());
}

TEST_F(ShellTest, ADamagedVorqOrParameterDatabaseEndsTheProgramNamingTheFile)
{
    struct Case {
        const char* file;
        const char* damage;
    };
    // Five damages in all: VORQ.GDB removed, overwritten with text or cut to 5000 bytes;
    // PELDRO.GDB emptied or cut to 5000 bytes.
    const Case cases[] = {{"VORQ.GDB", "missing"}, {"VORQ.GDB", "text"},     {"VORQ.GDB", "truncated"},
                          {"PELDRO.GDB", "empty"}, {"PELDRO.GDB", "truncated"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.damage);
        // A new data directory for each case, so no damaged file carries over into the next case.
        test::DataDir fresh;
        const QString path = fresh.file(QString::fromLatin1(c.file));
        const QString damage = QString::fromLatin1(c.damage);
        QFile f(path);
        if (damage == "missing") {
            f.remove();
        } else if (damage == "truncated") {
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            f.resize(5000);
        } else {
            // Truncate empties the file. For "empty" nothing more is written; for "text", one line
            // of plain text is written.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            if (damage == "text")
                f.write("isto nao e um banco de dados\n");
        }
        f.close();
        // Messages shown while this object lives are collected in boxes and read back below by
        // kind.
        widgets::ScriptedMessagesScope boxes;
        // The forms are built on the new directory through installationFor(fresh). The start-up
        // checks have run by the time show() returns.
        createForms(installationFor(fresh), fresh.configFile());
        fm().show();
        const QStringList shownErrors = boxes->texts(widgets::Messages::Kind::Error);
        ASSERT_EQ(shownErrors.size(), 1);
        // The single error names the damaged file by its full path.
        EXPECT_TRUE(shownErrors.first().contains(path)) << shownErrors.first().toStdString();
        EXPECT_TRUE(fm().programEnded());
        // The municipal layout stands even so: no "Utilitários", "Cadastros" or login into them.
        EXPECT_FALSE(action("Utilitrios1")->isVisible());
        EXPECT_FALSE(action("Cadastros1")->isVisible());
        EXPECT_FALSE(dm().dbVorqwin.connected());
        EXPECT_FALSE(dm().dbMun.connected());
        QTRY_VERIFY(!fm().isVisible());
        // createForms builds nothing while forms exist (see the first test), so they are destroyed
        // before the next directory is used.
        destroyForms();
    }
}

TEST_F(ShellTest, ASecondCopyOnTheSameFilesIsToldSoInPortuguese)
{
#ifdef _WIN32
    GTEST_SKIP() << "the other process is Linux's isql-fb";
#endif
    // Another process holds Vorq's database in an embedded engine of its own.
    QProcess other;
    other.setProcessChannelMode(QProcess::MergedChannels);
    // isql-fb opens VORQ.GDB by bare file path, with no server prefix, so its own process holds
    // the file.
    other.start("isql-fb", {"-user", "SYSDBA", dir.file("VORQ.GDB")});
    ASSERT_TRUE(other.waitForStarted(5000));
    other.write("select count(*) from rdb$database;\n");
    // Waits until the query's answer arrives, which shows that the file is open, or until 5 s pass
    // with no output.
    while (!other.readAll().contains("COUNT") && other.waitForReadyRead(5000)) {
    }
    start();
    // The other process is told to quit only after start() has met the lock.
    other.write("quit;\n");
    other.closeWriteChannel();
    other.waitForFinished(5000);
    // The refusal is recorded once, as an error that names VORQ.GDB.
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors().first().startsWith("Os bancos de dados estão em uso por outra cópia do programa"))
        << errors().first().toStdString();
    EXPECT_TRUE(errors().first().contains(dir.file("VORQ.GDB")));
    EXPECT_TRUE(fm().programEnded());
}

TEST_F(ShellTest, ASignalDuringALongWriteRollsItBackWholeAndThenEndsTheProgram)
{
#ifdef _WIN32
    GTEST_SKIP() << "SIGTERM is POSIX's; Windows' console and session ends cannot be sent to a process under Wine "
                    "(the installer check closes the installed program's window instead)";
#endif
    start();
    login("operador", "talvera");
    // Installed after login, so the handler is in place before the raise below.
    shell::installSignalHandling();
    // The range covers 271610002000 − 271610000041 + 1 = 1960 numbers; each end is given its check
    // digit.
    const qint64 first = 271610000041, last = 271610002000;
    bool raised = false;
    db::WriteResult written;
    {
        widgets::LongOperation operation(&fm(), "Gravando", last - first + 1);
        written = ranges::saveDistribution(
            dm(), {"2700300", 2016, 6, "2700300", first, numbers::checkDigit(first), last, numbers::checkDigit(last), "E"},
            [&](qint64 done, qint64) {
                // Raises SIGTERM on the first progress call only. operation.step(done) decides
                // whether the write goes on, and the write comes back cancelled.
                if (!raised) {
                    raised = true;
                    std::raise(SIGTERM); // what a session logout sends
                }
                return operation.step(done);
            });
        // Checked while the LongOperation still exists: the signal has not yet ended the program.
        EXPECT_FALSE(fm().programEnded()) << "the end waits for the write to unwind";
    }
    // The write is cancelled and both counts below are zero, so no row of the range reached
    // TBMOVIM or TBDISTR.
    EXPECT_TRUE(written.cancelled) << written.error.toStdString();
    EXPECT_EQ(readOne("TALVERA.GDB", "select count(*) from TBMOVIM where NUMERO between 271610000041 and 271610002000"),
              "0");
    EXPECT_EQ(readOne("TALVERA.GDB", "select count(*) from TBDISTR where INICIAL = 271610000041"), "0");
    // The end arrives only after the write has unwound; QTRY_VERIFY waits for it with events
    // processed.
    QTRY_VERIFY(fm().programEnded());
    EXPECT_FALSE(dm().dbAih.connected());
    QTRY_VERIFY(!fm().isVisible());
}

TEST_F(ShellTest, PasswordsShowAsterisksAndUserTextsTheColumnCannotHoldAreNobodys)
{
    start();
    fm().edSen->setText("talvera");
    EXPECT_EQ(fm().edSen->displayText(), "*******");
    EXPECT_EQ(fm().edUsu->maxLength(), 20);
    // An emoji, a Greek letter and a run of letters longer than the limit of 20. Each one yields
    // only "Usuário não cadastrado", with no database error.
    for (const char* user : {"operador😀", "Ωmega", "aaaaaaaaaaaaaaaaaaaaa"}) {
        messages->clear();
        login(QString::fromUtf8(user), "talvera");
        EXPECT_EQ(shown(), QStringList({"Usuário não cadastrado"})) << user;
        EXPECT_TRUE(errors().isEmpty()) << errors().join('|').toStdString();
    }
}

TEST_F(ShellTest, EnterMovesToTheNextControl)
{
    start();
    // Key clicks reach the focused widget only in the active window, so the window is made active
    // first.
    QApplication::setActiveWindow(&fm());
    fm().edUsu->setFocus();
    fm().edUsu->setText("operador");
    QTest::keyClick(fm().edUsu, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), fm().edSen);
    fm().edSen->setText("talvera");
    QTest::keyClick(fm().edSen, Qt::Key_Return);
    // Return moves the focus from edUsu to edSen, then to Button1.
    EXPECT_EQ(QApplication::focusWidget(), fm().Button1);
    // Enter on the button moves on; it does not log in.
    QTest::keyClick(fm().Button1, Qt::Key_Return);
    EXPECT_FALSE(fm().pnUsuario->isHidden());
}

namespace {

// Each test starts logged in as operador with fmAltsen at hand. change() clears the messages,
// fills the three fields and clicks the form's button.
class PasswordTest : public ShellTest {
protected:
    void SetUp() override
    {
        start();
        login("operador", "talvera");
        altsen = static_cast<TfmAltsen*>(form("fmAltsen"));
    }
    void change(const QString& current, const QString& fresh, const QString& confirmation)
    {
        messages->clear();
        altsen->edAtual->setText(current);
        altsen->edNova->setText(fresh);
        altsen->edConfirma->setText(confirmation);
        altsen->Button1->click();
    }
    // Reads SENHA through the program's own dbAih connection, so it sees what that connection has
    // written.
    QString stored() { return readOneFromProgram("select SENHA from USUARIO where CODUSU = 'operador'"); }
    QString readOneFromProgram(const QString& sql)
    {
        db::Query q(dm().dbAih);
        q.setSql(sql);
        q.open();
        return q.value(0).toString();
    }
    TfmAltsen* altsen = nullptr;
};

} // namespace

TEST_F(PasswordTest, ChecksAllRunAndShowInOrder)
{
    struct Case {
        const char* current;
        const char* fresh;
        const char* confirmation;
        QStringList messages;
    };
    // Every check runs and reports in order. A wrong current password and a mismatched
    // confirmation give two messages, and the comparison is case-sensitive. The stored password
    // stays talvera after each refusal.
    const Case cases[] = {
        {"errada", "nova", "outra", {"Senha Inválida", "Senha Nova e Confirmação estão diferentes"}},
        {"talvera", "talvera", "talvera", {"Senha nova igual a senha atual"}},
        {"TALVERA", "nova", "nova", {"Senha Inválida"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        change(c.current, c.fresh, c.confirmation);
        EXPECT_EQ(shown(), c.messages);
        EXPECT_EQ(stored(), "talvera");
    }
}

TEST_F(PasswordTest, EmptyNewPasswordIsAccepted)
{
    change("talvera", "", "");
    EXPECT_EQ(shown(), QStringList({"ALTERAÇÃO OK"}));
    // An empty new password is stored as an empty SENHA, and a separate read already sees it.
    EXPECT_EQ(readOne("TALVERA.GDB", "select SENHA from USUARIO where CODUSU = 'operador'").size(), 0)
        << "committed at once";
}

TEST_F(PasswordTest, ANewPasswordTheColumnCannotHoldIsRefusedAndTheOldOneKept)
{
    EXPECT_EQ(altsen->edNova->displayText(), "");
    // The emoji cannot be written to the column, so the change is refused with a message rather
    // than a database error, and the old password stays.
    change("talvera", QString::fromUtf8("senha😀"), QString::fromUtf8("senha😀"));
    EXPECT_EQ(shown(), QStringList({"A nova senha tem caracteres que não podem ser gravados; "
                                    "use letras, números e sinais comuns"}));
    EXPECT_TRUE(errors().isEmpty());
    EXPECT_EQ(stored(), "talvera");
    EXPECT_EQ(altsen->edNova->maxLength(), 20);
    altsen->edNova->setText("abc");
    EXPECT_EQ(altsen->edNova->displayText(), "***");
}

TEST_F(PasswordTest, ChangeSurvivesALaterFailedWrite)
{
    change("talvera", "segredo", "segredo");
    EXPECT_EQ(shown(), QStringList({"ALTERAÇÃO OK"}));
    // The insert repeats the existing municipality 2700300 and fails on the same trAih. Rolling
    // back this write leaves the earlier password change in place.
    const db::WriteResult failed = db::guardedWrite(dm().trAih(), [&] {
        dm().quAtualiza.close();
        dm().quAtualiza.setSql("insert into MUN (CODMUN, NOME) values ('2700300', 'duplicado')");
        dm().quAtualiza.execSql();
    });
    EXPECT_FALSE(failed.ok);
    EXPECT_EQ(stored(), "segredo");
    // Logging in again later uses the new password.
    EXPECT_EQ(readOne("TALVERA.GDB", "select SENHA from USUARIO where CODUSU = 'operador'"), "segredo");
}
