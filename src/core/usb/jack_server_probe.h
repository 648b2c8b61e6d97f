#pragma once

namespace quirrel {

// Whether a JACK server may be running for this user: the socket or folder a server makes when
// it starts exists (JACK 2 or JACK 1, under the name JACK_DEFAULT_SERVER gives, else "default"),
// or PipeWire, which also serves JACK clients, has its socket. Only looks at files, so it costs
// far less than opening a client, which is what tells for sure.
bool jackServerMayRun();

} // namespace quirrel
