#pragma once

#include <QString>
#include <QStringList>

namespace quirrel {

// Whether a JACK server may be running for this user: the socket or folder a server makes when
// it starts exists (JACK 2 or JACK 1, under the name JACK_DEFAULT_SERVER gives, else "default"),
// or PipeWire, which also serves JACK clients, has its socket. Only looks at files, so it costs
// far less than opening a client, which is what tells for sure.
bool jackServerMayRun();

// The file jackServerMayRun found, told apart from an earlier file of the same name (a server
// started again makes its socket anew): empty when there is none.
QString jackServerSign();

// The folders in which those files appear, of those that exist: a watch on them sees a server
// start.
QStringList jackServerFolders();

} // namespace quirrel
