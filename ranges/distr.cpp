/*
 * Creates and deletes distributions of AIH/APAC number ranges, each from an origin municipality to
 * a reference municipality for a competence month, and lists them from the quDistr dataset. Each
 * show made by the program goes through btCancelaClick into browsing. Incluir clears and unlocks
 * the entry, and leaving the quantity proposes a free range from the annual forecast. Confirmar
 * checks the entry in a fixed order and saves it under a progress window, then reopens the list. A
 * double click on the list loads a row into the edits so that it can be deleted.
 */
#include "ranges/distr.h"

#include "core/datamodule.h"
#include "core/numbers.h"
#include "ranges/formkit.h"
#include "widgets/datagrid.h"
#include "widgets/digitsedit.h"
#include "widgets/guard.h"
#include "widgets/longoperation.h"
#include "widgets/lookupcombo.h"
#include "widgets/maskededit.h"
#include "widgets/messages.h"
#include "widgets/numericedit.h"
#include "widgets/radiogroup.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace talvera::ranges {

TfmDistr::TfmDistr(DataModule& dm, QWidget* parent)
    : RangeForm(dm, QStringLiteral("fmDistr"), QStringLiteral("Distribuição de AIH´s / APAC's para os municípios"),
                parent)
{
    // These combos come from the RangeForm helper, which takes only the object name.
    cbMunorig = municipalityCombo("cbMunorig");
    cbMun = municipalityCombo("cbMun");
    edAno = widgets::yearEdit(this, "edAno", 2006);
    edMes = numericEdit(this, "edMes", QStringLiteral("00"), 0, 12);
    // The quantity starts at "0". edQuantExit proposes no range for a quantity of zero or less.
    edQuant = new widgets::DigitsEdit(this);
    edQuant->setObjectName(QStringLiteral("edQuant"));
    edQuant->setText(QStringLiteral("0"));
    edQuant->setMaximumWidth(80);
    rgcategoria = categoryGroup("rgcategoria");
    rgtipo = new widgets::RadioGroup(QStringLiteral("Tipo"), {QStringLiteral("Eletiva"), QStringLiteral("Urgência")},
                                     this);
    rgtipo->setObjectName(QStringLiteral("rgtipo"));
    makeGrid(dm.dataset(QStringLiteral("quDistr")), {{"ANOCOMP", "Ano"},
                                                     {"MESCOMP", "Mês"},
                                                     {"nomemunorig", "Município de Origem"},
                                                     {"nomemun", "Município de Referência"},
                                                     {"inic", "Inicial"},
                                                     {"fina", "Final"},
                                                     {"quant", "Quant"},
                                                     {"TIPO", "Tipo"},
                                                     {"categoria", "Categoria"}});

    // Selection and order of the list.
    auto* search = new QGroupBox(QStringLiteral("Classificação"), this);
    search->setObjectName(QStringLiteral("gbClassificacao"));
    cbPesq = municipalityCombo("cbPesq");
    // cbPesq is built with the form as parent, so it is moved into the group that lays it out.
    cbPesq->setParent(search);
    Anopesq = widgets::yearEdit(search, "Anopesq", 2006, 9999);
    Mespesq = numericEdit(search, "Mespesq", QStringLiteral("00"), 0, 12);
    chMun = filterBox(search, "chMun", QStringLiteral("Município"), cbPesq);
    chAno = filterBox(search, "chAno", QStringLiteral("Ano"), Anopesq);
    chMes = filterBox(search, "chMes", QStringLiteral("Mês"), Mespesq);
    // The chosen index becomes the listing's order: 0 by origin, 1 by reference, 2 by competence.
    rgPesq = new widgets::RadioGroup(QStringLiteral("Classificação Município"),
                                     {QStringLiteral("Mun.Origem"), QStringLiteral("Mun.Referência"),
                                      QStringLiteral("Ano/Mês Comp")},
                                     search);
    rgPesq->setObjectName(QStringLiteral("rgPesq"));
    btPesq = new QPushButton(QStringLiteral("Atualizar"), search);
    btPesq->setObjectName(QStringLiteral("btPesq"));
    btPesq->setAutoDefault(false);
    auto* searchLayout = new QGridLayout(search);
    searchLayout->addWidget(chMun, 0, 0);
    searchLayout->addWidget(cbPesq, 0, 1);
    searchLayout->addWidget(chAno, 1, 0);
    searchLayout->addWidget(Anopesq, 1, 1, Qt::AlignLeft);
    searchLayout->addWidget(chMes, 2, 0);
    searchLayout->addWidget(Mespesq, 2, 1, Qt::AlignLeft);
    searchLayout->addWidget(rgPesq, 0, 2, 3, 1);
    searchLayout->addWidget(btPesq, 3, 2);

    auto* layout = new QGridLayout(this);
    int row = 0;
    // Puts a label in column 0 and the widget in column 1, then moves on one row.
    auto labelled = [&](const QString& label, QWidget* w) {
        layout->addWidget(new QLabel(label, this), row, 0);
        layout->addWidget(w, row++, 1);
    };
    labelled(QStringLiteral("Município de Origem"), cbMunorig);
    labelled(QStringLiteral("Município de Referência"), cbMun);
    auto* period = new QHBoxLayout;
    period->addWidget(edAno);
    period->addWidget(new QLabel(QStringLiteral("/"), this));
    period->addWidget(edMes);
    period->addStretch(1);
    layout->addWidget(new QLabel(QStringLiteral("Ano/Mês competência"), this), row, 0);
    layout->addLayout(period, row++, 1);
    // Lays out a number, a dash and its check digit on one row.
    auto number = [&](const QString& label, QWidget* edit, QWidget* digit) {
        auto* line = new QHBoxLayout;
        line->addWidget(edit);
        line->addWidget(new QLabel(QStringLiteral("-"), this));
        line->addWidget(digit);
        line->addStretch(1);
        layout->addWidget(new QLabel(label, this), row, 0);
        layout->addLayout(line, row++, 1);
    };
    number(QStringLiteral("Inicial"), edInicial, edDvinic);
    number(QStringLiteral("Final"), edFinal, edDvfina);
    labelled(QStringLiteral("Quant"), edQuant);
    // The entry edits use rows 0 to 5, so row is 6 here. The grid takes that stretching row, and
    // the buttons take the next one.
    layout->addWidget(rgcategoria, 0, 2, 4, 1);
    layout->addWidget(rgtipo, 4, 2, 2, 1);
    layout->addWidget(search, 0, 3, 6, 1);
    layout->addWidget(grNome, row, 0, 1, 4);
    layout->setRowStretch(row++, 1);
    addButtons(layout, row);
    setTabOrder(cbMunorig, cbMun);
    setTabOrder(cbMun, edAno);
    setTabOrder(edAno, edMes);
    setTabOrder(edMes, edInicial);
    setTabOrder(edInicial, edDvinic);
    setTabOrder(edDvinic, edFinal);
    setTabOrder(edFinal, edDvfina);
    setTabOrder(edDvfina, edQuant);
    setTabOrder(edQuant, rgcategoria);
    setTabOrder(rgcategoria, rgtipo);
    resize(1100, 640);

    // Focus loss on these three widgets is caught in eventFilter to fill in the type and propose a
    // range.
    for (QWidget* w : {static_cast<QWidget*>(cbMunorig), static_cast<QWidget*>(cbMun),
                       static_cast<QWidget*>(edQuant)})
        w->installEventFilter(this);
    connect(btInclui, &QPushButton::clicked, this, widgets::guardedSlot([this] { btIncluiClick(); }));
    connect(btConfirma, &QPushButton::clicked, this, widgets::guardedSlot([this] { btConfirmaClick(); }));
    connect(btCancela, &QPushButton::clicked, this, widgets::guardedSlot([this] { btCancelaClick(); }));
    connect(btExclui, &QPushButton::clicked, this, widgets::guardedSlot([this] { btExcluiClick(); }));
    connect(btPesq, &QPushButton::clicked, this, widgets::guardedSlot([this] { btPesqClick(); }));
    connect(grNome, &widgets::DataGrid::doubleClicked, this, widgets::guardedSlot([this] { grNomeDblClick(); }));
    // A click on any of the three groups looks at the category.
    for (widgets::RadioGroup* g : {rgtipo, rgPesq})
        connect(g, &widgets::RadioGroup::clicked, this, widgets::guardedSlot([this] { checkCategoryClick(); }));
}

// A show made by the program starts from a cleared, locked entry. A window-system show keeps what
// is on screen.
void TfmDistr::showEvent(QShowEvent* event)
{
    RangeForm::showEvent(event);
    if (!event->spontaneous())
        widgets::guarded([this] { btCancelaClick(); });
}

// The FocusOut handlers run before the base class sees the event, and the event is always passed
// on to it.
bool TfmDistr::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut) {
        if (watched == cbMunorig || watched == cbMun)
            widgets::guarded([this] { municipalityExit(); });
        else if (watched == edQuant)
            widgets::guarded([this] { edQuantExit(); });
    }
    return RangeForm::eventFilter(watched, event);
}

// The combos are disabled while the year and month become read-only. The number edits follow
// through setRangeEditable.
void TfmDistr::setEntryEditable(bool editable)
{
    cbMun->setEnabled(editable);
    cbMunorig->setEnabled(editable);
    edAno->setReadOnly(!editable);
    edMes->setReadOnly(!editable);
    setRangeEditable(editable);
}

// The year is kept, but the month goes back to 0. btConfirmaClick then refuses it until a real
// month is typed. A type index of -1 leaves no type ticked.
void TfmDistr::btCancelaClick()
{
    setEntryEditable(false);
    cbMun->setKey({});
    cbMunorig->setKey({});
    clearRange();
    edMes->setValue(0);
    edQuant->setText(QStringLiteral("0"));
    rgtipo->setItemIndex(-1);
    showBrowsing();
}

// Starts from the same cleared state as Cancelar, then unlocks the entry with the focus on the
// origin municipality.
void TfmDistr::btIncluiClick()
{
    btCancelaClick();
    setEntryEditable(true);
    showEntry();
    cbMunorig->setFocus();
}

// Closing and opening again reruns the last filter from btPesqClick, so a saved or deleted range
// shows without losing the user's selection.
void TfmDistr::reopenList()
{
    // The list keeps the statement and parameters it last had.
    db::Dataset& distr = dm_.dataset(QStringLiteral("quDistr"));
    distr.close();
    distr.open();
}

// This works only while including. The first failing check shows its message and ends the
// confirmation. Its order is: category present, type, category, month, typed range, number checks,
// origin, reference, not yet distributed, and inside the annual forecast.
void TfmDistr::btConfirmaClick()
{
    if (!including_)
        return;
    auto& messages = widgets::messages();
    Distribution d;
    d.reference = cbMun->key();
    d.origin = cbMunorig->key();
    d.year = static_cast<int>(edAno->value());
    d.month = static_cast<int>(edMes->value());
    const int type = rgtipo->itemIndex();
    // Ranges are always created in the main database.
    dm_.switchMainDatabase(false);
    // The municipality lists are read again after the database switch and before any check uses
    // them.
    reopenMunicipalities();
    if (refuseMissingCategory())
        return;
    if (type < 0) {
        messages.information(QStringLiteral("Selecione o tipo"));
        return;
    }
    if (refuseCategory())
        return;
    // Catches the 0 left by btCancelaClick as well as any month typed outside 1 to 12.
    if (d.month < 1 || d.month > 12) {
        messages.information(QStringLiteral("Mês inválido"));
        return;
    }
    const auto range = typedRange(d.year);
    // No range ends the confirmation without a message from this method.
    if (!range)
        return;
    if (const QString refusal = checkNumbers(*range); !refusal.isEmpty()) {
        messages.information(refusal);
        return;
    }
    if (d.origin.isEmpty()) {
        messages.information(QStringLiteral("Selecione o município de origem"));
        return;
    }
    if (d.reference.isEmpty()) {
        messages.information(QStringLiteral("Selecione o município de referência"));
        return;
    }
    // One number of the range that is already distributed refuses the whole inclusion.
    if (anyDistributed(dm_, range->first, range->last)) {
        messages.information(QStringLiteral("Documentos já foram distribuidos, inclusão não permitida"));
        return;
    }
    // The whole range must fall inside the annual forecast of the reference municipality.
    if (!insideForecast(dm_, d.reference, range->first, range->last)) {
        messages.information(
            QStringLiteral("Documentos não foram efetuados a previsão anual, inclusão não permitida"));
        return;
    }
    d.first = range->first;
    d.firstDigit = range->firstDigit;
    d.last = range->last;
    d.lastDigit = range->lastDigit;
    // Group index 0 (Eletiva) is stored as "E" and index 1 (Urgência) as "U".
    d.type = type == 0 ? QStringLiteral("E") : QStringLiteral("U");

    // For example, a range from 1000 to 1099 gives 100. That total appears in the progress message
    // and is the operation's step count.
    const qint64 total = d.last - d.first + 1;
    db::WriteResult written;
    {
        widgets::LongOperation operation(this, QStringLiteral("Gravando a distribuição de %1 números...").arg(total),
                                         total);
        written = saveDistribution(dm_, d, operation.progress());
    }
    // A concurrent failure gets an explanation built from the refusal. Any other failure is
    // reported as a failure to save.
    if (!written) {
        if (written.concurrent())
            messages.information(distributionSaveRefusal(dm_, d, written));
        else
            reportFailure(QStringLiteral("gravar a distribuição"), written);
        return;
    }
    // After a save the entry is cleared and locked, then the list is read again.
    btCancelaClick();
    reopenList();
}

// Builds a distribution from the edits on show and the given numbers. The check digits and the
// type are left unset.
Distribution TfmDistr::shownDistribution(qint64 first, qint64 last) const
{
    Distribution d;
    d.reference = cbMun->key();
    d.origin = cbMunorig->key();
    d.year = static_cast<int>(edAno->value());
    d.month = static_cast<int>(edMes->value());
    d.first = first;
    d.last = last;
    return d;
}

// Deletes the range on show, normally loaded by a double click. It checks that the range exists
// and is distributed, that none of its documents are written off, and that the user confirms.
void TfmDistr::btExcluiClick()
{
    auto& messages = widgets::messages();
    const auto first = readNumber(edInicial->digits());
    const auto last = readNumber(edFinal->digits());
    // Either number missing means no row was loaded, so nothing is looked up.
    if (!first || !last) {
        messages.information(QStringLiteral("Selecione na lista a distribuição a excluir"));
        return;
    }
    const Distribution d = shownDistribution(*first, *last);
    const QString notDistributed = QStringLiteral("Documentos não foram distribuidos, exclusão não permitida");
    // A range that is not distributed and one that matches no stored distribution get the same
    // refusal.
    if (!anyDistributed(dm_, d.first, d.last) || !distributionExists(dm_, d)) {
        messages.information(notDistributed);
        return;
    }
    if (anyWrittenOff(dm_, d.first, d.last)) {
        messages.information(QStringLiteral("Existem documentos já baixados nessa faixa, exclusão não permitida"));
        return;
    }
    if (!messages.question(QStringLiteral("CONFIRMA EXCLUSÃO?")))
        return;
    const auto deleted = deleteDistribution(dm_, d);
    if (!deleted) {
        // As with saving, a concurrent refusal is explained and any other failure is reported.
        if (deleted.concurrent())
            messages.information(distributionDeleteRefusal(dm_, d, deleted));
        else
            reportFailure(QStringLiteral("excluir a distribuição"), deleted);
        return;
    }
    btCancelaClick();
    reopenList();
}

// Only ticked boxes enter the filter, while the order always comes from rgPesq. The statement
// opened here is the one reopenList reruns later.
void TfmDistr::btPesqClick()
{
    DistributionFilter filter;
    if (chMun->isChecked())
        filter.municipality = cbPesq->key();
    if (chAno->isChecked())
        filter.year = static_cast<int>(Anopesq->value());
    if (chMes->isChecked())
        filter.month = static_cast<int>(Mespesq->value());
    filter.order = rgPesq->itemIndex();
    openStatement(dm_.dataset(QStringLiteral("quDistr")), distributionListing(filter));
}

// A row the dataset cannot move to leaves the entry as it was.
void TfmDistr::grNomeDblClick()
{
    db::Dataset& distr = dm_.dataset(QStringLiteral("quDistr"));
    if (!distr.moveTo(grNome->currentRow()))
        return;
    edAno->setValue(distr.value(QStringLiteral("ANOCOMP")).toInt());
    edMes->setValue(distr.value(QStringLiteral("MESCOMP")).toInt());
    cbMun->setKey(distr.asString(QStringLiteral("MUNREF")));
    cbMunorig->setKey(distr.asString(QStringLiteral("MUNORIG")));
    edQuant->setText(QString::number(distr.value(QStringLiteral("quant")).toLongLong()));
    const qint64 first = distr.value(QStringLiteral("INICIAL")).toLongLong();
    showRange(first, distr.value(QStringLiteral("DVINIC")).toInt(), distr.value(QStringLiteral("FINAL")).toLongLong(),
              distr.value(QStringLiteral("DVFINA")).toInt());
    const QString type = distr.asString(QStringLiteral("TIPO"));
    // Any stored type other than E or U shows no type ticked.
    rgtipo->setItemIndex(type == QLatin1String("E") ? 0 : type == QLatin1String("U") ? 1 : -1);
    btInclui->setEnabled(false);
    // Deletion is offered only when the user setting, trimmed, is exactly "1". Inclusion stays off
    // until Incluir or Cancelar resets the buttons.
    btExclui->setEnabled(dm_.settings.user.trimmed() == QLatin1String("1"));
    // The category is derived from the first number of the range.
    setCategory(numbers::categoryOf(first));
}

// Infers the type from the two municipalities. If they are the same it picks Eletiva, if they
// differ it picks Urgência, and if either is empty it picks none. The category check then runs.
void TfmDistr::municipalityExit()
{
    const QString origin = cbMunorig->key();
    const QString reference = cbMun->key();
    if (origin.isEmpty() || reference.isEmpty())
        rgtipo->setItemIndex(-1);
    else
        rgtipo->setItemIndex(origin == reference ? 0 : 1);
    checkCategoryClick();
}

void TfmDistr::edQuantExit()
{
    // Non-digit input is not expected here, so text that will not read as a number is taken as one
    // too long for a 64-bit integer.
    bool readable = false;
    const qint64 quantity = edQuant->text().toLongLong(&readable);
    if (!readable && !edQuant->text().isEmpty()) {
        widgets::messages().information(QStringLiteral("Quantidade inválida: o número tem dígitos demais"));
        edQuant->setFocus();
        return;
    }
    // Empty text reads as 0 and proposes nothing. A range is proposed only while including, with a
    // positive quantity, a category and a reference municipality.
    if (!including_ || quantity <= 0 || category() == 0 || cbMun->key().isEmpty())
        return;
    const auto proposal = proposeRange(dm_, cbMun->key(), static_cast<int>(edAno->value()), category(), quantity);
    if (!proposal) {
        widgets::messages().information(QStringLiteral("Não há faixa livre na previsão anual para essa quantidade"));
        return;
    }
    // The proposal gives the first and last numbers, and each check digit is computed from its
    // number, for example numbers::checkDigit(first).
    showRange(proposal->first, numbers::checkDigit(proposal->first), proposal->second,
              numbers::checkDigit(proposal->second));
}

} // namespace talvera::ranges
