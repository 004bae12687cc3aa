// The engine's life in this process: the handlers kept in charge of signals
// (POSIX only: on Windows the client library installs none) and the shutdown
// at the program's end.

#include "core/engine.h"

#include "core/internal.h"
#include "core/status.h"

#include <algorithm>
#include <vector>

#include <signal.h>

using namespace Firebird;

namespace talvera::db {

namespace {

struct KeptHandler {
    int signal;
    void (*handler)(int);
};
std::vector<KeptHandler>& keptHandlers()
{
    static std::vector<KeptHandler> handlers;
    return handlers;
}

bool engineDown = false;

} // namespace

void fb::restoreKeptHandlers()
{
#ifndef _WIN32
    for (const KeptHandler& kept : keptHandlers()) {
        struct sigaction action {};
        action.sa_handler = kept.handler;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(kept.signal, &action, nullptr);
    }
#endif
}

namespace engine {

void shutdown()
{
    if (engineDown)
        return;
    engineDown = true;
    // Waits at most this long for the engine's own threads.
    constexpr unsigned kTimeoutMs = 3000;
    try {
        fb::call(QStringLiteral("Erro ao encerrar o Firebird"), [&](ThrowStatusWrapper& st) {
            fb::master()->getDispatcher()->shutdown(&st, kTimeoutMs, fb_shutrsn_app_stopped);
        });
    } catch (const DatabaseError&) {
        // Ending anyway: there is nothing left to undo.
    }
}

bool isShutDown()
{
    return engineDown;
}

void keepSignalHandler(int signal, void (*handler)(int))
{
    auto& handlers = keptHandlers();
    handlers.erase(std::remove_if(handlers.begin(), handlers.end(),
                                  [&](const KeptHandler& k) { return k.signal == signal; }),
                   handlers.end());
    handlers.push_back({signal, handler});
    fb::restoreKeptHandlers();
}

} // namespace engine

} // namespace talvera::db
