#pragma once
// The Firebird engine this process runs its local databases in: its orderly
// end, and the signal handlers the client library must not take over.

namespace talvera::db::engine {

// Ends the engine once every connection is closed: its threads stop and the
// machine-wide lock files are released. Later calls do nothing.
void shutdown();
bool isShutDown();
// Keeps a handler of the program's own in charge of a signal. The client
// library installs handlers at its first attachment that shut the engine down
// under the program's feet; these are put back after every attachment.
void keepSignalHandler(int signal, void (*handler)(int));

} // namespace talvera::db::engine
