/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call of `end` on the event loop's thread. The handler
 * only writes the signal number as one byte to a pipe. A socket notifier on the pipe's read end
 * empties it and then calls `end`.
 */
#include "shell/endrequests.h"

#include "core/engine.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace talvera::shell {

namespace {

int signalPipe[2] = {-1, -1};

// Async-signal-safe: the event loop reads the pipe and does the work.
void onSignal(int signal)
{
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
}

} // namespace

void installEndRequests(void (*end)(), void (*)())
{
    // A second call returns at once, so there is only ever one pipe and one notifier.
    if (signalPipe[0] >= 0)
        return;
    // The write end is non-blocking, so a full pipe drops the byte instead of stalling the
    // handler. If the pipe cannot be made, no handler is set.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [end] {
        unsigned char byte = 0;
        // Reads until the non-blocking pipe is empty, so signals that arrive together lead to one
        // call of `end`.
        while (read(signalPipe[0], &byte, 1) > 0) {
        }
        end();
    });
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        db::engine::keepSignalHandler(signal, onSignal);
}

} // namespace talvera::shell
