#pragma once

// The device side of the Dovrel page: the global block, the eight preset records read one at a
// time, the section shown (the sequencer screen flag follows it), preset switching and the
// keyboard's own sequencer edits.

#include "core/devices/dovrel/dovrel_data.h"
#include "core/devices/dovrel/dovrel_selection.h"
#include "desktop/pages/block_editor_controller.h"
#include "desktop/pages/dovrel/dovrel_pattern_exchange.h"

#include <array>
#include <vector>

namespace quirrel {

EditorModel dovrelModel();

// The sections of the rail, in order.
namespace dovrel_section {
inline constexpr int global = 0, knobs = 1, pads = 2, faders = 3, wheels = 4, pedal = 5, buttons = 6, arp = 7,
                     repeat = 8, shift = 9, sequencer = 10, patch = 11, count = 12;
}

class DovrelPageController : public BlockEditorController {
    Q_OBJECT
public:
    DovrelPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row, QObject* parent = nullptr);
    // Closes while whole, so a page deleted without a dispose still says its farewell.
    ~DovrelPageController() override { dispose(); }

    DovrelGlobData glob;
    DovrelUsrData usr;
    // The button the Buttons section shows: 0 left, 1 right.
    int button = 0;

    // The current preset, as every reader sees it: the preset byte clamped to 0..7.
    int presetIndex() const { return currentPresetIndex(glob); }
    DovrelUsr& preset() { return usr.presets[static_cast<std::size_t>(presetIndex())]; }
    int currentIndex() const override { return presetIndex(); }

    int section() const { return m_section; }
    // Opens a section; entering and leaving the sequencer sets and clears its screen flag.
    void selectSection(int index);
    // The sequencer screen flag (global byte 98); nothing while the page loads.
    void setSeqSoft(int value);
    // The preset chosen on the page: stores and writes its number, then reads its record.
    void choosePreset(int index);

    // The knob, pad and fader selections live as long as the page; a bank change resets a group
    // when its section is drawn (keepInShownBank).
    DovrelSelection& selection(DovrelGroup group);
    // A chip of the shown bank tapped with the modifiers held; only redraws.
    void selectControl(DovrelGroup group, int index, SelectModifiers modifiers);
    // A bank chip tapped: stores and writes the group's bank byte.
    void chooseBank(DovrelGroup group, int bank);
    // One byte write to the preset area for each, in order.
    void sendUserWrites(const std::vector<DovrelByteWrite>& writes);
    // A value chosen in a batch row: stored in the field of every selected control and written
    // in the selection's order.
    template <class Records, class Field>
    void batch(DovrelGroup group, Records& records, Field field, std::int64_t value)
    {
        sendUserWrites(batchWrites(selection(group), records, field, value));
    }
    // A colour picked for the selected pads: red to each, then green to each, then blue.
    void setPadColour(std::uint32_t argb);
    // A SysEx message submitted for the selected pads: stored and written pad by pad.
    void wPadSys(const Bytes& bytes);

    // The step sequencer: the pattern the device has selected and its record (the preset record
    // of the same index), read when first shown.
    int keyRange = 0; // note range of the key grid, 0..4
    int stepPage = 0; // 16-step page of the drum and key grids, 0..3
    int patternIndex() const { return currentPatternIndex(glob); }
    DovrelUsr& pattern() { return usr.presets[static_cast<std::size_t>(patternIndex())]; }
    // Starts the read of the shown pattern's record unless it is held, being read or failed.
    void ensurePattern();
    // Reads the shown pattern's record again after a failed read.
    void retryPattern();
    // The Pattern control: stores and writes the pattern byte, then reads its record if needed
    // (also after a failed read).
    void choosePattern(int index);
    void setDrumTrack(int track);
    // A tap on a drum or key cell of the shown pattern: stores what the tap means and writes it.
    void tapDrum(int track, int step);
    void tapKey(int row, int step);
    // Empties the live buffer of the shown pattern, writes it as one block and commits.
    void clearLiveBuffer();
    // The shown pattern's part of its mode as a MIDI file, and back: an import rebuilds the part
    // from the file's first track with notes, writes it in one block and commits.
    void exportMid();
    void importMid();

    // Sound patches: raw MIDI files sent to the port as stored. The built-in ones are looked for
    // in patchFolder (assets/rom1b beside the application unless set).
    static const QStringList& patchNames();
    int patchIndex = 0; // 0: nothing chosen; k: patchNames()[k - 1]
    QString patchFolder;
    // The ROM dropdown's choice: stores it and sends that patch (none for 0).
    void choosePatch(int index);
    // Loads a built-in patch and sends it; a missing or unreadable file sends nothing.
    void sendPatch(const QString& name);
    // Lets the user pick a .syx file and sends it.
    void importSyx();
    // Both say "Sent …" once the bytes have left; a message longer than the port carries is
    // refused before anything is sent.

protected:
    void decodeGlobal(const Bytes& bytes) override { glob.setData(bytes); }
    void decodeUser(const Bytes&) override {}
    void decodeRecord(int index, const Bytes& bytes) override;
    void recordReadFailed(int index) override;
    std::int64_t presetValue() const override { return glob.preset.value; }
    void farewell() override;

private:
    QCoro::Task<void> readChosenPreset(int index);
    // Sends the bytes as they are, holding the page until they are out, then shows sentNotice.
    QCoro::Task<void> sendWhole(Bytes bytes, QString sentNotice);
    QCoro::Task<void> readPattern(int index);
    QCoro::Task<void> clearLiveOnce();
    QCoro::Task<void> importMidBytes(int index, dovrel_pattern::PatternMode mode, Bytes bytes);
    void onMidi(const Bytes& packet);

    int m_section = dovrel_section::global;
    // The keyboard's sequencer edits that came while a pattern's record was being read, in
    // order: the bytes read may predate them, so they are applied once the record is decoded.
    std::array<std::vector<Bytes>, DovrelLayout::presetCount> m_editsDuringRead;
    DovrelSelection m_knobSel, m_padSel, m_faderSel;
};

} // namespace quirrel
