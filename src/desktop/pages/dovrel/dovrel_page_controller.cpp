#include "desktop/pages/dovrel/dovrel_page_controller.h"

#include "core/devices/dovrel/dovrel_seq_edits.h"

namespace quirrel {

EditorModel dovrelModel()
{
    EditorModel model;
    model.windowSize = {1500, 880};
    model.globalSize = DovrelLayout::globalSize;
    model.userSize = DovrelLayout::userSize;
    model.recordSize = DovrelLayout::presetSize;
    model.poll = PollKind::GlobalThenUserOnPresetChange;
    model.presetFile = PresetFile{
        DovrelLayout::presetSize,
        QStringLiteral("dovrel"),
        QStringLiteral(".dovrel"),
        QStringLiteral(".dovrel"),
        [](int k) { return QStringLiteral("dovrel-preset%1.dovrel").arg(k + 1); },
        [](int k) { return QStringLiteral("Preset %1").arg(k + 1); },
        QStringLiteral("Export failed: could not read config"),
        QStringLiteral(" B"),
    };
    return model;
}

DovrelPageController::DovrelPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row,
                                           QObject* parent)
    : BlockEditorController(dovrelModel(), ports, std::move(port), std::move(row), parent)
{
    // Connected before any monitor, so a packet's sequencer edits are applied before its lines show.
    connect(this, &EditorPageController::midiInput, this, &DovrelPageController::onMidi);
}

void DovrelPageController::selectSection(int index)
{
    if (index == m_section || index < 0 || index >= dovrel_section::count)
        return;
    if (m_section == dovrel_section::sequencer)
        setSeqSoft(0);
    else if (index == dovrel_section::sequencer)
        setSeqSoft(1);
    m_section = index;
    changed();
}

void DovrelPageController::setSeqSoft(int value)
{
    if (loading())
        return;
    glob.seqSoft.value = value;
    wGlob8(glob.seqSoft);
}

void DovrelPageController::choosePreset(int index)
{
    glob.preset.value = index;
    changed();
    wGlob8(glob.preset);
    readChosenPreset(index);
}

QCoro::Task<void> DovrelPageController::readChosenPreset(int index)
{
    const Guard self = guard();
    bool read = false;
    try {
        auto reading = loadRecord(index);
        redraw(); // a record not held yet shows as being read
        read = co_await reading;
    } catch (...) {
    }
    // A failed read leaves the record as it was; one never read shows its failure, and the next
    // poll reads it again.
    if (!gone(self) && (read || recordState(index) != RecordState::Loaded))
        redraw();
}

DovrelSelection& DovrelPageController::selection(DovrelGroup group)
{
    switch (group) {
    case DovrelGroup::knobs:
        return m_knobSel;
    case DovrelGroup::pads:
        return m_padSel;
    case DovrelGroup::faders:
        break;
    }
    return m_faderSel;
}

void DovrelPageController::selectControl(DovrelGroup group, int index, SelectModifiers modifiers)
{
    multiSelect(selection(group), index, modifiers);
    changed();
}

void DovrelPageController::chooseBank(DovrelGroup group, int bank)
{
    setBank(glob, group, bank);
    wGlob8(bankCell(glob, group));
    changed();
}

void DovrelPageController::sendUserWrites(const std::vector<DovrelByteWrite>& writes)
{
    for (const DovrelByteWrite& w : writes)
        write(memory_area::presets, w.addr, Bytes{w.byte});
}

void DovrelPageController::setPadColour(std::uint32_t argb)
{
    sendUserWrites(colourWrites(m_padSel, preset().pads, argb));
    changed();
}

void DovrelPageController::wPadSys(const Bytes& bytes)
{
    for (int index : m_padSel.members) {
        if (index < 0 || index >= DovrelLayout::padCount)
            continue;
        DovrelPad& pad = preset().pads[static_cast<std::size_t>(index)];
        writeSys(pad.sys.length, pad.sys.bytes, bytes);
    }
    changed();
}

void DovrelPageController::farewell()
{
    // The keyboard leaves its sequencer screen with the page.
    if (m_section == dovrel_section::sequencer)
        setSeqSoft(0);
}

void DovrelPageController::onMidi(const Bytes& packet)
{
    if (disposed())
        return;
    // Only the sequencer section shows the steps the edits change.
    if (dovrel_seq::handleSeqMidi(glob, usr, packet) && m_section == dovrel_section::sequencer)
        changed();
}

} // namespace quirrel
