#include "core/backends.h"

#include <QCoreApplication>

namespace quirrel {

// The application's backends: the module in its own folder, where the build and an install put it.
BackendsLoad loadBackends()
{
    static const BackendsLoad load = loadBackendsModule(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                                                        QStringLiteral(QUIRREL_BACKENDS_FILE));
    return load;
}

} // namespace quirrel
