#pragma once

class QCoreApplication;

namespace quirrel {

// SIGTERM and SIGINT end the application's event loop instead of the process, so everything
// after exec() (ports and MIDI clients closed by their owners) still runs. Nobody may be there to
// answer a question (a logout, a service stop), so the loop ends without asking the windows.
// The way out is bounded even when the UI thread cannot run: a watchdog thread ends the process
// (exit status 128 + the signal, after a line on stderr) once timing().stopWait and
// timing().stopMargin have passed after the first stop signal, unless stopWayOutEnded() came first.
// Nothing on Windows.
void quitOnStopSignals(QCoreApplication& app);

// True once a stop signal has ended the event loop: the way out is then bounded.
bool stopSignalled();

// The way out after the stop signals so far has ended: the watchdog lets the process live on.
void stopWayOutEnded();

} // namespace quirrel
