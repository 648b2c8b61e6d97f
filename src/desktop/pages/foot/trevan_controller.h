#pragma once

// The device side of the Trevan page: its settings image, the mode tiles and every write.

#include "core/devices/trevan/trevan_data.h"
#include "desktop/pages/foot/image_editor_controller.h"

#include <array>

namespace quirrel {

inline constexpr int trevanTileCount = 12;
// The device mode each tile stands for, in tile order.
inline constexpr std::array<int, trevanTileCount> trevanTileModes{0, 1, 11, 2, 3, 4, 5, 6, 7, 8, 9, 10};

// The tile highlighted for a stored mode: clamped to 0..11, so anything above highlights the
// tile of mode 11.
int trevanTileOf(std::int64_t mode);

class TrevanPageController : public ImageEditorController {
    Q_OBJECT
public:
    TrevanPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row, QObject* parent = nullptr);

    TrvModel model;
    // The foot switch A..D whose banks the advanced custom settings show; never sent.
    int selSwitch = 0;

    int uiMode() const { return trevanTileOf(model.mode.value); }

    // Each stores the value in the model, redraws, and writes the field.
    void writeState(int tile);
    void writeUsrChan(int channel);
    void writeUsr(int slot, std::int64_t ccSelection, std::int64_t visual);
    void writeTrs(int interfaceType);
    void writeCustomKeyboard(int key, int code);
    // Writes record i as the bank editor left it, then, once that worked, the SysEx buffer of each
    // of a foot switch's banks whose first row has type SysEx.
    void writeCustomDataSlot(int record);

protected:
    void decode(const Bytes& image) override { model.setData(image); }

private:
    void writeRecordAndBuffers(int record);
    void writeCell(const AddrUnsigned8Data& cell);
};

} // namespace quirrel
