/*
 * Builds the widgets the forms share and reports failed writes. Each builder creates its widget
 * under the given parent, sets its object name, and returns it for the form to place. The grid and
 * the municipality combo work over a data-module dataset through a DatasetModel. reportFailure is
 * where a write result that did not succeed reaches the operator.
 */
#include "widgets/formkit.h"

#include "core/dataset.h"
#include "core/config.h"
#include "core/datasetmodel.h"
#include "core/write.h"
#include "widgets/datagrid.h"
#include "widgets/guard.h"
#include "widgets/longoperation.h"
#include "widgets/lookupcombo.h"
#include "widgets/messages.h"
#include "widgets/numericedit.h"

#include <QCheckBox>
#include <QPushButton>

namespace talvera::widgets {

QCheckBox* filterBox(QWidget* parent, const char* name, const QString& text, const QList<QWidget*>& shows)
{
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QString::fromLatin1(name));
    // Every control starts hidden, because a new check box is unticked, and then follows the box's
    // ticked state.
    for (QWidget* w : shows) {
        w->hide();
        QObject::connect(box, &QCheckBox::toggled, w, &QWidget::setVisible);
    }
    return box;
}

DataGrid* datasetGrid(QWidget* parent, db::Dataset& dataset, const QList<QPair<QString, QString>>& columns)
{
    QStringList fields;
    QList<GridColumn> gridColumns;
    for (int i = 0; i < columns.size(); ++i) {
        fields << columns[i].first;
        // Column i of the grid is field i of the model, since both lists are built in the same
        // order.
        gridColumns << GridColumn(i, columns[i].second, dataset.field(columns[i].first).width);
    }
    auto* grid = new DataGrid(parent);
    grid->setObjectName(QStringLiteral("grNome"));
    grid->setModel(new db::DatasetModel(dataset, fields, grid));
    grid->setColumns(gridColumns);
    return grid;
}

LookupCombo* municipalityCombo(QWidget* parent, db::Dataset& municipalities, db::DatasetModel* model,
                               const char* name)
{
    auto* combo = new LookupCombo(model, 0, 1, parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setMinimumWidth(260);
    // The lambda holds the dataset by reference, so the dataset must outlive the combo.
    combo->onRowChosen = [&municipalities](int row) { municipalities.moveTo(row); };
    return combo;
}

NumericEdit* numericEdit(QWidget* parent, const char* name, const QString& format, double minimum, double maximum,
                         double value)
{
    auto* edit = new NumericEdit(format, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setRange(minimum, maximum);
    edit->setValue(value);
    edit->setMaximumWidth(80);
    return edit;
}

NumericEdit* yearEdit(QWidget* parent, const char* name, int firstYear, int maximum)
{
    const int last = lastYear();
    // A maximum of zero or less means the build's last year, so yearEdit(p, "edAno", 2000) ranges
    // from 2000 to lastYear() and starts on lastYear().
    return numericEdit(parent, name, QStringLiteral("0000"), firstYear, maximum > 0 ? maximum : last, last);
}

QPushButton* boldButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    QFont font = button->font();
    font.setBold(true);
    button->setFont(font);
    button->setCursor(Qt::PointingHandCursor);
    // Without this, a button in a dialog could become the default and be pressed by Enter.
    button->setAutoDefault(false);
    return button;
}

void reportFailure(const QString& operation, const db::WriteResult& result)
{
    // A cancelled write shows its own text as information, not as a database failure. When the
    // program is being ended it shows nothing.
    if (result.cancelled) {
        if (!programEndRequested())
            messages().information(result.error);
        return;
    }
    // For the operation "excluir" the heading reads "Não foi possível excluir:" followed by a line
    // break, with the database's text, kind and details after it.
    showDatabaseFailure(QStringLiteral("Não foi possível %1:\n").arg(operation), result.error,
                        result.kind, result.details);
}

} // namespace talvera::widgets
