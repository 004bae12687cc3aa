/*
 * Collects the parameters for a report: a municipality, a year and a month, each used only while
 * its check box is ticked, plus a processing or competence month choice. Confirming takes the
 * report option from lbOpcao's text, which this dialog never sets itself. It builds a statement
 * with reportStatement and finds the report with reportOf. If both succeed, it opens the named
 * dataset with that statement and prints the report; otherwise it returns silently.
 */
#include "reports/parame.h"

#include "core/datamodule.h"
#include "core/datasetmodel.h"
#include "reports/paramerules.h"
#include "reports/relato.h"
#include "widgets/formkit.h"
#include "widgets/enterfocus.h"
#include "widgets/guard.h"
#include "widgets/lookupcombo.h"
#include "widgets/numericedit.h"
#include "widgets/radiogroup.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

namespace talvera::reports {


TfmParame::TfmParame(DataModule& dm, TfmRelato& relato, QWidget* parent)
    : QDialog(parent), dm_(dm), relato_(relato)
{
    setObjectName(QStringLiteral("fmParame"));
    setWindowTitle(QStringLiteral("Parâmetros do relatório"));

    db::Dataset& municipalities = dm.dataset(QStringLiteral("quMun"));
    auto* model = new db::DatasetModel(municipalities, {QStringLiteral("CODMUN"), QStringLiteral("NOME")}, this);
    cbMun = new widgets::LookupCombo(model, 0, 1, this);
    cbMun->setObjectName(QStringLiteral("cbMun"));
    cbMun->setMinimumWidth(260);
    // Picking a row moves the municipality dataset there. The dataset is captured by reference, so
    // it must outlive the combo.
    cbMun->onRowChosen = [&municipalities](int row) { municipalities.moveTo(row); };
    edMes = widgets::numericEdit(this, "edMes", QStringLiteral("00"), 0, 12, 0);
    edAno = widgets::yearEdit(this, "edAno", 2006);
    chMun = widgets::filterBox(this, "chMun", QStringLiteral("Município"), cbMun);
    chMes = widgets::filterBox(this, "chMes", QStringLiteral("Mês"), edMes);
    chAno = widgets::filterBox(this, "chAno", QStringLiteral("Ano"), edAno);
    btPesq = new QPushButton(QStringLiteral("Confirmar"), this);
    btPesq->setObjectName(QStringLiteral("btPesq"));
    QFont bold = btPesq->font();
    bold.setBold(true);
    btPesq->setFont(bold);
    btPesq->setCursor(Qt::PointingHandCursor);
    btPesq->setAutoDefault(false);
    rgMes = new widgets::RadioGroup(QStringLiteral("Opção"),
                                    {QStringLiteral("Mês de Processamento"), QStringLiteral("Mês de Competência")},
                                    this);
    rgMes->setObjectName(QStringLiteral("rgMes"));
    // Index 0, processing month, is the default. Only index 1 sets the competence flag.
    rgMes->setItemIndex(0);
    rgMes->hide();
    lbOpcao = new QLabel(this);
    lbOpcao->setObjectName(QStringLiteral("lbOpcao"));
    lbOpcao->hide();

    auto* layout = new QGridLayout(this);
    layout->addWidget(chMun, 0, 0);
    layout->addWidget(cbMun, 0, 1);
    layout->addWidget(chAno, 1, 0);
    layout->addWidget(edAno, 1, 1, Qt::AlignLeft);
    layout->addWidget(chMes, 2, 0);
    layout->addWidget(edMes, 2, 1, Qt::AlignLeft);
    layout->addWidget(rgMes, 3, 0, 1, 2);
    layout->addWidget(btPesq, 4, 1, Qt::AlignRight);
    layout->addWidget(lbOpcao, 5, 0);
    // Rows keep their place while their controls are hidden.
    for (int row = 0; row < 3; ++row)
        layout->setRowMinimumHeight(row, cbMun->sizeHint().height());
    layout->setColumnMinimumWidth(1, 280);
    // The fixed size constraint makes the form take its layout's size hint and stops it from being
    // resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(cbMun, edMes);
    setTabOrder(edMes, chMun);
    setTabOrder(chMun, chMes);
    setTabOrder(chMes, chAno);
    setTabOrder(chAno, edAno);
    setTabOrder(edAno, btPesq);
    setTabOrder(btPesq, rgMes);
    widgets::installEnterMovesFocus(this);

    connect(btPesq, &QPushButton::clicked, this, widgets::guardedSlot([this] { btPesqClick(); }));
}

void TfmParame::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Spontaneous show events, such as restoring from minimised, skip the re-centring. Only an
    // explicit show centres the form.
    if (event->spontaneous())
        return;
    // Centred on the desktop once the layout has given the form its size.
    adjustSize();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect placed = frameGeometry();
        placed.moveCenter(screen->availableGeometry().center());
        move(placed.topLeft());
    }
}

void TfmParame::btPesqClick()
{
    const QString option = lbOpcao->text();
    ReportFilter filter;
    if (chMun->isChecked())
        filter.municipality = cbMun->key();
    if (chAno->isChecked())
        filter.year = edAno->value();
    if (chMes->isChecked())
        filter.month = edMes->value();
    filter.competence = rgMes->itemIndex() == 1;
    const auto statement = reportStatement(option, filter);
    Report* report = reportOf(relato_, option);
    // When either lookup fails, the dataset keeps its old statement and nothing prints.
    if (!statement || !report)
        return;
    db::Dataset& dataset = dm_.dataset(statement->dataset);
    // The statement names the dataset it runs in, and that dataset is fetched from the data
    // module.
    dataset.setStatement(statement->sql, statement->params);
    dataset.open();
    report->print();
}

} // namespace talvera::reports
