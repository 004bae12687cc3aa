/*
 * A fixed-size dialog for changing the current user's password, with three masked fields and an OK
 * button. Enter moves the focus between the fields. The user code comes from the callback given at
 * construction and is read on each click. The check reads USUARIO through the data module's shared
 * query, and the update goes through a guarded write on its transaction.
 */
#include "shell/altsen.h"

#include "core/datamodule.h"
#include "core/write.h"
#include "shell/principal.h"
#include "widgets/enterfocus.h"
#include "widgets/formkit.h"
#include "widgets/guard.h"
#include "widgets/messages.h"
#include "widgets/password.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace talvera {

namespace {
// Masks the field and limits it to kUserTextWidth characters. The object name lets the field be
// found by name.
QLineEdit* passwordEdit(QWidget* parent, const char* name)
{
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    widgets::showAsPassword(edit);
    edit->setMaxLength(kUserTextWidth);
    return edit;
}
} // namespace

TfmAltsen::TfmAltsen(DataModule& dm, std::function<QString()> user, QWidget* parent)
    : QDialog(parent), dm_(dm), user_(std::move(user))
{
    setObjectName(QStringLiteral("fmAltsen"));
    setWindowTitle(QStringLiteral("Alteração de Senha"));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    auto* form = new QFormLayout;
    edAtual = passwordEdit(this, "edAtual");
    edNova = passwordEdit(this, "edNova");
    edConfirma = passwordEdit(this, "edConfirma");
    // Paired by index with `edits` below, so both arrays must keep the same order and length 3.
    const char* labels[][2] = {{"Label1", "Senha Atual"}, {"Label2", "Nova Senha"},
                               {"Label3", "Confirmação da Nova Senha"}};
    QLineEdit* edits[] = {edAtual, edNova, edConfirma};
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(QString::fromUtf8(labels[i][1]), this);
        label->setObjectName(QString::fromLatin1(labels[i][0]));
        form->addRow(label, edits[i]);
    }
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Off, so Enter in a field is left to the focus-moving filter installed below.
    Button1->setAutoDefault(false);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(Button1, 0, Qt::AlignRight);
    // At least 360 pixels wide; the height is the layout's.
    setFixedSize(sizeHint().expandedTo(QSize(360, 0)));
    connect(Button1, &QPushButton::clicked, this, widgets::guardedSlot([this] { button1Click(); }));
    widgets::installEnterMovesFocus(this);
}

void TfmAltsen::button1Click()
{
    auto& messages = widgets::messages();
    // Read at click time, so a user changed on the main form since the dialog was built is the one
    // checked.
    const QString user = user_();
    db::Query& q = dm_.quConsulta;
    q.setStatement(QStringLiteral("select * from usuario where codusu = :p1"), {user});
    q.open();
    // Every check runs and shows its message; a missing user reads as an empty password.
    bool failed = false;
    QString stored;
    if (q.eof()) {
        messages.information(QStringLiteral("Usuário não cadastrado"));
        failed = true;
    } else {
        stored = q.value(QStringLiteral("SENHA")).toString();
    }
    if (stored != edAtual->text()) {
        messages.information(QStringLiteral("Senha Inválida"));
        failed = true;
    }
    if (edNova->text() != edConfirma->text()) {
        messages.information(QStringLiteral("Senha Nova e Confirmação estão diferentes"));
        failed = true;
    }
    // With stored "abc" and both new fields "abc", only this check fails. A missing user with
    // empty fields fails here too, after its own message.
    if (stored == edNova->text()) {
        messages.information(QStringLiteral("Senha nova igual a senha atual"));
        failed = true;
    }
    if (failed)
        return;
    // Runs only once every other check has passed, so this message always shows alone.
    if (!userTextStorable(edNova->text())) {
        messages.information(QStringLiteral("A nova senha tem caracteres que não podem ser gravados; "
                                            "use letras, números e sinais comuns"));
        return;
    }
    // Committed at once, so a later failed write elsewhere cannot undo a change reported as done.
    const db::WriteResult written = db::guardedWrite(dm_.trAih(), [&] {
        db::Query& u = dm_.quAtualiza;
        u.setStatement(QStringLiteral("UPDATE USUARIO SET SENHA = :PSEN WHERE CODUSU = :PCOD"), {edNova->text(), user});
        u.execSql();
    });
    // The dialog stays open after a failure, so the user can try again.
    if (!written) {
        widgets::reportFailure(QStringLiteral("alterar a senha"), written);
        return;
    }
    messages.information(QStringLiteral("ALTERAÇÃO OK"));
    close();
}

} // namespace talvera
