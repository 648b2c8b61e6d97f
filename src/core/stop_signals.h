#pragma once

class QCoreApplication;

namespace quirrel {

// SIGTERM and SIGINT end the application's event loop instead of the process, so everything
// after exec() (ports and MIDI clients closed by their owners) still runs. Nothing on Windows.
void quitOnStopSignals(QCoreApplication& app);

} // namespace quirrel
