#include "desktop/pages/trevan_plus/trevan_plus_controller.h"

#include <algorithm>

namespace quirrel {

namespace {

using L = TrevanPlusLayout;

constexpr int firstCurrentFirmware = 11;

EditorPageSetup trevanPlusSetup()
{
    EditorPageSetup setup;
    setup.windowSize = QSize(1240, 860);
    return setup;
}

} // namespace

TrevanPlusPageController::TrevanPlusPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row,
                                                   QObject* parent)
    : ImageEditorController(trevanPlusSetup(), L::imageSize, ports, std::move(port), std::move(row), parent)
{
}

int TrevanPlusPageController::state() const
{
    return static_cast<int>(std::clamp<std::int64_t>(model.mode.value, 0, trevanPlusTileCount - 1));
}

QCoro::Task<std::optional<QString>> TrevanPlusPageController::loadModel()
{
    const auto version = firmwareVersion();
    m_oldFirmware = version && *version >= 1 && *version < firstCurrentFirmware;
    return ImageEditorController::loadModel();
}

void TrevanPlusPageController::writeField(const AddrUnsigned8Data& cell)
{
    writeAt(static_cast<int>(cell.addr), {cell.byte()});
}

void TrevanPlusPageController::setField(AddrUnsigned8Data& cell, std::int64_t value)
{
    cell.value = value;
    changed();
    writeField(cell);
}

void TrevanPlusPageController::writeMode(int mode)
{
    setField(model.mode, mode);
}

void TrevanPlusPageController::writeAdv(const AdvCustomStruct& record)
{
    writeAt(static_cast<int>(record.workingMode.addr), record.encodeForBle());
}

void TrevanPlusPageController::writeMix(const MixKeyStruct& key)
{
    writeAt(static_cast<int>(key.function.addr), key.encodeForBle());
}

void TrevanPlusPageController::writeTap()
{
    Bytes rows;
    rows.reserve(L::interfaceCodesSize);
    for (const MidiCodeStruct& row : model.interfaceCodes)
        for (const auto* cell : {&row.enable, &row.channel, &row.type, &row.data1, &row.data2})
            rows.push_back(cell->byte());
    writeAt(static_cast<int>(model.interfaceCodes[0].enable.addr), std::move(rows));
}

} // namespace quirrel
