#include "support/emulated_dovrel.h"

#include "core/devices/dovrel/dovrel_data.h"
#include "core/devices/dovrel/dovrel_seq_edits.h"
#include "core/usb/usb_connect.h"
#include "support/emulated_device.h"

#include <memory>

namespace quirrel::test {

namespace {

// 8 bytes ahead of the pads, then 10 per pad.
constexpr std::size_t calibrationSize = 8 + 16 * 10;

// The pattern's record is decoded into a scratch model, edited there and written back whole.
void applySequencerEdits(EmulatedDevice& device, DovrelUsrData& scratch, const Bytes& bytes)
{
    if (dovrel_seq::sequencerUpdates(bytes).empty())
        return;
    DovrelGlobData glob;
    glob.setData(device.bytes(memory_area::global, 0, DovrelLayout::globalSize));
    const int pattern = currentPatternIndex(glob);
    const long long base = static_cast<long long>(pattern) * DovrelLayout::presetSize;
    scratch.setData(pattern, device.bytes(memory_area::presets, base, DovrelLayout::presetSize));
    if (!dovrel_seq::handleSeqMidi(glob, scratch, bytes))
        return;
    Bytes& ram = device.ram(memory_area::presets);
    visitFields(scratch.presets[static_cast<std::size_t>(pattern)], [&ram](int addr, int width, std::int64_t value) {
        for (int i = 0; i < width; ++i)
            ram[static_cast<std::size_t>(addr + i)] = static_cast<std::uint8_t>((value >> (8 * i)) & 0xFF);
    });
}

} // namespace

void configureEmulatedDovrel(EmulatedDevice& device)
{
    device.addArea(memory_area::global, DovrelLayout::globalSize);
    device.addArea(memory_area::presets, DovrelLayout::userSize);
    device.addArea(memory_area::calibration, calibrationSize);
    // One scratch model per device: it is large, and a record decodes quickly into it.
    device.setHardwareEdit([scratch = std::make_shared<DovrelUsrData>()](EmulatedDevice& d, const Bytes& bytes) {
        applySequencerEdits(d, *scratch, bytes);
    });
}

} // namespace quirrel::test
