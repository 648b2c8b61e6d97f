#include "core/backends.h"

#include <QDebug>
#include <QFileInfo>
#include <QLibrary>

namespace quirrel {

namespace {

BackendsLoad failed(const QString& path, const QString& failure)
{
    qDebug().noquote() << QStringLiteral("loading the backends module %1 failed: %2").arg(path, failure);
    return {nullptr, failure};
}

} // namespace

BackendsLoad loadBackendsModule(const QString& path)
{
    // Said plainly: for a missing file the loader's own text names the other names it tried.
    if (!QFileInfo::exists(path))
        return failed(path, QStringLiteral("no such file"));
    QLibrary module(path);
    // Every symbol bound now: a module that does not fit this executable fails here, not at a call.
    module.setLoadHints(QLibrary::ResolveAllSymbolsHint);
    // Never unloaded: what the module makes lives as long as the program.
    if (const auto entry = reinterpret_cast<decltype(&quirrelBackends)>(module.resolve("quirrelBackends")))
        return {entry(), {}};
    return failed(path, module.errorString());
}

} // namespace quirrel
