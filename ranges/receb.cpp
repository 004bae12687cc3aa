/*
 * Enters and deletes annual forecast blocks of document numbers for a reference municipality,
 * listed in the grid from the "quAnual" dataset. Every successful action ends in btCancelaClick,
 * which reopens the dataset, locks the entry fields and clears them, so the list and the form
 * restart together. Include starts from that reset and unlocks the entry; Confirm runs the range
 * checks and then insertForecast. Double-clicking a grid row loads that block into the fields for
 * Delete, which refuses when any of its numbers was distributed. A write refused by concurrent
 * work gets the refusal that matches what is now committed.
 */
#include "ranges/receb.h"

#include "core/datamodule.h"
#include "core/numbers.h"
#include "ranges/formkit.h"
#include "widgets/datagrid.h"
#include "widgets/guard.h"
#include "widgets/lookupcombo.h"
#include "widgets/maskededit.h"
#include "widgets/messages.h"
#include "widgets/numericedit.h"
#include "widgets/radiogroup.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace talvera::ranges {

TfmReceb::TfmReceb(DataModule& dm, QWidget* parent)
    : RangeForm(dm, QStringLiteral("fmReceb"), QStringLiteral("Previsão Anual de AIH´s / APAC's"), parent)
{
    edAno = widgets::yearEdit(this, "edAno", 2006);
    cbMun = municipalityCombo("cbMun");
    rgCateg = categoryGroup("rgCateg");
    makeGrid(dm.dataset(QStringLiteral("quAnual")), {{"ANO", "Ano"},
                                                     {"nomemun", "Município"},
                                                     {"inic", "Inicial"},
                                                     {"fina", "Final"},
                                                     {"categoria", "Categoria"}});

    auto* layout = new QGridLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Ano"), this), 0, 0);
    layout->addWidget(edAno, 0, 1, Qt::AlignLeft);
    layout->addWidget(new QLabel(QStringLiteral("Município de Referência"), this), 1, 0);
    layout->addWidget(cbMun, 1, 1);
    // Builds one grid row: the label in column 0, then the number edit, a "-" and its check-digit
    // edit packed to the left in column 1; it captures the layout by reference and is used only
    // while the constructor runs.
    auto number = [&](const QString& label, QWidget* edit, QWidget* digit, int row) {
        layout->addWidget(new QLabel(label, this), row, 0);
        auto* line = new QHBoxLayout;
        line->addWidget(edit);
        line->addWidget(new QLabel(QStringLiteral("-"), this));
        line->addWidget(digit);
        line->addStretch(1);
        layout->addLayout(line, row, 1);
    };
    number(QStringLiteral("Inicial"), edInicial, edDvinic, 2);
    number(QStringLiteral("Final"), edFinal, edDvfina, 3);
    // The category radio group spans rows 0 to 3 in column 2, beside the entry fields; the grid
    // fills row 4 across all three columns and takes the spare height.
    layout->addWidget(rgCateg, 0, 2, 4, 1);
    layout->addWidget(grNome, 4, 0, 1, 3);
    layout->setRowStretch(4, 1);
    addButtons(layout, 5);
    setTabOrder(edAno, cbMun);
    setTabOrder(cbMun, edInicial);
    setTabOrder(edInicial, edDvinic);
    setTabOrder(edDvinic, edFinal);
    setTabOrder(edFinal, edDvfina);
    setTabOrder(edDvfina, rgCateg);
    resize(820, 560);

    connect(btInclui, &QPushButton::clicked, this, widgets::guardedSlot([this] { btIncluiClick(); }));
    connect(btConfirma, &QPushButton::clicked, this, widgets::guardedSlot([this] { btConfirmaClick(); }));
    connect(btCancela, &QPushButton::clicked, this, widgets::guardedSlot([this] { btCancelaClick(); }));
    connect(btExclui, &QPushButton::clicked, this, widgets::guardedSlot([this] { btExcluiClick(); }));
    connect(grNome, &widgets::DataGrid::doubleClicked, this, widgets::guardedSlot([this] { grNomeDblClick(); }));
}

void TfmReceb::showEvent(QShowEvent* event)
{
    RangeForm::showEvent(event);
    // Only a show the application asks for resets the form; a spontaneous show from the window
    // system, such as restoring a minimised window, keeps what the operator typed.
    if (!event->spontaneous())
        widgets::guarded([this] { btCancelaClick(); });
}

void TfmReceb::setEntryEditable(bool editable)
{
    cbMun->setEnabled(editable);
    edAno->setReadOnly(!editable);
    setRangeEditable(editable);
}

void TfmReceb::btCancelaClick()
{
    db::Dataset& anual = dm_.dataset(QStringLiteral("quAnual"));
    // Closing and reopening is how the list is refreshed after a save or deletion, because both of
    // those end here.
    anual.close();
    anual.open();
    setEntryEditable(false);
    clearRange();
    cbMun->setKey({});
    // Index -1 leaves no category chosen, so a new entry must pick one.
    rgCateg->setItemIndex(-1);
    showBrowsing();
}

void TfmReceb::btIncluiClick()
{
    // Include starts from the same cleared, browsing state as Cancel before unlocking the entry.
    btCancelaClick();
    setEntryEditable(true);
    showEntry();
    edAno->setFocus();
}

void TfmReceb::btConfirmaClick()
{
    // Confirm acts only while a block is being included.
    if (!including_)
        return;
    auto& messages = widgets::messages();
    const int year = static_cast<int>(edAno->value());
    const QString municipality = cbMun->key();
    // Blocks are always recorded in the main database.
    dm_.switchMainDatabase(false);
    reopenMunicipalities();
    // The checks run in a fixed order: category chosen, category accepted, typed range read,
    // number rules, municipality, overlap. The first that fails shows its message and stops the
    // save.
    if (refuseMissingCategory() || refuseCategory())
        return;
    const auto range = typedRange(year);
    if (!range)
        return;
    if (const QString refusal = checkNumbers(*range); !refusal.isEmpty()) {
        messages.information(refusal);
        return;
    }
    if (municipality.isEmpty()) {
        messages.information(QStringLiteral("Selecione o município"));
        return;
    }
    // The overlap is checked against the blocks of every year and municipality, not only the ones
    // typed.
    if (forecastOverlaps(dm_, range->first, range->last)) {
        messages.information(QStringLiteral("Faixa de documentos já utilizada!"));
        return;
    }
    const ForecastBlock block{year, municipality, range->first, range->firstDigit, range->last, range->lastDigit};
    const auto written = insertForecast(dm_, block);
    // A refusal caused by concurrent work is answered from the data now committed; any other
    // failure is reported with the action's name; success resets the form.
    if (!written) {
        if (written.concurrent())
            messages.information(forecastSaveRefusal(dm_, block, written));
        else
            reportFailure(QStringLiteral("gravar a previsão anual"), written);
        return;
    }
    btCancelaClick();
}

void TfmReceb::btExcluiClick()
{
    const auto first = readNumber(edInicial->digits());
    const auto last = readNumber(edFinal->digits());
    // The number fields are filled by grNomeDblClick from a grid row, so an empty field means no
    // row was chosen.
    if (!first || !last) {
        widgets::messages().information(QStringLiteral("Selecione na lista a faixa a excluir"));
        return;
    }
    // A block cannot be deleted while any of its numbers has a movement row.
    if (anyDistributed(dm_, *first, *last)) {
        widgets::messages().information(QStringLiteral("Documentos já foram distribuidos, exclusão não permitida"));
        return;
    }
    // The block to delete is rebuilt from what the fields show, that is, the row loaded by the
    // last double-click.
    const ForecastBlock block{static_cast<int>(edAno->value()), cbMun->key(), *first,
                              static_cast<int>(edDvinic->value()), *last, static_cast<int>(edDvfina->value())};
    const auto deleted = deleteForecast(dm_, block);
    if (!deleted) {
        if (deleted.concurrent())
            widgets::messages().information(forecastDeleteRefusal(dm_, block, deleted));
        else
            reportFailure(QStringLiteral("excluir a previsão anual"), deleted);
        return;
    }
    btCancelaClick();
}

void TfmReceb::grNomeDblClick()
{
    db::Dataset& anual = dm_.dataset(QStringLiteral("quAnual"));
    // When the dataset cannot move to the grid's current row, nothing is loaded.
    if (!anual.moveTo(grNome->currentRow()))
        return;
    edAno->setValue(anual.value(QStringLiteral("ANO")).toInt());
    cbMun->setKey(anual.asString(QStringLiteral("MUNORIG")));
    const qint64 first = anual.value(QStringLiteral("INICIAL")).toLongLong();
    showRange(first, anual.value(QStringLiteral("DVINIC")).toInt(), anual.value(QStringLiteral("FINAL")).toLongLong(),
              anual.value(QStringLiteral("DVFINA")).toInt());
    // A loaded row can be deleted but not included again.
    btInclui->setEnabled(false);
    btExclui->setEnabled(true);
    // The category is not read from a column here; it is derived from the first number.
    setCategory(numbers::categoryOf(first));
}

} // namespace talvera::ranges
