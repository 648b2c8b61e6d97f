#pragma once

#include "desktop/pages/editor_page_controller.h"

namespace quirrel {

// The editor life cycle of a device that keeps all its settings in one image at address 0 of
// area 4: the load reads it whole, the poll re-reads it whole and decodes it when it differs from
// the last read or follows a successful write; both decode a read only once a second read at
// once gives the same bytes. A poll whose reads a write overlapped is dropped. Writes go to area 4 and are never committed.
class ImageEditorController : public EditorPageController {
    Q_OBJECT
public:
    ImageEditorController(EditorPageSetup setup, int imageSize, MidiPortService& ports, MidiPort port,
                          DesktopFilterDevice row, QObject* parent = nullptr);

    int imageSize() const { return m_imageSize; }
    // Whether the model holds what the device sent: a failed load leaves the blank model.
    bool deviceRead() const { return m_deviceRead; }

    // Holds the poll off while one of the page's in-window dialogs is open.
    [[nodiscard]] BusyHold holdForDialog() { return holdBusy(); }

protected:
    // Decodes a read of exactly imageSize bytes into the model.
    virtual void decode(const Bytes& image) = 0;

    QCoro::Task<std::optional<QString>> loadModel() override;
    QCoro::Task<bool> pollModel() override;
    QCoro::Task<void> reread(std::optional<int> unit, std::vector<WrittenBytes> written) override;
    void writeSucceeded(int area) override;
    // After a write that changed the device behind the poll's back: the next poll decodes.
    void forgetLastRead() { m_lastBytes.reset(); }

private:
    // The image once a read right after it agrees, or none when a read fails, a write was issued
    // since writesBefore, or the device kept changing.
    QCoro::Task<std::optional<Bytes>> confirmedImage(Bytes image, std::uint64_t writesBefore);

    int m_imageSize = 0;
    bool m_deviceRead = false;
    // The last image read and decoded; none after a successful write, so the next poll decodes.
    std::optional<Bytes> m_lastBytes;
};

} // namespace quirrel
