// Writes the factory images of the keyboards, pad controllers and mixer from their table of defaults.
// Usage: quirrel_make_factory_images <assets/bin directory>

#include "core/devices/factory_defaults.h"

#include <QDir>
#include <QSaveFile>
#include <QTextStream>

namespace {

// QSaveFile writes to a temporary file and replaces the target only on commit. Because of the
// short-circuit order, a failed open or a short write skips the commit, so an existing image is
// left unchanged.
bool writeImage(const QDir& dir, const char* name, const quirrel::Bytes& image)
{
    QSaveFile file(dir.filePath(QString::fromLatin1(name)));
    return file.open(QIODevice::WriteOnly) && file.write(quirrel::toQByteArray(image)) == static_cast<qint64>(image.size())
        && file.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QTextStream err(stderr);
    if (argc != 2) {
        err << "usage: " << argv[0] << " <assets/bin directory>\n";
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds when the directory already exists. Failing here exits with 1 before any
    // image is built.
    if (!QDir().mkpath(dir.path())) {
        err << "cannot create " << dir.path() << "\n";
        return 1;
    }
    // All six images are built before any file is written.
    const std::pair<const char*, quirrel::Bytes> images[] = {
        {quirrel::brenkFactoryFile, quirrel::brenkFactoryImage()},
        {quirrel::brenkIIFactoryFile, quirrel::brenkIIFactoryImage()},
        {quirrel::brenkMiniFactoryFile, quirrel::brenkMiniFactoryImage()},
        {quirrel::zarnPadFactoryFile, quirrel::zarnPadFactoryImage()},
        {quirrel::zarnPadMinFactoryFile, quirrel::zarnPadMinFactoryImage()},
        {quirrel::zarnMixerFactoryFile, quirrel::zarnMixerFactoryImage()},
    };
    for (const auto& [name, image] : images) {
        // Writing stops at the first failure and exits with 1; images written before it are kept.
        if (!writeImage(dir, name, image)) {
            err << "cannot write " << dir.filePath(QString::fromLatin1(name)) << "\n";
            return 1;
        }
    }
    return 0;
}
