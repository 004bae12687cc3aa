/*
 * Three archive consultation forms built on ArchiveConsultation, each showing one DataModule
 * dataset in a grid beside the inherited rgBanco selector. TfmBaixamun re-runs quBaixamun each
 * time it is opened. TfmNbaixamun rebuilds the table behind quNbaixamun for the chosen year and
 * month under a progress display, then reopens it. TfmCbaixa turns the ticked filter boxes into a
 * WriteOffFilter and gives quBaixa2 the statement writeOffSearch builds from it. Both button
 * handlers run through guardedSlot and close their dataset before changing what lies behind it.
 */
#include "writeoff/consultations.h"

#include "core/datamodule.h"
#include "core/datasetmodel.h"
#include "widgets/datagrid.h"
#include "widgets/enterfocus.h"
#include "widgets/formkit.h"
#include "widgets/guard.h"
#include "widgets/longoperation.h"
#include "widgets/lookupcombo.h"
#include "widgets/maskededit.h"
#include "widgets/numericedit.h"
#include "widgets/radiogroup.h"
#include "writeoff/writeoffrules.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>

namespace talvera::writeoff {

namespace {

// Field name and grid heading pairs, shared by the two municipality consultations since both
// datasets return these three columns.
const QList<QPair<QString, QString>> kMonthMunicipalityColumns = {
    {"ANOPROC", "Ano Proc"}, {"MESPROC", "Mês Proc"}, {"nomemun", "Município de Origem"}};

} // namespace

// ------------------------------------------- municipalities with write-offs

TfmBaixamun::TfmBaixamun(DataModule& dm, QWidget* parent)
    : ArchiveConsultation(dm, "fmBaixamun", QStringLiteral("Consulta dos Municípios Baixados"), parent)
{
    // Two columns for the bank choices, since in this form the selector sits alone above the grid.
    rgBanco->setColumns(2);
    grNome = widgets::datasetGrid(this, dm.dataset(QStringLiteral("quBaixamun")), kMonthMunicipalityColumns);
    auto* layout = new QGridLayout(this);
    layout->addWidget(rgBanco, 0, 0, Qt::AlignLeft);
    layout->addWidget(grNome, 1, 0);
    setFixedSize(720, 520);
}

void TfmBaixamun::opened()
{
    db::Dataset& months = dm_.dataset(QStringLiteral("quBaixamun"));
    // Closing before opening forces the query to run again, so the grid shows rows written since
    // the form was last opened.
    months.close();
    months.open();
}

// ---------------------------------------- municipalities without write-offs

TfmNbaixamun::TfmNbaixamun(DataModule& dm, QWidget* parent)
    : ArchiveConsultation(dm, "fmNbaixamun", QStringLiteral("Consulta dos Municípios não Baixados"), parent)
{
    edAno = widgets::yearEdit(this, "edAno", 2006);
    edMes = widgets::numericEdit(this, "edMes", QStringLiteral("00"), 1, 12, 1);
    btPesq = widgets::boldButton(this, "btPesq", QStringLiteral("Atualizar"));
    grNome = widgets::datasetGrid(this, dm.dataset(QStringLiteral("quNbaixamun")), kMonthMunicipalityColumns);

    auto* label2 = new QLabel(QStringLiteral("Ano/Mês processamento"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    auto* top = new QHBoxLayout;
    top->addWidget(label2);
    top->addWidget(edAno);
    top->addWidget(new QLabel(QStringLiteral("/"), this));
    top->addWidget(edMes);
    top->addSpacing(16);
    top->addWidget(btPesq);
    top->addStretch(1);
    top->addWidget(rgBanco);
    auto* layout = new QGridLayout(this);
    layout->addLayout(top, 0, 0);
    layout->addWidget(grNome, 1, 0);
    setFixedSize(720, 520);

    // The click goes through guardedSlot rather than straight to btPesqClick.
    connect(btPesq, &QPushButton::clicked, this, widgets::guardedSlot([this] { btPesqClick(); }));
}

void TfmNbaixamun::btPesqClick()
{
    db::Dataset& without = dm_.dataset(QStringLiteral("quNbaixamun"));
    // The dataset is closed before its table is rebuilt and opened again afterwards, whether or
    // not the rebuild succeeded.
    without.close();
    db::WriteResult rebuilt;
    {
        // The braces end the LongOperation before any failure is reported, so the progress display
        // is gone when the message appears.
        widgets::LongOperation operation(this, QStringLiteral("Atualizando os municípios não baixados..."));
        rebuilt = rebuildWithoutWriteOffs(dm_, static_cast<int>(edAno->value()), static_cast<int>(edMes->value()),
                                          [&operation](const QString& phase, qint64 done, qint64 total) {
                                              // The total is set on every call because each phase
                                              // may report a different total; step's return value
                                              // is handed back to rebuildWithoutWriteOffs.
                                              operation.setTotal(total);
                                              return operation.step(done, phase);
                                          });
    }
    // WriteResult tests as false on failure; reportFailure receives it so its own message can
    // accompany the action text.
    if (!rebuilt)
        widgets::reportFailure(QStringLiteral("atualizar os municípios não baixados; nada foi alterado"), rebuilt);
    // What the table holds now: the new month, or the last one after a failure.
    without.open();
}

// ------------------------------------------------------ written-off numbers

TfmCbaixa::TfmCbaixa(DataModule& dm, QWidget* parent)
    : ArchiveConsultation(dm, "fmCbaixa", QStringLiteral("Consulta Baixa das Aih´s / Apac´s"), parent)
{
    // The edit takes the AIH/APAC picture; setFieldName gives the name its messages use for this
    // field.
    edNumero = new widgets::MaskedEdit(widgets::MaskedEdit::aihPicture, this);
    edNumero->setObjectName(QStringLiteral("edNumero"));
    edNumero->setFieldName(QStringLiteral("Nº Aih/Apac"));
    db::Dataset& mun = dm.dataset(QStringLiteral("quMun"));
    // The combo lists quMun through a model of its CODMUN and NOME columns; key() later yields the
    // code of the chosen row.
    cbMun = widgets::municipalityCombo(
        this, mun, new db::DatasetModel(mun, {QStringLiteral("CODMUN"), QStringLiteral("NOME")}, this), "cbMun");
    // This filter has always stopped one year before the other year fields.
    edAno = widgets::numericEdit(this, "edAno", QStringLiteral("0000"), 2006, lastYear() - 1, lastYear() - 1);
    // Month range 0 to 12.
    edMes = widgets::numericEdit(this, "edMes", QStringLiteral("00"), 0, 12);
    edPac = new QLineEdit(this);
    edPac->setObjectName(QStringLiteral("edPac"));
    edPac->setMaxLength(40);
    // Upper case as it is typed, the cursor staying where it was.
    connect(edPac, &QLineEdit::textEdited, edPac, [this](const QString& text) {
        // setText does not emit textEdited, so this handler does not run again for its own change;
        // the early return skips text that is already upper case.
        const QString upper = text.toUpper();
        if (upper == text)
            return;
        // setText moves the cursor to the end, so its position is saved first and restored
        // afterwards.
        const int cursor = edPac->cursorPosition();
        edPac->setText(upper);
        edPac->setCursorPosition(cursor);
    });
    // Each filter box is paired with the editor whose value it controls, and btPesqClick reads an
    // editor only when its box is ticked.
    chAih = widgets::filterBox(this, "chAih", QStringLiteral("Nº Aih/Apac"), edNumero);
    chMun = widgets::filterBox(this, "chMun", QStringLiteral("Município"), cbMun);
    chAno = widgets::filterBox(this, "chAno", QStringLiteral("Ano"), edAno);
    chMes = widgets::filterBox(this, "chMes", QStringLiteral("Mês"), edMes);
    chPac = widgets::filterBox(this, "chPac", QStringLiteral("Nome do Paciente"), edPac);
    btPesq = widgets::boldButton(this, "btPesq", QStringLiteral("Pesquisar"));
    grNome = widgets::datasetGrid(this, dm.dataset(QStringLiteral("quBaixa2")),
                                  {{"nume", "Nº Aih/Apac"},
                                   {"NOMEPAC", "Nome do Paciente"},
                                   {"nomemun", "Município de Atendimento"},
                                   {"MESPROC", "Mês Proc"},
                                   {"ANOPROC", "Ano Proc"},
                                   {"nomehosp", "Nome do Prestador"},
                                   {"CGC_HSP", "CNPJ"},
                                   {"categoria", "Categoria"}});

    auto* layout = new QGridLayout(this);
    int row = 0;
    // Filter rows 0 to 4 put the box in column 0 and its editor in column 1; row ends at 5, the
    // grid's row.
    for (auto [box, edit] : {std::pair<QWidget*, QWidget*>{chAih, edNumero}, {chMun, cbMun}, {chAno, edAno},
                             {chMes, edMes}, {chPac, edPac}}) {
        layout->addWidget(box, row, 0);
        layout->addWidget(edit, row++, 1, Qt::AlignLeft);
    }
    edPac->setMinimumWidth(320);
    // rgBanco spans rows 0 to 2 in column 2, and the button sits in the last filter row (4) in
    // column 3, above the grid's full width.
    layout->addWidget(rgBanco, 0, 2, 3, 1);
    layout->addWidget(btPesq, row - 1, 3, Qt::AlignBottom);
    layout->addWidget(grNome, row, 0, 1, 4);
    // The grid row takes the spare height and the editor column the spare width.
    layout->setRowStretch(row, 1);
    layout->setColumnStretch(1, 1);
    setFixedSize(1100, 620);

    connect(btPesq, &QPushButton::clicked, this, widgets::guardedSlot([this] { btPesqClick(); }));
}

void TfmCbaixa::btPesqClick()
{
    db::Dataset& found = dm_.dataset(QStringLiteral("quBaixa2"));
    // Closed first, so after any early return or thrown error below the dataset stays closed.
    found.close();
    WriteOffFilter filter;
    if (chAih->isChecked()) {
        // When refusePartial returns true the search stops here, with the dataset left closed.
        if (edNumero->refusePartial())
            return;
        bool ok = false;
        // Only the mask's digits are converted; if no number can be read from them, the search is
        // refused with an error naming the missing AIH/APAC.
        const double number = edNumero->digits().toDouble(&ok);
        if (!ok)
            throw db::DatabaseError(QStringLiteral("Informe o número da Aih/Apac a pesquisar"));
        filter.number = number;
    }
    // Filters whose box is unticked keep WriteOffFilter's default values.
    if (chMun->isChecked())
        filter.municipality = cbMun->key();
    if (chAno->isChecked())
        filter.year = static_cast<int>(edAno->value());
    if (chMes->isChecked())
        filter.month = static_cast<int>(edMes->value());
    if (chPac->isChecked())
        filter.patient = edPac->text();
    // The SQL text and its parameters are kept apart and handed to the dataset separately.
    const Statement s = writeOffSearch(filter);
    found.setStatement(s.sql, s.params);
    found.open();
}

} // namespace talvera::writeoff
