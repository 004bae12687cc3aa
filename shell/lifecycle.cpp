#include "shell/lifecycle.h"

#include "core/datamodule.h"
#include "core/engine.h"
#include "shell/bootstrap.h"
#include "shell/endrequests.h"
#include "widgets/longoperation.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace talvera::shell {

namespace {

// Longest an end may take once it has begun, and how an end that overran exits.
constexpr auto kEndLimit = std::chrono::milliseconds(4500);
constexpr int kOverranStatus = 1;

bool endedInOrder = false;

void startWatchdog()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    std::thread([] {
        std::this_thread::sleep_for(kEndLimit);
        std::fflush(nullptr);
        std::_Exit(kOverranStatus);
    }).detach();
}

// Commits what is pending (a long operation's half-done work undone), ends
// the engine and the process at once, bounded by the watchdog.
[[noreturn]] void closeAndLeave(int status)
{
    startWatchdog();
    try {
        if (fmPrincipal())
            dmAih().closeAll(!widgets::longOperationRunning());
    } catch (...) {
        // Nobody is left to tell; the engine undoes what was not committed.
    }
    db::engine::shutdown();
    std::fflush(nullptr);
    std::_Exit(status);
}

void onExit()
{
    if (endedInOrder)
        return;
    // exit() was called from inside the program (a lost display): close what
    // is open and leave at once.
    closeAndLeave(kOverranStatus);
}

// Asked from outside (a logout, Ctrl+C): the same end as "Sair", bounded.
void requestedEnd()
{
    startWatchdog();
    widgets::requestProgramEnd();
}

// The session is ending now (Windows' WM_ENDSESSION): what is pending is
// committed (a long operation's half-done work undone), the engine ends, and
// so does the process, before Windows takes it.
void endAtOnce()
{
    endedInOrder = true;
    closeAndLeave(0);
}

} // namespace

void installSignalHandling()
{
    installEndRequests(requestedEnd, endAtOnce);
}

void installExitGuard()
{
    std::atexit(onExit);
}

void endInOrder()
{
    destroyForms();
    db::engine::shutdown();
    endedInOrder = true;
}

} // namespace talvera::shell
