#pragma once
// How the platform asks the program to end from outside, behind one small
// interface:
// - POSIX: SIGTERM and SIGHUP (a session's logout, a closed terminal) and
//   SIGINT (Ctrl+C). The handler only writes a byte to a pipe; the event loop
//   reads it and calls `end` (the self-pipe), since almost nothing is safe
//   inside a signal handler.
// - Windows: the console's Ctrl+C, close, log-off and shutdown events, which
//   arrive on a thread of their own and are handed to the event loop's thread;
//   for a close, log-off or shutdown the handler waits there while the end runs,
//   as Windows ends the process when it returns. A session's end reaches the
//   windows (WM_ENDSESSION) and calls `endAtOnce` before Windows takes the process.

namespace talvera::shell {

// Needs the application object. `end` runs on the event loop's thread;
// `endAtOnce` must leave nothing open when it returns.
void installEndRequests(void (*end)(), void (*endAtOnce)());

} // namespace talvera::shell
