/*
 * Tests classifyMidi, which splits a packet of raw MIDI bytes into display lines carrying a kind,
 * the hex bytes and a colour. It also tests MidiMonitorModel, which appends each packet's lines
 * and keeps only the newest 200. The cases cover incomplete and interrupted messages, real-time
 * bytes and the hiding of sysex. They also cover the rules a page can change: whether an
 * interrupted message restarts at its interrupting status, and which further sysex to hide.
 */
#include "desktop/widgets/midi_monitor.h"

#include "core/usb/sysex_codec.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace quirrel;

namespace {

// Keeps only each line's text, so cases compare against plain strings.
std::vector<QString> texts(const std::vector<MidiEntry>& lines)
{
    std::vector<QString> out;
    for (const MidiEntry& line : lines)
        out.push_back(line.text);
    return out;
}

struct ClassifyCase {
    const char* what;
    Bytes packet;
    std::vector<QString> lines;
};

TEST(MidiMonitorClassify, CutsPacketsIntoLines)
{
    // Incomplete messages give no line, and a status byte arriving mid-message drops the
    // unfinished one. Data bytes after a complete message are not read as running status. F8 and
    // FE real-time bytes show nothing, yet inside a note they discard it.
    const ClassifyCase cases[] = {
        {"note on", {0x90, 0x3C, 0x64}, {"Note ON - 90 3C 64"}},
        {"two program changes", {0xC0, 0x05, 0xC1, 0x06}, {"Program Change - C0 05", "Program Change - C1 06"}},
        {"cut at the end", {0x90, 0x3C}, {}},
        {"data without status", {0x3C, 0x64}, {}},
        {"a status cuts a note and starts the next", {0x90, 0x3C, 0x80, 0x3C, 0x00}, {"Note OFF - 80 3C 00"}},
        {"no running status", {0x90, 0x3C, 0x64, 0x3E, 0x50}, {"Note ON - 90 3C 64"}},
        {"program change then a cut pressure", {0xC0, 0x05, 0xD0}, {"Program Change - C0 05"}},
        {"every kind",
         {0xA1, 0x01, 0x02, 0xB2, 0x07, 0x64, 0xD3, 0x10, 0xEF, 0x00, 0x40},
         {"Poly Aftertouch - A1 01 02", "Control/Mode Change - B2 07 64", "Channel Aftertouch - D3 10",
          "Pitch Bend - EF 00 40"}},
        {"sysex", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, {"SysEx - F0 7E 7F 06 01 F7"}},
        {"sysex cut by a note", {0xF0, 0x7E, 0x7F, 0x90, 0x3C, 0x64}, {"Note ON - 90 3C 64"}},
        {"sysex cut by another sysex", {0xF0, 0x01, 0xF0, 0x02, 0xF7}, {"SysEx - F0 02 F7"}},
        {"sysex without its end", {0xF0, 0x7E, 0x7F, 0x06, 0x01}, {}},
        {"the rest of a split sysex", {0x02, 0xF7}, {}},
        {"clock and active sensing", {0xF8, 0xFE}, {}},
        {"clock inside a note", {0x90, 0x3C, 0xF8, 0x64}, {}},
        {"clock between messages", {0xF8, 0x90, 0x3C, 0x64, 0xFE}, {"Note ON - 90 3C 64"}},
        {"empty packet", {}, {}},
    };
    for (const ClassifyCase& c : cases)
        EXPECT_EQ(texts(classifyMidi(c.packet)), c.lines) << c.what;
}

TEST(MidiMonitorClassify, ColoursFollowTheKind)
{
    // The colour follows the upper four bits of the status byte; every case uses channel 0.
    const std::pair<Bytes, QRgb> cases[] = {
        {{0x80, 0, 0}, 0xFFFF0000}, {{0x90, 0, 0}, 0xFF00FF00}, {{0xA0, 0, 0}, 0xFF0F0FFF},
        {{0xB0, 0, 0}, 0xFFFF00F0}, {{0xC0, 0}, 0xFF00FFFF},     {{0xD0, 0}, 0xFFFF00FF},
        {{0xE0, 0, 0}, 0xFFFFFF00}, {{0xF0, 0x01, 0xF7}, 0xFF70FF70},
    };
    for (const auto& [packet, color] : cases) {
        const auto lines = classifyMidi(packet);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].color, color) << lines[0].text.toStdString();
    }
}

TEST(MidiMonitorClassify, HidesTheProgramsOwnProtocol)
{
    // A reply encoded with SysexCodec is hidden completely, while a note after it in the same
    // packet still shows.
    const Bytes identifyReply = SysexCodec::toMidi(SysexCodec::packet(0x11, {'B', 'R', 'E', 'N', 'K', '_', '7'}));
    EXPECT_TRUE(classifyMidi(identifyReply).empty());
    Bytes withNote = identifyReply;
    withNote.insert(withNote.end(), {0x90, 0x3C, 0x64});
    EXPECT_EQ(texts(classifyMidi(withNote)), std::vector<QString>{"Note ON - 90 3C 64"});
    // Other messages stay, also ones too short to carry the protocol's mark.
    EXPECT_EQ(classifyMidi({0xF0, 0x00, 0x30, 0x01, 0xF7}).size(), 1u);
    EXPECT_EQ(classifyMidi({0xF0, 0x00, 0xF7}).size(), 1u);
}

TEST(MidiMonitorClassify, PagesCanPassOverCutsAndHideMoreSysex)
{
    MidiMonitorRules rules;
    // With restartAtCut false, the interrupting status is dropped along with the cut message
    // instead of starting a new one. hideSysex adds a test that is applied to each complete sysex.
    rules.restartAtCut = false;
    rules.hideSysex = [](const Bytes& m) { return m.size() >= 3 && m[1] == 0x35 && m[2] == 0x73; };
    const ClassifyCase cases[] = {
        {"the cutting status goes with the cut note", {0x90, 0x3C, 0xB0, 0x07, 0x64}, {}},
        {"two notes", {0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00}, {"Note ON - 90 3C 64", "Note OFF - 80 3C 00"}},
        {"hidden sysex", {0xF0, 0x35, 0x73, 0x64, 0x02, 0x05, 0x01, 0x00, 0xF7}, {}},
        {"other sysex", {0xF0, 0x35, 0x74, 0xF7}, {"SysEx - F0 35 74 F7"}},
        {"a cut sysex passes over its cutter", {0xF0, 0x01, 0x90, 0x3C, 0x64}, {}},
    };
    for (const ClassifyCase& c : cases)
        EXPECT_EQ(texts(classifyMidi(c.packet, rules)), c.lines) << c.what;
}

TEST(MidiMonitorModel, KeepsTheNewest200Lines)
{
    MidiMonitorModel model;
    QSignalSpy added(&model, &MidiMonitorModel::linesAdded);
    // Data bytes without a status give no line, so no rows are added and linesAdded is not
    // emitted.
    model.onMidi({0x3C, 0x64});
    EXPECT_TRUE(model.isEmpty());
    EXPECT_EQ(added.count(), 0) << "a packet without lines changes nothing";

    // The 205 notes use i % 128 as the note number. The oldest five are dropped, so the first line
    // left is i = 5. The last is i = 204, and 204 % 128 = 76 = 0x4C.
    for (int i = 0; i < 205; ++i)
        model.onMidi({0x90, static_cast<std::uint8_t>(i % 128), 0x01});
    ASSERT_EQ(model.rowCount(), 200);
    EXPECT_EQ(model.entries().front().text, "Note ON - 90 05 01") << "line 5 is the oldest left";
    EXPECT_EQ(model.data(model.index(199)).toString(), "Note ON - 90 4C 01");
    EXPECT_EQ(model.data(model.index(0), Qt::ForegroundRole).value<QColor>(), QColor(0xFF00FF00));

    // One packet of more than 200 lines keeps its own newest 200.
    Bytes burst;
    // 210 program changes in one packet keep i = 10 to 209. The first is 0x0A, and the last is 209
    // % 128 = 81 = 0x51.
    for (int i = 0; i < 210; ++i)
        burst.insert(burst.end(), {0xC0, static_cast<std::uint8_t>(i % 128)});
    model.onMidi(burst);
    ASSERT_EQ(model.rowCount(), 200);
    EXPECT_EQ(model.entries().front().text, "Program Change - C0 0A");
    EXPECT_EQ(model.entries().back().text, "Program Change - C0 51");

    model.clear();
    EXPECT_TRUE(model.isEmpty());
}

} // namespace
