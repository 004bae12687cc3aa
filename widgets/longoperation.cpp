/*
 * Tracks, in file-level state, how many LongOperation objects are alive and whether the program's
 * end was asked for. Each operation blocks input to the windows already open and shows a
 * QProgressDialog whose bar runs on a fixed 0..1000 scale. step() repaints the dialog through
 * processEvents and reports a stop once Cancelar is pressed or the end is requested. The
 * destructor of the last operation alive runs the pending end, queued on the event loop.
 */
#include "widgets/longoperation.h"

#include <QApplication>
#include <QEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace talvera::widgets {

namespace {

// For example, done 3 of total 4 maps to 3*1000/4 = 750, so totals beyond int's range still fit
// QProgressDialog's int values.
constexpr int kScale = 1000; // the bar's resolution, whatever the total

// Counts live LongOperation objects; the end may only run when this drops to 0.
int running = 0;
// Set by requestProgramEnd and cleared only by setProgramEnd.
bool endRequested = false;
std::function<void()>& programEnd()
{
    static std::function<void()> end;
    return end;
}

// An empty programEnd is skipped, so a request made before the shell installs one does nothing.
void runProgramEnd()
{
    // Queued, so the end never runs inside the handler that asked for it.
    QTimer::singleShot(0, [] {
        if (programEnd())
            programEnd()();
    });
}

// Swallows the operator's input to the windows open when the work began;
// windows opened since (the progress window, a message the work shows) work.
class InputBlocker : public QObject {
public:
    InputBlocker()
    {
        for (QWidget* window : QApplication::topLevelWidgets())
            blocked_.emplace_back(window);
        // A filter on the application sees the events of every object before they are delivered.
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!isInput(event->type()) || !watched->isWidgetType())
            return false;
        // window() makes a click on any child count against its top-level window.
        QWidget* window = static_cast<QWidget*>(watched)->window();
        // A blocked window that was destroyed leaves a null QPointer, which never matches.
        if (std::find(blocked_.begin(), blocked_.end(), window) == blocked_.end())
            return false;
        // A key taken here fires no shortcut either; a close is refused.
        if (event->type() == QEvent::Close)
            event->ignore();
        else
            event->accept();
        return true;
    }

private:
    static bool isInput(QEvent::Type type)
    {
        switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
        case QEvent::Drop:
        case QEvent::Close:
            return true;
        default:
            return false;
        }
    }

    std::vector<QPointer<QWidget>> blocked_;
};

} // namespace

LongOperation::LongOperation(QWidget* parent, const QString& text, qint64 total)
    : text_(text), total_(total)
{
    ++running;
    // Without a QApplication there are no widgets whose input could be blocked.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        inputBlocker_ = std::make_unique<InputBlocker>();
    // With total 0 both minimum and maximum are 0, which QProgressDialog shows as a busy bar.
    dialog_ = std::make_unique<QProgressDialog>(text, QStringLiteral("Cancelar"), 0, total > 0 ? kScale : 0, parent);
    if (parent)
        dialog_->setWindowTitle(parent->windowTitle());
    dialog_->setWindowModality(Qt::WindowModal);
    dialog_->setMinimumDuration(500);
    // Keeps the dialog from resetting or hiding itself when the bar reaches its maximum.
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    dialog_->setValue(0);
}

LongOperation::~LongOperation()
{
    // The dialog goes first, then the other windows take input again.
    dialog_.reset();
    inputBlocker_.reset();
    // The last operation to end runs an end that was requested while it ran.
    if (--running == 0 && endRequested)
        runProgramEnd();
}

void LongOperation::setTotal(qint64 total)
{
    // An unchanged total leaves the dialog's maximum alone, so calls from progress() with the same
    // total cost nothing.
    if (total == total_)
        return;
    total_ = total;
    dialog_->setMaximum(total > 0 ? kScale : 0);
}

bool LongOperation::step(qint64 done, const QString& phase)
{
    if (!phase.isEmpty()) {
        // For example "Importando\nLinhas: 3 de 4" with a total, or "Importando\nLinhas: 3"
        // without one.
        const QString label = total_ > 0 ? QStringLiteral("%1\n%2: %3 de %4").arg(text_, phase).arg(done).arg(total_)
                                         : QStringLiteral("%1\n%2: %3").arg(text_, phase).arg(done);
        dialog_->setLabelText(label);
    }
    if (total_ > 0)
        dialog_->setValue(static_cast<int>(std::min<qint64>(done, total_) * kScale / total_));
    else
        dialog_->setValue(0);
    // Paints the dialog and delivers the click on Cancelar; the other windows' input is swallowed
    // by the blocker.
    QCoreApplication::processEvents();
    if (dialog_->wasCanceled() || endRequested)
        stopped_ = true;
    return !stopped_;
}

Progress LongOperation::progress()
{
    // Captures this: the callback must not be called after the operation is destroyed.
    return [this](qint64 done, qint64 total) {
        setTotal(total);
        return step(done);
    };
}

bool longOperationRunning()
{
    return running > 0;
}

void setProgramEnd(std::function<void()> end)
{
    programEnd() = std::move(end);
    // A new end handler starts with no request pending.
    endRequested = false;
}

void requestProgramEnd()
{
    // Repeated requests, e.g. several signals, run the end only once.
    if (endRequested)
        return;
    endRequested = true;
    // With operations running, their step() calls see endRequested and stop, and the last
    // destructor runs the end.
    if (running == 0)
        runProgramEnd();
}

bool programEndRequested()
{
    return endRequested;
}

} // namespace talvera::widgets
