#pragma once

#if defined(QUIRREL_HAVE_JACK)

#include "support/child_process.h"

#include <memory>

namespace quirrel::test {

// Whether the JACK server the environment names answers (none is started).
bool jackServerAnswers();

// A JACK server of the process's own (its name set in the environment for it and its children),
// on the dummy driver and in synchronous mode: a loaded machine then delays MIDI events rather
// than dropping them. No realtime scheduling: it runs as root in a container without audio.
class JackServer {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int periodFrames = 256; // a cycle every 5.3 ms

    JackServer();
    ~JackServer(); // stops the server and removes what it leaves in /dev/shm
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Empty when the server answers, else why not.
    QString failure() const { return m_failure; }
    void stop();
    // Starts it again after stop(), under the same name.
    void start();

    const QString name;

private:
    std::unique_ptr<ChildProcess> m_process;
    QString m_failure;
};

} // namespace quirrel::test

#endif
