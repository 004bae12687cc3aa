/*
 * Consults distributed AIH/APAC document numbers. The Pesquisar button builds a MovementFilter
 * from whichever check boxes are ticked and opens the quMovim dataset with the listing that
 * movementConsultation makes from it. It then fills three bold labels with the total, used and
 * still-to-use counts that movementCounts reads for the same filter. opened empties those labels,
 * so counts from an earlier search never sit beside a freshly opened form.
 */
#include "ranges/cmovim.h"

#include "core/datamodule.h"
#include "core/datasetmodel.h"
#include "ranges/formkit.h"
#include "ranges/rangerules.h"
#include "widgets/datagrid.h"
#include "widgets/enterfocus.h"
#include "widgets/guard.h"
#include "widgets/lookupcombo.h"
#include "widgets/maskededit.h"
#include "widgets/numericedit.h"
#include "widgets/radiogroup.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

namespace talvera::ranges {

namespace {
// A bold label for one of the three counts. It starts empty and only the search gives it text.
QLabel* countLabel(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

} // namespace

TfmCmovim::TfmCmovim(DataModule& dm, QWidget* parent)
    : ArchiveConsultation(dm, "fmCmovim", QStringLiteral("Consulta de Aih´s / Apac´s distribuidas"), parent)
{

    edNumero = new widgets::MaskedEdit(widgets::MaskedEdit::aihPicture, this);
    edNumero->setObjectName(QStringLiteral("edNumero"));
    edNumero->setFieldName(QStringLiteral("Nº Aih/Apac"));
    db::Dataset& mun = dm.dataset(QStringLiteral("quMun"));
    cbMun = municipalityCombo(
        this, mun, new db::DatasetModel(mun, {QStringLiteral("CODMUN"), QStringLiteral("NOME")}, this), "cbMun");
    // Index 1, Origem, is ticked at start. The search reads index 0 as Referência and any other
    // index as origin.
    rgMun = new widgets::RadioGroup(QStringLiteral("Classificação do Município"),
                                    {QStringLiteral("Referência"), QStringLiteral("Origem")}, this);
    rgMun->setObjectName(QStringLiteral("rgMun"));
    rgMun->setColumns(2);
    rgMun->setItemIndex(1);
    edAno = widgets::yearEdit(this, "edAno", 2006);
    edMes = numericEdit(this, "edMes", QStringLiteral("00"), 0, 12);
    // Each check box decides whether its edit's value enters the search filter. An unticked box
    // leaves that part of the filter unset.
    chAih = filterBox(this, "chAih", QStringLiteral("Nº Aih/Apac"), edNumero);
    chMun = filterBox(this, "chMun", QStringLiteral("Município"), cbMun);
    chAno = filterBox(this, "chAno", QStringLiteral("Ano"), edAno);
    chMes = filterBox(this, "chMes", QStringLiteral("Mês"), edMes);
    btPesq = new QPushButton(QStringLiteral("Pesquisar"), this);
    btPesq->setObjectName(QStringLiteral("btPesq"));
    btPesq->setAutoDefault(false);

    // Each pair is a dataset field and its column title, so the grid shows quMovim exactly as the
    // last search opened it.
    grNome = datasetGrid(this, dm.dataset(QStringLiteral("quMovim")), {{"nomemun", "Município de Referência"},
                                                                      {"nomemunorig", "Município de Origem"},
                                                                      {"ANOCOMP", "Ano Comp"},
                                                                      {"MESCOMP", "Mês Comp"},
                                                                      {"TIPO", "Tipo"},
                                                                      {"nume", "Nº Aih/Apac"},
                                                                      {"USADA", "Usada"},
                                                                      {"categoria", "Categoria"}});
    lbQuant = countLabel(this, "lbQuant");
    lbUsada = countLabel(this, "lbUsada");
    lbNusada = countLabel(this, "lbNusada");

    auto* layout = new QGridLayout(this);
    layout->addWidget(chAih, 0, 0);
    layout->addWidget(edNumero, 0, 1, Qt::AlignLeft);
    layout->addWidget(chMun, 1, 0);
    layout->addWidget(cbMun, 1, 1);
    layout->addWidget(chAno, 2, 0);
    layout->addWidget(edAno, 2, 1, Qt::AlignLeft);
    layout->addWidget(chMes, 3, 0);
    layout->addWidget(edMes, 3, 1, Qt::AlignLeft);
    // Both radio groups sit in column 2, two rows each. The grid takes the stretching row 4, and
    // the counts run along row 5 beneath it.
    layout->addWidget(rgMun, 0, 2, 2, 1);
    layout->addWidget(rgBanco, 2, 2, 2, 1);
    layout->addWidget(btPesq, 3, 3, Qt::AlignBottom);
    layout->addWidget(grNome, 4, 0, 1, 4);
    layout->setRowStretch(4, 1);
    auto* counts = new QHBoxLayout;
    counts->addWidget(lbQuant);
    counts->addSpacing(24);
    counts->addWidget(lbUsada);
    counts->addSpacing(24);
    counts->addWidget(lbNusada);
    counts->addStretch(1);
    layout->addLayout(counts, 5, 0, 1, 4);
    layout->setColumnStretch(1, 1);
    resize(1000, 620);

    connect(btPesq, &QPushButton::clicked, this, widgets::guardedSlot([this] { btPesqClick(); }));
}

void TfmCmovim::opened()
{
    lbQuant->clear();
    lbUsada->clear();
    lbNusada->clear();
}

// A refused step stops the search before the dataset is reopened. A partial number is turned away
// by the edit itself. A number that cannot be read raises a DatabaseError, which leaves through
// the button's guarded slot.
void TfmCmovim::btPesqClick()
{
    MovementFilter filter;
    if (chAih->isChecked()) {
        if (edNumero->refusePartial())
            return;
        const auto number = readNumber(edNumero->digits());
        // The old list and counts are dropped before the error is raised, so an unreadable number
        // never shows results from an earlier search.
        if (!number) {
            // Nothing from an earlier search stays on show.
            dm_.dataset(QStringLiteral("quMovim")).close();
            lbQuant->clear();
            lbUsada->clear();
            lbNusada->clear();
            throw db::DatabaseError(QStringLiteral("Informe o número da Aih/Apac a pesquisar"));
        }
        filter.number = *number;
    }
    if (chMun->isChecked())
        filter.municipality = cbMun->key();
    // This is read from the radio group even when chMun is unticked.
    filter.byOrigin = rgMun->itemIndex() != 0;
    if (chAno->isChecked())
        filter.year = static_cast<int>(edAno->value());
    if (chMes->isChecked())
        filter.month = static_cast<int>(edMes->value());
    db::Dataset& movim = dm_.dataset(QStringLiteral("quMovim"));
    // The listing and the counts are two separate reads made with the same filter.
    openStatement(movim, movementConsultation(filter).listing);
    // The three counts come from one pass over the rows, not three.
    const MovementCounts counts = movementCounts(dm_, filter);
    // For example, counts of 12, 5 and 7 show as "12 Documentos totais", "5 Documentos usados" and
    // "7 Documentos a usar".
    lbQuant->setText(QString::number(counts.total) + QStringLiteral(" Documentos totais"));
    lbUsada->setText(QString::number(counts.used) + QStringLiteral(" Documentos usados"));
    lbNusada->setText(QString::number(counts.unused) + QStringLiteral(" Documentos a usar"));
}

} // namespace talvera::ranges
