#include "desktop/pages/foot/image_editor_controller.h"

namespace quirrel {

namespace {

// Reads after a changed one, looking for two in a row that agree.
constexpr int maxConfirmingReads = 3;

} // namespace

ImageEditorController::ImageEditorController(EditorPageSetup setup, int imageSize, MidiPortService& ports,
                                             MidiPort port, DesktopFilterDevice row, QObject* parent)
    : EditorPageController(std::move(setup), ports, std::move(port), std::move(row), parent), m_imageSize(imageSize)
{
}

QCoro::Task<std::optional<QString>> ImageEditorController::loadModel()
{
    const Guard self = guard();
    const std::uint64_t writesBefore = writeCount();
    const auto first = co_await connection().flashRead(memory_area::global, 0, m_imageSize);
    if (gone(self))
        co_return std::nullopt;
    if (!first)
        co_return QStringLiteral("Failed to read device config");
    const auto image = co_await confirmedImage(*first, writesBefore);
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
    const auto first = co_await connection().flashRead(memory_area::global, 0, m_imageSize);
    if (gone(self))
        co_return false;
    // A write issued while the read ran may not be in it: the read would undo the edit on screen.
    if (writeCount() != writesBefore || !first)
        co_return false;
    if (m_lastBytes && sameBytes(*m_lastBytes, *first))
        co_return false;
    const auto image = co_await confirmedImage(*first, writesBefore);
    if (gone(self) || !image)
        co_return false; // still changing, or a read failed: the next poll tries again
    // Remembered only once decoded: a decode that throws is tried again by the next poll.
    decode(*image);
    m_lastBytes = *image;
    co_return true;
}

// The image is read in pieces, and the device may change between them: such a read holds a
// state the device never had. A read counts once the next read gives the same bytes.
QCoro::Task<std::optional<Bytes>> ImageEditorController::confirmedImage(Bytes image, std::uint64_t writesBefore)
{
    const Guard self = guard();
    for (int reread = 0; reread < maxConfirmingReads; ++reread) {
        auto again = co_await connection().flashRead(memory_area::global, 0, m_imageSize);
        if (gone(self) || writeCount() != writesBefore || !again)
            co_return std::nullopt;
        if (sameBytes(*again, image))
            co_return image;
        image = std::move(*again);
    }
    co_return std::nullopt;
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
