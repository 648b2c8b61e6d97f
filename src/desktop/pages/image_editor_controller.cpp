#include "desktop/pages/image_editor_controller.h"

namespace quirrel {

ImageEditorController::ImageEditorController(EditorPageSetup setup, int imageSize, MidiPortService& ports,
                                             MidiPort port, DesktopFilterDevice row, QObject* parent)
    : EditorPageController(std::move(setup), ports, std::move(port), std::move(row), parent), m_imageSize(imageSize)
{
}

QCoro::Task<bool> ImageEditorController::checkedWriteAt(int address, Bytes bytes)
{
    return checkedWrite(memory_area::global, address, std::move(bytes));
}

QCoro::Task<std::optional<QString>> ImageEditorController::loadModel()
{
    const Guard self = guard();
    const auto image = co_await connection().flashRead(memory_area::global, 0, m_imageSize);
    if (gone(self))
        co_return std::nullopt;
    if (!image)
        co_return QStringLiteral("Failed to read device config");
    decode(*image);
    m_lastBytes = *image;
    m_deviceRead = true;
    co_return std::nullopt;
}

QCoro::Task<bool> ImageEditorController::pollModel()
{
    const Guard self = guard();
    const std::uint64_t writesBefore = writeCount();
    const auto image = co_await connection().flashRead(memory_area::global, 0, m_imageSize);
    if (gone(self))
        co_return false;
    // A write issued while the read ran may not be in it: the read would undo the edit on screen.
    if (writeCount() != writesBefore || !image)
        co_return false;
    if (m_lastBytes && sameBytes(*m_lastBytes, *image))
        co_return false;
    // Remembered only once decoded: a decode that throws is tried again by the next poll.
    decode(*image);
    m_lastBytes = *image;
    co_return true;
}

QCoro::Task<void> ImageEditorController::reread(std::optional<int>, std::vector<WrittenBytes>)
{
    // Nothing is imported through the shared menu; the next poll follows any change.
    m_lastBytes.reset();
    co_return;
}

void ImageEditorController::writeSucceeded(int)
{
    m_lastBytes.reset();
}

} // namespace quirrel
