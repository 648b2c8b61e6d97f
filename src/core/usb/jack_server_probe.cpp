/*
 * Guesses, without opening a client, whether a JACK server (or PipeWire serving JACK clients) may
 * run, by looking for the files such a server leaves on Unix. serverFiles builds the candidate
 * paths from the server name and the effective uid, plus the PipeWire socket when a runtime folder
 * is set. jackServerSign turns the first one that exists into path, inode and change time, so a
 * file made again gives another sign. jackServerFolders gives their existing parent folders.
 * Elsewhere nothing is looked at.
 */
#include "core/usb/jack_server_probe.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>

#if defined(Q_OS_UNIX)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace quirrel {

namespace {

QString serverName()
{
    const QByteArray name = qgetenv("JACK_DEFAULT_SERVER");
    // Unset or empty gives "default".
    return name.isEmpty() ? QStringLiteral("default") : QString::fromLocal8Bit(name);
}

QString pipeWireSocket()
{
    QByteArray dir = qgetenv("PIPEWIRE_RUNTIME_DIR");
    // An empty or unset PIPEWIRE_RUNTIME_DIR falls back to XDG_RUNTIME_DIR; with neither set, no
    // socket path is added.
    if (dir.isEmpty())
        dir = qgetenv("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        return {};
    const QByteArray remote = qgetenv("PIPEWIRE_REMOTE");
    return QString::fromLocal8Bit(dir) + QLatin1Char('/')
        + (remote.isEmpty() ? QStringLiteral("pipewire-0") : QString::fromLocal8Bit(remote));
}

// Where a server's files would be, in the order looked at.
QStringList serverFiles()
{
#if defined(Q_OS_UNIX)
    const QString name = serverName();
    const QString uid = QString::number(geteuid());
    QStringList paths{
        QStringLiteral("/dev/shm/jack_%1_%2_0").arg(name, uid), // JACK 2
        QStringLiteral("/dev/shm/jack_%1_0").arg(name),         // JACK 2, promiscuous server
        QStringLiteral("/dev/shm/jack-%1/%2").arg(uid, name),   // JACK 1
    };
    if (const QString pipeWire = pipeWireSocket(); !pipeWire.isEmpty())
        paths.append(pipeWire);
    return paths;
#else
    return {};
#endif
}

} // namespace

bool jackServerMayRun()
{
#if defined(Q_OS_UNIX)
    return !jackServerSign().isEmpty();
#else
    return true; // no cheap sign elsewhere; opening a client tells
#endif
}

QString jackServerSign()
{
#if defined(Q_OS_UNIX)
    for (const QString& path : serverFiles()) {
        struct stat file {};
        // The first path stat finds wins, so the order of serverFiles decides which sign is given.
        if (::stat(QFile::encodeName(path).constData(), &file) == 0)
            return QStringLiteral("%1 %2 %3.%4")
                .arg(path)
                .arg(file.st_ino)
                .arg(file.st_ctim.tv_sec)
                .arg(file.st_ctim.tv_nsec);
    }
#endif
    return {};
}

QStringList jackServerFolders()
{
    QStringList folders;
    for (const QString& path : serverFiles()) {
        const QString folder = QFileInfo(path).absolutePath();
        // Each folder appears once, and only if it exists: both /dev/shm/jack_… files give one
        // /dev/shm.
        if (!folders.contains(folder) && QFileInfo(folder).isDir())
            folders.append(folder);
    }
    return folders;
}

} // namespace quirrel
