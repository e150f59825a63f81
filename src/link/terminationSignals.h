#pragma once
// SIGTERM and SIGINT (a service manager, a script, Ctrl+C in the terminal)
// turned into an event of the event loop: the handler runs there, never inside
// the signal, so it may close files, end waits and write logs. The window and
// the monitor each decide what ending means.

#include <functional>

class QObject;

// Call once, after the application object exists. `handler` runs for every
// signal (it decides what a second one means), for as long as `owner` lives.
void onTerminationSignals(QObject *owner, std::function<void()> handler);
