/*
 * A month and year dialog. Its Confirmar button runs btPesqClick through a guarded slot, and Enter
 * moves the focus along the edits. Each show made by the program refills the edits from the stored
 * competence.
 */
#include "laudos/monthform.h"

#include "laudos/laudokit.h"
#include "laudos/laudorules.h"
#include "widgets/enterfocus.h"
#include "widgets/guard.h"
#include "widgets/numericedit.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace talvera::laudos {

MonthForm::MonthForm(DataModule& dm, const char* name, const QString& caption, QWidget* parent)
    : QDialog(parent), dm_(dm), grid_(new QGridLayout(this))
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Zero is allowed, so the month can stand at 00 until one is typed.
    edMes = numericEdit(this, "edMes", QStringLiteral("00"), 0, 12);
    edAno = widgets::yearEdit(this, "edAno", 2006);
    btPesq = button(this, "btPesq", QStringLiteral("Confirmar"));
    grid_->addWidget(new QLabel(QStringLiteral("Mês"), this), 0, 0);
    grid_->addWidget(edMes, 0, 1);
    grid_->addWidget(new QLabel(QStringLiteral("Ano"), this), 1, 0);
    grid_->addWidget(edAno, 1, 1);
    grid_->setSizeConstraint(QLayout::SetFixedSize);
    setTabOrder(edMes, edAno);
    connect(btPesq, &QPushButton::clicked, this, widgets::guardedSlot([this] { btPesqClick(); }));
    widgets::installEnterMovesFocus(this);
}

void MonthForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a show made by the program refills the edits. A window-system show, such as a restore
    // from minimised, keeps what was typed.
    if (!event->spontaneous())
        widgets::guarded([this] { formShow(); });
}

void MonthForm::formShow()
{
    // With no stored competence the edits keep their old values, and the month takes the focus
    // either way.
    if (const auto competence = storedCompetence(dm_)) {
        edMes->setValue(competence->mes);
        edAno->setValue(competence->ano);
    }
    edMes->setFocus();
}

} // namespace talvera::laudos
