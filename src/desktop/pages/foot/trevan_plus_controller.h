#pragma once

// The device side of the TrevanPlus page: its settings image, the firmware banner rule and every
// write.

#include "core/devices/trevan_plus/trevan_plus_data.h"
#include "desktop/pages/foot/image_editor_controller.h"

namespace quirrel {

inline constexpr int trevanPlusTileCount = 13;

class TrevanPlusPageController : public ImageEditorController {
    Q_OBJECT
public:
    TrevanPlusPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row,
                             QObject* parent = nullptr);

    TrvpModel model;
    // The keys A..D shown in the advanced custom, custom keyboard and mixed key sections.
    int advKey = 0, kbdKey = 0, mixKey = 0;

    // Firmware 1..10 lacks what the page edits; the page says so in a banner.
    bool oldFirmware() const { return m_oldFirmware; }
    // The highlighted mode tile: the stored mode clamped to 0..12.
    int state() const;

    // Stores a new value in a cell, redraws and writes it: every single-field control.
    void setField(AddrUnsigned8Data& cell, std::int64_t value);
    void writeMode(int mode);
    void writeAdv(const AdvCustomStruct& record);
    void writeMix(const MixKeyStruct& key);
    // The 16 interface code rows in one write.
    void writeTap();

    // The menu's image files; each runs on its own. The import writes a chosen .trvp file to the
    // device; the export saves the model, and only once it holds what the device sent.
    void importImage();
    void exportImage();
    // The import's last step, with the checked file's image: writes it, decodes it on success
    // and shows the notice.
    QCoro::Task<void> writeImage(Bytes image);

protected:
    void decode(const Bytes& image) override { model.setData(image); }
    QCoro::Task<std::optional<QString>> loadModel() override;

private:
    QCoro::Task<ExportContent> imageForExport();

    bool m_oldFirmware = false;
};

} // namespace quirrel
