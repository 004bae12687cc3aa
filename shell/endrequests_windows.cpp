#include "shell/endrequests.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <thread>

#include <windows.h>

namespace talvera::shell {

namespace {

void (*endHandler)() = nullptr;
void (*endAtOnceHandler)() = nullptr;

// Longest the console handler keeps Windows waiting while the end runs.
constexpr auto kConsoleWait = std::chrono::milliseconds(4000);

BOOL WINAPI onConsoleEvent(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
        QMetaObject::invokeMethod(qApp, [] { endHandler(); }, Qt::QueuedConnection);
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        // Windows ends the process once this returns: the end runs on the
        // event loop's thread meanwhile (its own watchdog bounds it).
        QMetaObject::invokeMethod(qApp, [] { endHandler(); }, Qt::QueuedConnection);
        std::this_thread::sleep_for(kConsoleWait);
        return TRUE;
    default:
        return FALSE;
    }
}

// The session ends (log-off, shutdown): Windows may end the process as soon
// as WM_ENDSESSION is answered, so everything is closed before that.
class SessionEnd : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "windows_generic_MSG")
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message == WM_ENDSESSION && msg->wParam)
            endAtOnceHandler();
        return false;
    }
};

} // namespace

void installEndRequests(void (*end)(), void (*endAtOnce)())
{
    if (endHandler)
        return;
    endHandler = end;
    endAtOnceHandler = endAtOnce;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    qApp->installNativeEventFilter(new SessionEnd);
}

} // namespace talvera::shell
