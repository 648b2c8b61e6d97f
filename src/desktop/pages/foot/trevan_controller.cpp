/*
 * Turns the Trevan page's edits into device writes. Each write method stores the value in the
 * TrvModel and calls changed() so the page redraws, then sends bytes to the global memory area at
 * the address TrevanLayout gives. Slots, keys and records out of range are ignored, while tiles,
 * channels and key codes are clamped. A custom data record goes out as one edit that carries the
 * record and, for the first records, its SysEx buffers.
 */
#include "desktop/pages/foot/trevan_controller.h"

#include "core/devices/foot/message_bank.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace quirrel {

namespace {

using L = TrevanLayout;

EditorPageSetup trevanSetup()
{
    EditorPageSetup setup;
    setup.windowSize = QSize(1160, 820);
    return setup;
}

Bytes bufferBytes(const TrvSysEx& buffer)
{
    return Bytes(buffer.begin(), buffer.end());
}

bool holdsSysEx(const TrvBank& bank)
{
    // The stored type decides, whatever the row's enable says.
    return bank[0].type.value == message_bank::sysEx;
}

} // namespace

int trevanTileOf(std::int64_t mode)
{
    // The inverse of trevanTileModes: mode 11 maps to tile 2 (trevanTileModes[2] is 11), and modes
    // 2..10 each move one tile to the right.
    static constexpr std::array<int, trevanTileCount> tileOfMode{0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 2};
    return tileOfMode[static_cast<std::size_t>(std::clamp<std::int64_t>(mode, 0, trevanTileCount - 1))];
}

TrevanPageController::TrevanPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row,
                                           QObject* parent)
    : ImageEditorController(trevanSetup(), L::imageSize, ports, std::move(port), std::move(row), parent)
{
}

void TrevanPageController::writeCell(const AddrUnsigned8Data& cell)
{
    changed();
    wGlob8(cell);
}

void TrevanPageController::writeState(int tile)
{
    // The tile is clamped to 0..11 and then turned into its device mode before it is stored, so
    // tile 2 stores mode 11.
    model.mode.value = trevanTileModes[static_cast<std::size_t>(std::clamp(tile, 0, trevanTileCount - 1))];
    writeCell(model.mode);
}

void TrevanPageController::writeUsrChan(int channel)
{
    model.sendChannel.value = std::clamp(channel, 0, 15);
    writeCell(model.sendChannel);
}

void TrevanPageController::writeUsr(int slot, std::int64_t ccSelection, std::int64_t visual)
{
    if (slot < 0 || slot >= L::slotCount)
        return;
    auto& cells = model.customControls[static_cast<std::size_t>(slot)];
    cells[0].value = ccSelection;
    cells[1].value = visual;
    changed();
    // Both cells of the slot go out in one write: the selection byte, then the visual byte.
    startWriteShowingFailure(memory_area::global, L::slotAt(slot), {cells[0].byte(), cells[1].byte()});
}

void TrevanPageController::writeTrs(int interfaceType)
{
    model.interfaceType.value = interfaceType;
    writeCell(model.interfaceType);
}

void TrevanPageController::writeCustomKeyboard(int key, int code)
{
    if (key < 0 || key >= L::keyCount)
        return;
    const auto value = static_cast<std::uint8_t>(std::clamp(code, 0, 33));
    // The key's code is the first of its keySize bytes in the flat customKeyboard array.
    model.customKeyboard[static_cast<std::size_t>(L::keySize * key)] = value;
    changed();
    startWriteShowingFailure(memory_area::global, L::keyCodeAt(key), {value});
}

void TrevanPageController::writeCustomDataSlot(int record)
{
    if (record >= 0 && record < L::recordCount)
        writeRecordAndBuffers(record);
}

void TrevanPageController::writeRecordAndBuffers(int record)
{
    // One edit: once the record is written its buffers follow, also when the page closes
    // meanwhile.
    const TrvCustomDataStruct& data = model.customData[static_cast<std::size_t>(record)];
    std::vector<EditWrite> edit{{memory_area::global, L::recordAt(record), data.encodeForBle(), true, true}};
    // Only records below bufferedRecords have SysEx buffers. A bank's buffer is added only when
    // the type of its first row is SysEx.
    if (record < L::bufferedRecords) {
        if (holdsSysEx(data.bankA))
            edit.push_back({memory_area::global, L::sysExAAt(record), bufferBytes(data.sysExA)});
        if (holdsSysEx(data.bankB))
            edit.push_back({memory_area::global, L::sysExBAt(record), bufferBytes(data.sysExB)});
    }
    sendEdit(std::move(edit));
}

} // namespace quirrel
