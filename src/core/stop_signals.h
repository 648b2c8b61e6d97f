#pragma once

class QCoreApplication;

namespace quirrel {

// SIGTERM and SIGINT end the application's event loop instead of the process, so everything
// after exec() (ports and MIDI clients closed by their owners) still runs. Nobody may be there to
// answer a question (a logout, a service stop), so the loop ends without asking the windows.
// Nothing on Windows.
void quitOnStopSignals(QCoreApplication& app);

// True once a stop signal has ended the event loop: the way out is then bounded.
bool stopSignalled();

} // namespace quirrel
