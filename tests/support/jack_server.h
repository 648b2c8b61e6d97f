#pragma once

#if defined(QUIRREL_HAVE_JACK)

#include <QString>
#include <sys/types.h>

namespace quirrel::test {

// Whether the JACK server the environment names answers (none is started).
bool jackServerAnswers();

// A JACK server of the process's own (its name set in the environment for it and its children),
// on the dummy driver and in synchronous mode: a loaded machine then delays MIDI events rather
// than dropping them. No realtime scheduling: it runs as root in a container without audio.
//
// A keeper program runs it outside the test's process tree and group and stops it cleanly once
// the test is gone, however the test ends (a signal to its group, killed with its children at a
// time-out, an abort, its clients killed): a server killed outright keeps its entry in JACK's
// registry, and once the few entries are taken no server starts on the machine. One that still
// does not end cleanly (stopped soon after clients of its died) is started again under its name
// and stopped, which takes its entry back.
class JackServer {
public:
    static constexpr int sampleRate = 48000;
    static constexpr int periodFrames = 256; // a cycle every 5.3 ms

    JackServer();
    ~JackServer(); // stops the server; nothing of it is left in /dev/shm
    JackServer(const JackServer&) = delete;
    JackServer& operator=(const JackServer&) = delete;

    // Empty when the server answers, else why not.
    QString failure() const { return m_failure; }
    // Returns once the server has ended and what it left is removed.
    void stop();
    // Starts it again after stop(), under the same name; so it also takes back the registry
    // entry of a server of that name that was killed.
    void start();
    // The server's process, for a test that stops or kills it behind the test's back; 0 when
    // none runs.
    pid_t serverPid() const;

    const QString name;

private:
    // Adds what the server has written meanwhile to m_output; false once its output has ended.
    bool takeOutput();

    int m_lifeline = -1; // the keeper's standard input: the server runs until it is closed
    int m_outputFd = -1; // the server's output, passed on by the keeper; it ends with the keeper
    QString m_output;
    QString m_failure;
};

} // namespace quirrel::test

#endif
