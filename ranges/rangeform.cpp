/*
 * Base dialog for the range forms: it builds the initial and final number edits with their
 * check-digit edits and the Incluir, Gravar, Retornar, Excluir and Sair buttons. Helpers add the
 * municipality combo, the category group, the grid and the button row. Categories are numbered
 * from 1, with 0 meaning none chosen, so categoryGroup must run before any category method.
 * showBrowsing and showEntry switch including_ and the buttons between the two modes. typedRange
 * turns the edits into a TypedRange once both numbers are complete.
 */
#include "ranges/rangeform.h"

#include "core/datamodule.h"
#include "core/datasetmodel.h"
#include "ranges/formkit.h"
#include "widgets/datagrid.h"
#include "widgets/enterfocus.h"
#include "widgets/guard.h"
#include "widgets/lookupcombo.h"
#include "widgets/maskededit.h"
#include "widgets/messages.h"
#include "widgets/numericedit.h"
#include "widgets/radiogroup.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

namespace talvera::ranges {

namespace {
// Auto-default is off so that Enter, which moves focus, never clicks a focused button.
QPushButton* button(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}
} // namespace

RangeForm::RangeForm(DataModule& dm, const QString& name, const QString& caption, QWidget* parent)
    : QDialog(parent), dm_(dm)
{
    setObjectName(name);
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    edInicial = new widgets::MaskedEdit(widgets::MaskedEdit::aihPicture, this);
    edInicial->setObjectName(QStringLiteral("edInicial"));
    edInicial->setFieldName(QStringLiteral("Inicial"));
    edDvinic = new widgets::NumericEdit(QStringLiteral("0"), this);
    edDvinic->setObjectName(QStringLiteral("edDvinic"));
    // A check digit is a single digit from 0 to 9.
    edDvinic->setRange(0, 9);
    edFinal = new widgets::MaskedEdit(widgets::MaskedEdit::aihPicture, this);
    edFinal->setObjectName(QStringLiteral("edFinal"));
    edFinal->setFieldName(QStringLiteral("Final"));
    edDvfina = new widgets::NumericEdit(QStringLiteral("0"), this);
    edDvfina->setObjectName(QStringLiteral("edDvfina"));
    edDvfina->setRange(0, 9);
    for (widgets::NumericEdit* digit : {edDvinic, edDvfina}) {
        digit->setMaximumWidth(40);
        // With zeros shown, a check digit of 0 stays visible instead of blank.
        digit->setZeroShown(true);
    }
    btInclui = button(this, "btInclui", QStringLiteral("Incluir"));
    btConfirma = button(this, "btConfirma", QStringLiteral("Gravar"));
    btCancela = button(this, "btCancela", QStringLiteral("Retornar"));
    btExclui = button(this, "btExclui", QStringLiteral("Excluir"));
    btFecha = button(this, "btFecha", QStringLiteral("Sair"));
    // Only Sair is connected here; the other four buttons are left unconnected.
    connect(btFecha, &QPushButton::clicked, this, &QDialog::close);
    widgets::installEnterMovesFocus(this);
}

widgets::LookupCombo* RangeForm::municipalityCombo(const char* name)
{
    db::Dataset& mun = dm_.dataset(QStringLiteral("quMun"));
    // The model is built on the first call and reused by later combos. It is parented to the
    // dialog.
    if (!municipalities_)
        municipalities_ = new db::DatasetModel(mun, {QStringLiteral("CODMUN"), QStringLiteral("NOME")}, this);
    return ranges::municipalityCombo(this, mun, municipalities_, name);
}

widgets::RadioGroup* RangeForm::categoryGroup(const char* name)
{
    // Each call builds a new group and replaces categories_; category(), setCategory and the
    // refusal checks all read it.
    categories_ = new widgets::RadioGroup(QStringLiteral("Categoria"), categoryItems(), this);
    categories_->setObjectName(QString::fromLatin1(name));
    connect(categories_, &widgets::RadioGroup::clicked, this, widgets::guardedSlot([this] { checkCategoryClick(); }));
    return categories_;
}

widgets::DataGrid* RangeForm::makeGrid(db::Dataset& dataset, const QList<QPair<QString, QString>>& columns)
{
    grNome = datasetGrid(this, dataset, columns);
    return grNome;
}

void RangeForm::addButtons(QGridLayout* layout, int row)
{
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {btInclui, btConfirma, btCancela, btExclui})
        buttons->addWidget(b);
    buttons->addStretch(1);
    buttons->addWidget(btFecha);
    // The row spans the columns the grid has at this moment, so add it after the other rows.
    layout->addLayout(buttons, row, 0, 1, layout->columnCount());
}

int RangeForm::category() const
{
    // An index of -1, meaning nothing selected, gives 0. For example, index 4 gives category 5.
    return categories_->itemIndex() + 1;
}

void RangeForm::setCategory(int category)
{
    // setCategory(0) clears the selection. Any other value is checked as a click would be, so a
    // refused category shows its message.
    categories_->setItemIndex(category - 1);
    checkCategoryClick();
}

void RangeForm::checkCategoryClick()
{
    const int c = category();
    // c > 0 keeps the message away when nothing is chosen. Only categories 1, 4 and 5 pass; 2 or 3
    // are refused.
    if (c > 0 && !categoryAccepted(c)) {
        widgets::messages().information(categoryRefusal());
        categories_->setFocus();
    }
}

bool RangeForm::refuseMissingCategory()
{
    // Returns true after showing the message, telling the caller to stop.
    if (category() != 0)
        return false;
    widgets::messages().information(QStringLiteral("Selecione a categoria"));
    return true;
}

bool RangeForm::refuseCategory()
{
    if (categoryAccepted(category()))
        return false;
    widgets::messages().information(categoryRefusal());
    return true;
}

// Returns nullopt after a message and a focus move. The check digits are taken as typed and are
// not verified here.
std::optional<TypedRange> RangeForm::typedRange(int year)
{
    if (edInicial->refusePartial() || edFinal->refusePartial())
        return std::nullopt;
    const auto first = readNumber(edInicial->digits());
    if (!first) {
        widgets::messages().information(QStringLiteral("Número inicial não preenchido"));
        edInicial->setFocus();
        return std::nullopt;
    }
    const auto last = readNumber(edFinal->digits());
    if (!last) {
        widgets::messages().information(QStringLiteral("Número final não preenchido"));
        edFinal->setFocus();
        return std::nullopt;
    }
    return TypedRange{category(), year, *first, static_cast<int>(edDvinic->value()), *last,
                      static_cast<int>(edDvfina->value())};
}

void RangeForm::clearRange()
{
    edInicial->setDigits({});
    edFinal->setDigits({});
    edDvinic->setValue(0);
    edDvfina->setValue(0);
}

void RangeForm::setRangeEditable(bool editable)
{
    edInicial->setReadOnly(!editable);
    edFinal->setReadOnly(!editable);
    edDvinic->setReadOnly(!editable);
    edDvfina->setReadOnly(!editable);
}

void RangeForm::showRange(qint64 first, int firstDigit, qint64 last, int lastDigit)
{
    // Pads to the 12 digits the mask holds; for example, 1234 becomes "000000001234".
    edInicial->setDigits(QString::number(first).rightJustified(12, QLatin1Char('0')));
    edDvinic->setValue(firstDigit);
    edFinal->setDigits(QString::number(last).rightJustified(12, QLatin1Char('0')));
    edDvfina->setValue(lastDigit);
}

void RangeForm::showBrowsing()
{
    including_ = false;
    btExclui->setEnabled(false);
    btInclui->setEnabled(true);
    // Gravar and Retornar exist only while a range is being entered.
    btConfirma->hide();
    btCancela->hide();
    btInclui->setFocus();
}

void RangeForm::showEntry()
{
    including_ = true;
    btExclui->setEnabled(false);
    btInclui->setEnabled(false);
    btConfirma->show();
    btCancela->show();
}

void RangeForm::reopenMunicipalities()
{
    db::Dataset& mun = dm_.dataset(QStringLiteral("quMun"));
    // Closing and reopening re-reads quMun, so combos built on it show current rows.
    mun.close();
    mun.open();
}

void RangeForm::reportFailure(const QString& operation, const db::WriteResult& result)
{
    widgets::reportFailure(operation, result);
}

} // namespace talvera::ranges
