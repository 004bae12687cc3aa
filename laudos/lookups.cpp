/*
 * Builds the lookup dialogs the laudo form opens to choose a provider, character of admission,
 * specialty, procedure or professional. LookupDialog lays out a search text, a group of radio
 * buttons for the search column and a grid over a LookupList; each showing runs formShow, which
 * reloads the list only when a count-and-hash marker of the table changed, then lists all rows.
 * Typing or switching the radio button searches the list, and Enter or a double click calls the
 * subclass's apply for the current row, which writes the choice into the laudo form's controls,
 * before the dialog is accepted. CodeLookup serves the tables chosen by code and description
 * through a target combo and label, while TfmConprest and TfmConprof fill several laudo fields.
 */
#include "laudos/lookups.h"

#include "core/datamodule.h"
#include "laudos/laudo.h"
#include "laudos/laudokit.h"
#include "laudos/laudorules.h"
#include "laudos/lookuplist.h"
#include "widgets/datagrid.h"
#include "widgets/guard.h"
#include "widgets/lookupcombo.h"
#include "widgets/maskededit.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QValidator>
#include <QVBoxLayout>

#include <algorithm>

namespace talvera::laudos {

namespace {

// Every letter typed shows in upper case.
class UpperCase : public QValidator {
public:
    using QValidator::QValidator;
    State validate(QString& input, int&) const override
    {
        // Upper-cases the text in place and accepts everything, so no keystroke is refused.
        input = input.toUpper();
        return Acceptable;
    }
};

// The table each list reads and its columns: the row count with a sum of
// the rows' hashes tells, in one pass inside the engine, whether any row was
// added, removed or changed since the list was read.
struct ListedTable {
    const char* dataset;
    const char* table;
    const char* row; // every column, as one text
};
// Only these five datasets get a freshness marker. Each row expression joins all columns with '|'
// and coalesces the nullable ones, because in SQL a null anywhere would make the whole joined text
// null.
constexpr ListedTable kListedTables[] = {
    {"quPesqprest", "prestador",
     "unidade_id || '|' || cnes || '|' || nome_fanta || '|' || coalesce(cnpj, '-') || '|' || "
     "coalesce(codmungest, '-')"},
    {"quPesqcara", "carater", "coalesce(codcarater, '-') || '|' || coalesce(descricao, '-')"},
    {"quPesqespec", "especialidade", "coalesce(codesp, '-') || '|' || coalesce(descricao, '-')"},
    {"quPesqproced", "procedimento",
     "coalesce(codproc, '-') || '|' || coalesce(nome, '-') || '|' || coalesce(vlr_sh, '-') || '|' || "
     "coalesce(vlr_sp, '-')"},
    {"quPesqprof", "profissional", "cpf_prof || '|' || coalesce(nome_prof, '-')"},
};

} // namespace

LookupDialog::LookupDialog(DataModule& dm, TfmLaudo& laudo, const char* name, const QString& caption,
                           const QString& dataset, const char* groupName, const QList<SearchBy>& searchBy,
                           const QList<Column>& columns, QWidget* parent)
    : QDialog(parent), dm_(dm), laudo_(laudo), datasetName_(dataset), searchBy_(searchBy),
      list_(new LookupList(this))
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    edPesquisar = new QLineEdit(this);
    edPesquisar->setObjectName(QStringLiteral("edPesquisar"));
    edPesquisar->setValidator(new UpperCase(edPesquisar));
    searchGroup = new QGroupBox(QStringLiteral(" Pesquisar por "), this);
    searchGroup->setObjectName(QString::fromLatin1(groupName));
    auto* choices = new QHBoxLayout(searchGroup);
    // Buttons are created in the order of searchBy, so index i of searchButtons_ matches
    // searchBy_[i], which chosenField relies on.
    for (const SearchBy& s : searchBy) {
        auto* radio = new QRadioButton(s.text, searchGroup);
        radio->setObjectName(QString::fromLatin1(s.name));
        choices->addWidget(radio);
        searchButtons_ << radio;
        // Another column searches at once, as typing would.
        connect(radio, &QRadioButton::toggled, this, [this](bool on) {
            if (on)
                widgets::guarded([this] { search(); });
        });
    }
    {
        // The blocker keeps the initial check from firing toggled and searching a list that is not
        // loaded yet.
        const QSignalBlocker block(searchButtons_.first());
        searchButtons_.first()->setChecked(true);
    }
    btPesquisar = button(this, "btPesquisar", QStringLiteral("Pesquisar"));
    btPesquisar->setFlat(true);
    // Without focus the button never takes the focus away from the search text.
    btPesquisar->setFocusPolicy(Qt::NoFocus);

    const db::Dataset& source = dm.dataset(dataset);
    QList<ShownColumn> shown;
    for (const Column& c : columns)
        shown << ShownColumn{source.fieldIndex(c.field), c.title, c.width};
    grNome = modelGrid(this, list_, shown);
    // As wide as its columns, within reason.
    int chars = 0;
    // Example: for the provider columns 8, 16 and 72 the count is 10 + 18 + 74 = 102 characters;
    // with a 7-pixel digit that is 714 + 40 = 754 pixels, inside the 420 to 960 range.
    for (const Column& c : columns)
        chars += c.width + 2;
    const int digit = grNome->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    grNome->setMinimumSize(std::clamp(chars * digit + 40, 420, 960), 320);

    auto* top = new QHBoxLayout;
    auto* text = new QVBoxLayout;
    text->addWidget(new QLabel(QStringLiteral("Pesquisar"), this));
    text->addWidget(edPesquisar);
    top->addLayout(text, 1);
    top->addWidget(searchGroup);
    top->addWidget(btPesquisar, 0, Qt::AlignBottom);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grNome, 1);
    layout->addWidget(label(this, "lbTeclas", QStringLiteral("ENTER - Selecionar          ESC - Sair")));
    // With a fixed size, the dialog takes the size its contents need.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(edPesquisar, &QLineEdit::textChanged, this, widgets::guardedSlot([this] { search(); }));
    connect(grNome, &widgets::DataGrid::doubleClicked, this, widgets::guardedSlot([this] { choose(); }));
    // The filter on the edit, the grid and the radio buttons routes their keys through
    // eventFilter, so Enter and Esc work wherever the focus is.
    for (QWidget* w : std::initializer_list<QWidget*>{edPesquisar, grNome})
        w->installEventFilter(this);
    for (QRadioButton* radio : searchButtons_)
        radio->installEventFilter(this);
}

void LookupDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only a showing the program asks for reloads the list and moves the focus; a spontaneous one
    // from the window system leaves both as they were.
    if (!event->spontaneous()) {
        widgets::guarded([this] { formShow(); });
        edPesquisar->setFocus();
    }
}

bool LookupDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    switch (key->key()) {
    case Qt::Key_Escape:
        // Esc closes the dialog without applying anything.
        reject();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter chooses the current row instead of being handled by the focused control.
        widgets::guarded([this] { choose(); });
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // From the search text the arrows move through the list.
        if (watched == edPesquisar) {
            // Forwarded to the grid, so the current row moves while the focus stays in the search
            // text.
            QApplication::sendEvent(grNome, event);
            return true;
        }
        break;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

int LookupDialog::chosenField() const
{
    // The checked button's field as an index into the list's columns; -1 when no button is
    // checked.
    for (int i = 0; i < searchButtons_.size(); ++i) {
        if (searchButtons_[i]->isChecked())
            return list_->fieldIndex(searchBy_[i].field);
    }
    return -1;
}

void LookupDialog::formShow()
{
    // With the flag set, searching returns to the first column on every showing; the blocker keeps
    // the change from starting a search.
    if (firstColumnOnShow_) {
        const QSignalBlocker block(searchButtons_.first());
        searchButtons_.first()->setChecked(true);
    }
    // The list read at an earlier showing serves again while the table shows
    // the same rows: a reopening costs one statement that reads the table
    // inside the engine, and a row another program added since is listed.
    db::Dataset& source = dm_.dataset(datasetName_);
    // The dataset is reset to its default statement; its name, SQL lines and fields then build a
    // fresh dataset on dbAih for loading.
    source.close();
    source.restoreDefaultSql();
    if (!dm_.dbAih.connected())
        dm_.dbAih.open(); // its before-connect step names the database
    // Lists read committed data in the connection's read-only transaction, so
    // the marker and the rows are what every program committed until now.
    if (loadedDatabase_ != dm_.dbAih.databaseName())
        loadedMarker_.clear();
    const QVariantList marker = freshnessMarker(dm_.dbAih);
    // An empty marker, from a dataset not in kListedTables, reloads at every showing.
    if (marker.isEmpty() || marker != loadedMarker_) {
        // The marker is cleared before loading, so a load that fails leaves it empty and the next
        // showing reads the table again.
        loadedMarker_.clear();
        db::Dataset rows(dm_.dbAih, source.componentName(), source.sqlLines(), source.fields());
        list_->load(rows);
        loadedMarker_ = marker;
        loadedDatabase_ = dm_.dbAih.databaseName();
    }
    // The whole list, shown by the first search column.
    listAll(list_->fieldIndex(searchBy_.first().field));
}

QVariantList LookupDialog::freshnessMarker(db::Database& database)
{
    // Only the entry for this dialog's dataset is used; the marker is the table's row count and
    // the sum of its row hashes, each reduced by the modulus, compared in formShow with the pair
    // read when the list was loaded.
    for (const ListedTable& t : kListedTables) {
        if (datasetName_ != QLatin1String(t.dataset))
            continue;
        db::Query q(database, QStringLiteral("quMarcador"));
        // Read in the read-only transaction, like the list itself, so marker and rows reflect the
        // same committed data.
        q.useReadTransaction();
        q.setStatement(QStringLiteral("select count(*), sum(mod(hash(%1), 1000000007)) from %2")
                           .arg(QString::fromLatin1(t.row), QString::fromLatin1(t.table)));
        q.open();
        return {q.value(0), q.value(1)};
    }
    return {}; // unknown table: read the list every time
}

void LookupDialog::search()
{
    const QString text = edPesquisar->text();
    // Blank or all-space text lists everything; otherwise the upper-cased text is searched in the
    // chosen column.
    if (text.trimmed().isEmpty())
        list_->showAll();
    else
        list_->search(chosenField(), text.toUpper());
}

void LookupDialog::choose()
{
    // An empty list chooses nothing and leaves the dialog open.
    if (list_->size() == 0)
        return;
    // With no current row (-1), the first row is taken.
    const int row = std::max(grNome->currentRow(), 0);
    apply(row);
    accept();
}

void LookupDialog::listAll(int field)
{
    list_->showAll(field);
}

QString LookupDialog::value(int row, const QString& field) const
{
    return list_->value(row, field);
}

// ---------------------------------------------------------------- providers

TfmConprest::TfmConprest(DataModule& dm, TfmLaudo& laudo, QWidget* parent)
    : LookupDialog(dm, laudo, "fmConprest", QStringLiteral("Consulta de Prestador"), QStringLiteral("quPesqprest"),
                   "grPesq",
                   {{"rdbCnes", QStringLiteral("CNES"), QStringLiteral("CNES")},
                    {"rdbFantasia", QStringLiteral("Nome de Fantasia"), QStringLiteral("NOME_FANTA")},
                    {"rdbCnpj", QStringLiteral("CNPJ"), QStringLiteral("CNPJ")}},
                   {{QStringLiteral("CNES"), QStringLiteral("CNES"), 8},
                    {QStringLiteral("CNPJ"), QStringLiteral("CNPJ"), 16},
                    {QStringLiteral("NOME_FANTA"), QStringLiteral("NOME_FANTA"), 72}},
                   parent),
      rdbCnes(searchButton(0)), rdbFantasia(searchButton(1)), rdbCnpj(searchButton(2))
{
}

void TfmConprest::apply(int row)
{
    // When the combo holds no key after setKey, the name and municipality fields are left as they
    // were.
    laudo_.cbPrest->setKey(value(row, QStringLiteral("CNES")));
    if (laudo_.cbPrest->key().isEmpty())
        return;
    laudo_.lbPrest->setText(value(row, QStringLiteral("NOME_FANTA")));
    // The municipality of admission is the one that manages the provider.
    const auto municipality = managingMunicipality(dm_, value(row, QStringLiteral("CODMUNGEST")));
    // When no managing municipality is found, both admission fields are cleared.
    laudo_.edCodmunintern->setText(municipality ? municipality->code : QString());
    laudo_.edMunintern->setText(municipality ? municipality->name : QString());
}

// ------------------------------------------------------------ by code or description

CodeLookup::CodeLookup(DataModule& dm, TfmLaudo& laudo, const char* name, const QString& caption,
                       const QString& dataset, const char* groupName, const QList<SearchBy>& searchBy,
                       const QList<Column>& columns, const Target& target, QWidget* parent)
    : LookupDialog(dm, laudo, name, caption, dataset, groupName, searchBy, columns, parent),
      rdbCod(searchButton(0)), rdbDesc(searchButton(1)), target_(target)
{
}

void CodeLookup::apply(int row)
{
    // The description shows only when the combo holds a key; otherwise the label is cleared.
    target_.combo->setKey(value(row, target_.codeField));
    target_.label->setText(target_.combo->key().isEmpty() ? QString() : value(row, target_.descriptionField));
}

// --------------------------------------------------------------- characters

TfmConcara::TfmConcara(DataModule& dm, TfmLaudo& laudo, QWidget* parent)
    : CodeLookup(dm, laudo, "fmConcara", QStringLiteral("Consulta de Caráter de Internação"),
                   QStringLiteral("quPesqcara"), "grPesq",
                   {{"rdbCod", QStringLiteral("Código"), QStringLiteral("CODCARATER")},
                    {"rdbDesc", QStringLiteral("Descrição"), QStringLiteral("DESCRICAO")}},
                   {{QStringLiteral("CODCARATER"), QStringLiteral("Código"), 5},
                    {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), 68}},
                   {laudo.cbCarater, laudo.lbCarater, QStringLiteral("CODCARATER"), QStringLiteral("DESCRICAO")},
                   parent)
{
}


// -------------------------------------------------------------- specialties

TfmConespec::TfmConespec(DataModule& dm, TfmLaudo& laudo, QWidget* parent)
    : CodeLookup(dm, laudo, "fmConespec", QStringLiteral("Consulta de Especialidade"),
                   QStringLiteral("quPesqespec"), "grPesq",
                   {{"rdbCod", QStringLiteral("Código"), QStringLiteral("CODESP")},
                    {"rdbDesc", QStringLiteral("Descrição"), QStringLiteral("DESCRICAO")}},
                   {{QStringLiteral("CODESP"), QStringLiteral("Código"), 10},
                    {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição"), 60}},
                   {laudo.cbEspec, laudo.lbEspec, QStringLiteral("CODESP"), QStringLiteral("DESCRICAO")}, parent)
{
}


// --------------------------------------------------------------- procedures

TfmConproced::TfmConproced(DataModule& dm, TfmLaudo& laudo, QWidget* parent)
    : CodeLookup(dm, laudo, "fmConproced", QStringLiteral("Consulta de Procedimentos"),
                   QStringLiteral("quPesqproced"), "grProc",
                   {{"rdbCod", QStringLiteral("Código"), QStringLiteral("CODPROC")},
                    {"rdbDesc", QStringLiteral("Descrição"), QStringLiteral("NOME")}},
                   {{QStringLiteral("CODPROC"), QStringLiteral("Código"), 10},
                    // The name holds 250 characters; 80 of them fit beside the values.
                    {QStringLiteral("NOME"), QStringLiteral("Descrição"), 80},
                    {QStringLiteral("VLR_SH"), QStringLiteral("VLR_SH"), 10},
                    {QStringLiteral("VLR_SP"), QStringLiteral("VLR_SP"), 10}},
                   {laudo.cbProced, laudo.lbProced, QStringLiteral("CODPROC"), QStringLiteral("NOME")}, parent),
      grProc(searchGroup)
{
    // Procedures go back to searching by code on each showing.
    firstColumnOnShow_ = true;
    // Double clicks on the radio group reach eventFilter, which lists every procedure again.
    grProc->installEventFilter(this);
}

bool TfmConproced::eventFilter(QObject* watched, QEvent* event)
{
    // The double click is consumed here; any other event goes on to the base class's key handling.
    if (watched == grProc && event->type() == QEvent::MouseButtonDblClick) {
        widgets::guarded([this] { grProcDblClick(); });
        return true;
    }
    return CodeLookup::eventFilter(watched, event);
}

void TfmConproced::grProcDblClick()
{
    // The whole list again, by code or by name, whatever the search text.
    listAll(chosenField());
}


// ------------------------------------------------------------ professionals

TfmConprof::TfmConprof(DataModule& dm, TfmLaudo& laudo, QWidget* parent)
    : CodeLookup(dm, laudo, "fmConprof", QStringLiteral("Consulta de Profissionais"), QStringLiteral("quPesqprof"),
                   "grPesq",
                   {{"rdbCod", QStringLiteral("CPF"), QStringLiteral("CPF_PROF")},
                    {"rdbDesc", QStringLiteral("Nome"), QStringLiteral("NOME_PROF")}},
                   {{QStringLiteral("CPF_PROF"), QStringLiteral("CPF"), 11},
                    {QStringLiteral("NOME_PROF"), QStringLiteral("Nome"), 60}},
                   {}, parent),
      lbProf(label(this, "lbProf"))
{
    // The hidden label's text, set from outside this dialog, says which CPF the choice fills.
    lbProf->hide();
}

void TfmConprof::apply(int row)
{
    // "1" fills the requesting doctor's CPF and name, "2" the authorising one's; any other text
    // applies nothing, and choose still accepts the dialog.
    const QString target = lbProf->text();
    widgets::MaskedEdit* cpf = nullptr;
    QLabel* name = nullptr;
    if (target == QLatin1String("1")) {
        cpf = laudo_.edCpfsolicita;
        name = laudo_.lbCpfsolicita;
    } else if (target == QLatin1String("2")) {
        cpf = laudo_.edCpfautoriza;
        name = laudo_.lbCpfautoriza;
    } else {
        return;
    }
    cpf->setDigits(value(row, QStringLiteral("CPF_PROF")));
    name->setText(value(row, QStringLiteral("NOME_PROF")));
}

} // namespace talvera::laudos
