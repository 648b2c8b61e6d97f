#pragma once

// The first frame of a program as the X server receives it: the first damage to a window the
// program created, seen by an X client of the figures program on an X server of its own.

#include <QByteArray>
#include <QStringList>

#include <memory>
#include <sys/types.h>

struct xcb_connection_t;

namespace quirrel::figures {

// A program started with its output discarded, killed when its owner ends (the owner's own death
// included).
class Process {
public:
    Process(const QString& program, const QStringList& arguments, const QList<QByteArray>& environment);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return m_pid; }
    // Kills the process and reaps it: the CPU time of all its threads, in milliseconds.
    double killForCpuMs();
    // SIGTERM, then SIGKILL if it has not ended within a few seconds.
    void end();

private:
    pid_t m_pid = -1;
};

// Xvfb on a free display, ended with its owner.
class OwnXServer {
public:
    OwnXServer();
    ~OwnXServer();
    OwnXServer(const OwnXServer&) = delete;
    OwnXServer& operator=(const OwnXServer&) = delete;

    QByteArray display() const { return m_display; } // ":N"; empty when it did not start
    QString failure() const { return m_failure; }

private:
    pid_t m_pid = -1;
    QByteArray m_display;
    QString m_failure;
};

struct FirstFrame {
    double cpuMs = -1;  // of all the program's threads, from its start to the frame
    double wallMs = -1; // from the start to the frame
    QStringList libraries; // the shared libraries mapped at the frame
};

// Watches the windows that appear on the display.
class FrameWatch {
public:
    explicit FrameWatch(const QByteArray& display);
    ~FrameWatch();
    FrameWatch(const FrameWatch&) = delete;
    FrameWatch& operator=(const FrameWatch&) = delete;

    QString failure() const { return m_failure; }

    // Starts the program on the display and returns it once the server has received its first
    // frame; none when no frame came within a bound.
    std::unique_ptr<Process> startUntilFirstFrame(const QString& program, const QStringList& arguments,
                                                  const QList<QByteArray>& environment);
    // The program's figures at its first frame: stopped there, its libraries read, then killed for
    // its CPU time, which so holds nothing done after the frame.
    FirstFrame firstFrameOf(const QString& program, const QStringList& arguments,
                            const QList<QByteArray>& environment);

private:
    std::unique_ptr<Process> start(const QString& program, const QStringList& arguments,
                                   const QList<QByteArray>& environment, bool stopAtFrame, double* wallMs);
    bool waitForFirstDamage(int timeoutMs, pid_t stopAt);

    QByteArray m_display;
    xcb_connection_t* m_connection = nullptr;
    quint32 m_root = 0;
    quint8 m_damageEvent = 0;
    QString m_failure;
};

// The environment of this process with the display set and the X platform chosen.
QList<QByteArray> environmentOn(const QByteArray& display, const QList<QByteArray>& extra = {});

} // namespace quirrel::figures
