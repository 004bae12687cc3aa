/*
 * Dialogs that write through the write-off rules. MunicipalityParameterForm lets the user pick a
 * municipality from quMun and passes its code and shown name to the virtual write(), which
 * TfmGerparam sends to generateParameter and TfmGerparvorq to generateVorqParameter; on success it
 * reports and closes. TfmLimpabase asks for confirmation, takes the installation's municipality
 * from the first tabelamun row, runs cleanUpMonth for the chosen month and year and, on success,
 * closes and asks the program to end.
 */
#include "writeoff/parameters.h"

#include "core/datamodule.h"
#include "core/datasetmodel.h"
#include "widgets/enterfocus.h"
#include "widgets/formkit.h"
#include "widgets/guard.h"
#include "widgets/longoperation.h"
#include "widgets/lookupcombo.h"
#include "widgets/messages.h"
#include "widgets/numericedit.h"
#include "writeoff/writeoffrules.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace talvera::writeoff {

// ------------------------------------------------ the municipality's parameter

MunicipalityParameterForm::MunicipalityParameterForm(DataModule& dm, const char* name, const QString& caption,
                                                     QWidget* parent)
    : QDialog(parent), dm_(dm)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    db::Dataset& mun = dm.dataset(QStringLiteral("quMun"));
    cbMun = widgets::municipalityCombo(
        this, mun, new db::DatasetModel(mun, {QStringLiteral("CODMUN"), QStringLiteral("NOME")}, this), "cbMun");
    btPesq = widgets::boldButton(this, "btPesq", QStringLiteral("Atualizar"));
    auto* label3 = new QLabel(QStringLiteral("Município de Referência"), this);
    label3->setObjectName(QStringLiteral("Label3"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(label3, 0, 0);
    layout->addWidget(cbMun, 1, 0);
    layout->addWidget(btPesq, 1, 1);
    setFixedSize(460, 110);
    // Clicks run through guardedSlot, like the other forms' buttons.
    connect(btPesq, &QPushButton::clicked, this, widgets::guardedSlot([this] { btPesqClick(); }));
    widgets::installEnterMovesFocus(this);
}

void MunicipalityParameterForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only shows started by the program, not spontaneous ones from the window system, open quMun,
    // and only while it is closed.
    if (!event->spontaneous())
        widgets::guarded([this] {
            db::Dataset& mun = dm_.dataset(QStringLiteral("quMun"));
            if (!mun.isOpen())
                mun.open();
        });
}

void MunicipalityParameterForm::btPesqClick()
{
    auto& messages = widgets::messages();
    const QString code = cbMun->key();
    // An empty key means no municipality is selected; nothing is written.
    if (code.isEmpty()) {
        messages.information(QStringLiteral("Selecione um município"));
        return;
    }
    // The name passed on is the combo's visible text for the chosen code.
    const db::WriteResult written = write(code, cbMun->currentText());
    if (!written) {
        widgets::reportFailure(QStringLiteral("gerar o parâmetro municipal; nada foi alterado"), written);
        return;
    }
    messages.information(QStringLiteral("Geração Efetuada!"));
    // The dialog closes only after a successful write; after a failure it stays open for another
    // try.
    close();
}

TfmGerparam::TfmGerparam(DataModule& dm, QWidget* parent)
    : MunicipalityParameterForm(dm, "fmGerparam", QStringLiteral("Gerar Parâmetro Municipal"), parent)
{
}

db::WriteResult TfmGerparam::write(const QString& code, const QString& name)
{
    return generateParameter(dm_, code, name);
}

TfmGerparvorq::TfmGerparvorq(DataModule& dm, QWidget* parent)
    : MunicipalityParameterForm(dm, "fmGerparvorq", QStringLiteral("Gerar Parâmetro Municipal para o VORQ"), parent)
{
}

db::WriteResult TfmGerparvorq::write(const QString& code, const QString& name)
{
    return generateVorqParameter(dm_, code, name);
}

// ------------------------------------------------------ the monthly clean-up

TfmLimpabase::TfmLimpabase(DataModule& dm, QWidget* parent) : QDialog(parent), dm_(dm)
{
    setObjectName(QStringLiteral("fmLimpabase"));
    setWindowTitle(QStringLiteral("Limpar Dados para Digitação"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    edMes = widgets::numericEdit(this, "edMes", QStringLiteral("00"), 0, 12);
    // The month edit allows 0 to 12; the year edit is built with 2007 where the import and
    // consultation forms use 2006.
    edAno = widgets::yearEdit(this, "edAno", 2007);
    btConfirma = widgets::boldButton(this, "btConfirma", QStringLiteral("Limpar"));
    auto* label2 = new QLabel(QStringLiteral("Mês/Ano de Competência"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    auto* layout = new QGridLayout(this);
    layout->addWidget(label2, 0, 0, 1, 3);
    auto* month = new QHBoxLayout;
    month->addWidget(edMes);
    month->addWidget(new QLabel(QStringLiteral("/"), this));
    month->addWidget(edAno);
    month->addStretch(1);
    layout->addLayout(month, 1, 0);
    layout->addWidget(btConfirma, 1, 1);
    layout->setRowStretch(2, 1);
    // Tab starts at the year although the month is placed first on screen.
    setTabOrder(edAno, edMes);
    setTabOrder(edMes, btConfirma);
    resize(360, 120);
    connect(btConfirma, &QPushButton::clicked, this, widgets::guardedSlot([this] { btConfirmaClick(); }));
    widgets::installEnterMovesFocus(this);
}

void TfmLimpabase::btConfirmaClick()
{
    auto& messages = widgets::messages();
    // A No, or a ScriptedMessages with no answer queued, leaves everything untouched.
    if (!messages.question(QStringLiteral("Confirma Limpeza de Dados?, TODOS OS DADOS DESSE MÊS SERÃO APAGADOS")))
        return;
    // The installation's municipality: the parameter database's first TABMUN row.
    db::Dataset& installation = dm_.dataset(QStringLiteral("tabelamun"));
    // The dataset is opened only if needed, then moved to its first row, the one whose CODMUN and
    // NOME are used.
    if (!installation.isOpen())
        installation.open();
    installation.first();
    CleanUp cleanUp;
    cleanUp.month = static_cast<int>(edMes->value());
    cleanUp.year = static_cast<int>(edAno->value());
    cleanUp.code = installation.asString(QStringLiteral("CODMUN"));
    cleanUp.name = installation.asString(QStringLiteral("NOME"));
    // The clean-up gets the chosen month and year together with that row's municipality code and
    // name.
    const db::WriteResult cleaned = cleanUpMonth(dm_, cleanUp);
    if (!cleaned) {
        widgets::reportFailure(QStringLiteral("limpar os dados do VORQ; nada foi alterado"), cleaned);
        return;
    }
    messages.information(QStringLiteral("Limpeza Efetuada, entre novamente no sistema!"));
    // The next start reads every database afresh.
    close();
    // Asked only after a successful clean-up, once the dialog is closed.
    widgets::requestProgramEnd();
}

} // namespace talvera::writeoff
