#pragma once

#include "core/http/update_sources.h"

#include <QString>
#include <memory>

namespace quirrel {

class MidiPortService;

// The code behind the MIDI ports (RtMidi, JACK, ALSA) and the HTTP client (Qt Network): nothing
// the first frame needs. On Linux it is a module beside the executable, loaded after that frame,
// so the program starts without those libraries; elsewhere, and in the tests, it is linked in.
struct Backends {
    // A port service on the operating system's MIDI ports, already started.
    std::unique_ptr<MidiPortService> (*openPortService)();
    // Fetches the update manifest; never throws.
    QCoro::Task<ManifestFetch> (*fetchManifest)();
};

// The backends, or why they could not be loaded.
struct BackendsLoad {
    const Backends* backends = nullptr;
    QString failure; // the loader's reason, when there are no backends
};

// The process's backends, loaded on the first call; every later call gives the same result.
BackendsLoad loadBackends();

// Loads the backends module from the file. A failure is written to the debug log with its cause.
BackendsLoad loadBackendsModule(const QString& path);

} // namespace quirrel

// The module's one entry point (the symbol loadBackendsModule looks up).
extern "C" const quirrel::Backends* quirrelBackends();
