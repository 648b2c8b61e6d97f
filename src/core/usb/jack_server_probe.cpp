#include "core/usb/jack_server_probe.h"

#include <QByteArray>
#include <QFileInfo>
#include <QString>

#if defined(Q_OS_UNIX)
#include <unistd.h>
#endif

namespace quirrel {

namespace {

QString serverName()
{
    const QByteArray name = qgetenv("JACK_DEFAULT_SERVER");
    return name.isEmpty() ? QStringLiteral("default") : QString::fromLocal8Bit(name);
}

QString pipeWireSocket()
{
    QByteArray dir = qgetenv("PIPEWIRE_RUNTIME_DIR");
    if (dir.isEmpty())
        dir = qgetenv("XDG_RUNTIME_DIR");
    if (dir.isEmpty())
        return {};
    const QByteArray remote = qgetenv("PIPEWIRE_REMOTE");
    return QString::fromLocal8Bit(dir) + QLatin1Char('/')
        + (remote.isEmpty() ? QStringLiteral("pipewire-0") : QString::fromLocal8Bit(remote));
}

} // namespace

bool jackServerMayRun()
{
#if defined(Q_OS_UNIX)
    const QString name = serverName();
    const QString uid = QString::number(geteuid());
    const QString paths[] = {
        QStringLiteral("/dev/shm/jack_%1_%2_0").arg(name, uid), // JACK 2
        QStringLiteral("/dev/shm/jack_%1_0").arg(name),         // JACK 2, promiscuous server
        QStringLiteral("/dev/shm/jack-%1/%2").arg(uid, name),   // JACK 1
        pipeWireSocket(),
    };
    for (const QString& path : paths)
        if (!path.isEmpty() && QFileInfo::exists(path))
            return true;
    return false;
#else
    return true; // no cheap sign elsewhere; opening a client tells
#endif
}

} // namespace quirrel
