/*
 * Exports the module's entry point, which returns a table of the RtMidi port opener and the
 * manifest fetcher.
 */
#include "core/backends.h"

#include "core/http/manifest_fetch.h"
#include "core/usb/rtmidi_port_service.h"

#include <QtGlobal>

namespace {

std::unique_ptr<quirrel::MidiPortService> openPortService()
{
    return std::make_unique<quirrel::RtMidiPortService>(quirrel::MidiBackend::Automatic,
                                                        quirrel::RtMidiPortService::StartNow);
}

} // namespace

extern "C" Q_DECL_EXPORT const quirrel::Backends* quirrelBackends()
{
    // Built on the first call; every later call returns the same address.
    static const quirrel::Backends backends{&openPortService, &quirrel::fetchManifest};
    return &backends;
}
