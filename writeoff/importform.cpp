/*
 * Base dialog for the import forms: it builds the shared year and month edits, the OK button, a
 * path edit and a directory tree, plus a drive list on Windows. Subclasses place these through
 * addSharedControls and run their work through runImport. runImport hands the work a Progress
 * callback and an ImportSummary, turns each kind of exception into a refusal or a failed
 * WriteResult, and afterwards shows exactly one message: the refusal, the failure or the summary.
 */
#include "writeoff/importform.h"

#include "core/datamodule.h"
#include "widgets/enterfocus.h"
#include "widgets/formkit.h"
#include "widgets/longoperation.h"
#include "widgets/messages.h"
#include "widgets/numericedit.h"

#include <QComboBox>
#include <QDir>
#include <QFileSystemModel>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <exception>
#include <new>

namespace talvera::writeoff {

ImportForm::ImportForm(DataModule& dm, const char* name, const QString& caption, QWidget* parent)
    : QDialog(parent), dm_(dm)
{
    setObjectName(QString::fromLatin1(name));
    setWindowTitle(caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    edAno = widgets::yearEdit(this, "edAno", 2006);
    edMes = widgets::numericEdit(this, "edMes", QStringLiteral("00"), 0, 12);
    Button1 = new QPushButton(QStringLiteral("OK"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    // Not auto-default, so having focus never makes it the dialog's default button that Enter
    // would press.
    Button1->setAutoDefault(false);

    // The tree only shows where to look; the process's current directory is never changed.
    directories_ = new QFileSystemModel(this);
    // Only directories and drives are listed, without "." and "..".
    directories_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    directories_->setRootPath(QString());
    DirectoryListBox1 = new QTreeView(this);
    DirectoryListBox1->setObjectName(QStringLiteral("DirectoryListBox1"));
    DirectoryListBox1->setModel(directories_);
    // Only the name column stays visible.
    for (int column = 1; column < directories_->columnCount(); ++column)
        DirectoryListBox1->hideColumn(column);
    DirectoryListBox1->header()->hide();
    // The tree starts at the process's current directory and scrolls it into view.
    DirectoryListBox1->setCurrentIndex(directories_->index(QDir::currentPath()));
    DirectoryListBox1->scrollTo(DirectoryListBox1->currentIndex());

    edPath = new QLineEdit(this);
    edPath->setObjectName(QStringLiteral("edPath"));

#ifdef Q_OS_WIN
    DriveComboBox1 = new QComboBox(this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    for (const QFileInfo& drive : QDir::drives())
        DriveComboBox1->addItem(QDir::toNativeSeparators(drive.absolutePath()));
    // Picking a drive moves the tree's selection to it; the path is turned back to '/' separators
    // before the model looks it up.
    connect(DriveComboBox1, &QComboBox::textActivated, this, [this](const QString& drive) {
        DirectoryListBox1->setCurrentIndex(directories_->index(QDir::fromNativeSeparators(drive)));
    });
#endif
    widgets::installEnterMovesFocus(this);
}

QString ImportForm::treeDirectory() const
{
    // The selected tree entry's path with the platform's separators.
    return QDir::toNativeSeparators(directories_->filePath(DirectoryListBox1->currentIndex()));
}

// Returns the next free row: starting at 0, the period takes row 0 and the path row 1; on Windows
// the drives take row 2, so the tree is at row 3 and 4 is returned, otherwise 3.
int ImportForm::addSharedControls(QGridLayout* layout, int row)
{
    auto* label2 = new QLabel(QStringLiteral("Ano/Mês processamento"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    auto* period = new QHBoxLayout;
    period->addWidget(edAno);
    period->addWidget(new QLabel(QStringLiteral("/"), this));
    period->addWidget(edMes);
    period->addSpacing(16);
    period->addWidget(Button1);
    period->addStretch(1);
    layout->addWidget(label2, row, 0);
    layout->addLayout(period, row++, 1);
    auto* label1 = new QLabel(QStringLiteral("Diretório de trabalho"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    layout->addWidget(label1, row, 0);
    layout->addWidget(edPath, row++, 1);
    // The drive combo is only created on Windows; elsewhere it is skipped without using a row.
    if (DriveComboBox1)
        layout->addWidget(DriveComboBox1, row++, 1);
    layout->addWidget(DirectoryListBox1, row, 0, 1, 2);
    layout->setRowStretch(row++, 1);
    // Tab goes year, month, OK, tree, then path, which differs from the layout order where the
    // path comes before the tree.
    setTabOrder(edAno, edMes);
    setTabOrder(edMes, Button1);
    setTabOrder(Button1, DirectoryListBox1);
    setTabOrder(DirectoryListBox1, edPath);
    return row;
}

int ImportForm::year() const
{
    return static_cast<int>(edAno->value());
}

int ImportForm::month() const
{
    return static_cast<int>(edMes->value());
}

void ImportForm::runImport(const std::function<db::WriteResult(const Progress&, ImportSummary&)>& work)
{
    ImportSummary summary;
    db::WriteResult result;
    QString refusal;
    {
        widgets::LongOperation operation(this, QStringLiteral("Importando os dados do VORQ..."));
        // The callback hands each phase's total and progress to the operation and returns what its
        // step() returns.
        const Progress progress = [&operation](const QString& phase, qint64 done, qint64 total) {
            operation.setTotal(total);
            return operation.step(done, phase);
        };
        // Messages wait until the operation's braces close, so the progress display is gone before
        // any of them appears.
        try {
            result = work(progress, summary);
        } catch (const db::Cancelled& cancelled) {
            // A cancel becomes a failed result carrying the cancel's message.
            result = {false, cancelled.message(), true};
        } catch (const db::DatabaseError& refused) {
            // Refused while reading, before anything was written.
            refusal = refused.message();
        } catch (const std::bad_alloc&) {
            // Running out of memory is reported as a failed result rather than ending the program.
            result = {false, QStringLiteral("Memória insuficiente para ler os dados.")};
        } catch (const std::exception& failed) {
            // Whatever else goes wrong is the import's failure, never a crash.
            result = {false, QString::fromLocal8Bit(failed.what())};
        }
    }
    // A refusal is shown as a plain error and returns before any failure or summary message.
    if (!refusal.isEmpty()) {
        widgets::messages().error(refusal);
        return;
    }
    if (!result) {
        widgets::reportFailure(QStringLiteral("importar os dados do VORQ; nada foi gravado"), result);
        return;
    }
    // The summary is shown only after a successful result, as the text filled in by the work.
    widgets::messages().summary(QStringLiteral("Fim da carga"), summary.text());
}

} // namespace talvera::writeoff
