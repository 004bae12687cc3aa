/*
 * Lets the operator pick a reference municipality and a competence year and month, then opens the
 * quSerie dataset on the TBMOVIM rows of that selection and prints the report's repExcel. The
 * constructor builds the widgets over the quMun dataset. showEvent locks the municipality on a
 * municipal edition. btPesqClick runs the selection and then prints.
 */
#include "ranges/exporta.h"

#include "core/datamodule.h"
#include "core/datasetmodel.h"
#include "ranges/formkit.h"
#include "reports/relato.h"
#include "widgets/enterfocus.h"
#include "widgets/guard.h"
#include "widgets/lookupcombo.h"
#include "widgets/numericedit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace talvera::ranges {

// Binds the reference, year and month as :p1, :p2 and :p3 in that order. Year and month arrive as
// the edits' doubles. Rows come sorted by reference, period and number.
Statement exportSelection(const QString& reference, double year, double month)
{
    return {QStringLiteral("select * from TBMOVIM where MUNREF = :p1 and anocomp = :p2 and mescomp = :p3 "
                           "order by MUNREF, ANOCOMP, MESCOMP, NUMERO"),
            {reference, year, month}};
}

TfmExporta::TfmExporta(DataModule& dm, reports::TfmRelato& relato, QWidget* parent)
    : QDialog(parent), dm_(dm), relato_(relato)
{
    setObjectName(QStringLiteral("fmExporta"));
    setWindowTitle(QStringLiteral("Exportar Aih's e Apac's"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    db::Dataset& municipalities = dm.dataset(QStringLiteral("quMun"));
    auto* model = new db::DatasetModel(municipalities, {QStringLiteral("CODMUN"), QStringLiteral("NOME")}, this);
    cbMun = municipalityCombo(this, municipalities, model, "cbMun");
    Anopesq = widgets::yearEdit(this, "Anopesq", 2006);
    Mespesq = numericEdit(this, "Mespesq", QStringLiteral("00"), 0, 12);
    btPesq = new QPushButton(QStringLiteral("Atualizar"), this);
    btPesq->setObjectName(QStringLiteral("btPesq"));
    // With auto-default off, Enter in the dialog does not click Atualizar; installEnterMovesFocus
    // uses it to move between fields.
    btPesq->setAutoDefault(false);

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Município de Referência"), this), 0, 0);
    layout->addWidget(cbMun, 0, 1);
    auto* period = new QHBoxLayout;
    period->addWidget(Anopesq);
    period->addWidget(new QLabel(QStringLiteral("/"), this));
    period->addWidget(Mespesq);
    period->addStretch(1);
    layout->addWidget(new QLabel(QStringLiteral("Ano/Mês competência"), this), 1, 0);
    layout->addLayout(period, 1, 1);
    layout->addWidget(btPesq, 2, 1, Qt::AlignRight);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(cbMun, Anopesq);
    setTabOrder(Anopesq, Mespesq);
    setTabOrder(Mespesq, btPesq);
    widgets::installEnterMovesFocus(this);

    connect(btPesq, &QPushButton::clicked, this, widgets::guardedSlot([this] { btPesqClick(); }));
}

void TfmExporta::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a restore after minimising. The
    // lock and key are applied only when the application itself shows the dialog, and only on the
    // municipal edition.
    if (event->spontaneous() || dm_.edition() != Edition::Municipal)
        return;
    // A municipal installation exports its own municipality only.
    cbMun->setEnabled(false);
    cbMun->setKey(dm_.settings.edPref);
}

void TfmExporta::btPesqClick()
{
    // quSerie is reopened on the current selection before repExcel prints.
    openStatement(dm_.dataset(QStringLiteral("quSerie")),
                  exportSelection(cbMun->key(), Anopesq->value(), Mespesq->value()));
    relato_.repExcel->print();
}

} // namespace talvera::ranges
