/*
 * Splits raw MIDI packets into coloured text lines and keeps the newest in a list model.
 * classifyMidi scans a packet once. A SysEx message runs from F0 to F7; other messages are matched
 * by their upper four bits against a table that gives each one's name, colour and length; bytes
 * that match nothing are passed over. The program's own protocol replies, and SysEx that the rules
 * hide, give no line. MidiMonitorModel runs each packet through classifyMidi with its rules and
 * appends the lines, removing the oldest rows past maxLines through paired begin/end calls so that
 * attached views stay in step.
 */
#include "desktop/widgets/midi_monitor.h"

#include "core/usb/sysex_codec.h"
#include "desktop/widgets/page_kit.h"

#include <algorithm>
#include <optional>

namespace quirrel {

namespace {

struct StatusKind {
    std::uint8_t key;
    const char* name;
    QRgb color;
    std::size_t length; // status byte included
};

// Keyed by the status byte with its channel bits cleared.
constexpr StatusKind statusTable[] = {
    {0x80, "Note OFF", 0xFFFF0000, 3},
    {0x90, "Note ON", 0xFF00FF00, 3},
    {0xA0, "Poly Aftertouch", 0xFF0F0FFF, 3},
    {0xB0, "Control/Mode Change", 0xFFFF00F0, 3},
    {0xC0, "Program Change", 0xFF00FFFF, 2},
    {0xD0, "Channel Aftertouch", 0xFFFF00FF, 2},
    {0xE0, "Pitch Bend", 0xFFFFFF00, 3},
};

// A linear search on the upper four bits. For example, 0x93 finds the 0x90 entry; any 0xF0–0xFF
// byte finds none, because the table has no such key.
const StatusKind* findKind(std::uint8_t status)
{
    for (const StatusKind& kind : statusTable)
        if (kind.key == (status & 0xF0))
            return &kind;
    return nullptr;
}

bool isStatus(std::uint8_t b)
{
    // Data bytes are 0x00–0x7F, so any byte with the high bit set starts a message.
    return b >= 0x80;
}

// The protocol's mark is its first two unframed bytes, read in place from the front: the poll's
// every reply passes here, and the rest of a long reply is never unpacked.
bool isOwnProtocol(Bytes::const_iterator sysex, Bytes::const_iterator end)
{
    // Zeroed first, so a reply too short to fill both bytes fails the comparison.
    std::uint8_t head[2] = {};
    return SysexCodec::fromMidiInto(sysex, end, head, 2) == 2 && head[0] == 0x00 && head[1] == 0x59;
}

} // namespace

std::vector<MidiEntry> classifyMidi(const Bytes& packet, const MidiMonitorRules& rules)
{
    std::vector<MidiEntry> lines;
    const std::size_t n = packet.size();
    std::size_t i = 0;
    // Where scanning goes on after a message cut short by the status byte at cut.
    auto afterCut = [&](std::size_t cut) { return rules.restartAtCut ? cut : cut + 1; };

    while (i < n) {
        const std::uint8_t b = packet[i];
        if (b == SysexCodec::sysexStart) {
            // F7 is itself a status byte, so the scan stops at the first status byte of any kind,
            // and the next check tells an end byte from a cut. For example, F0 7E 01 F7 90 3C 40
            // gives a SysEx line and then a Note ON line.
            std::size_t j = i + 1;
            while (j < n && packet[j] != SysexCodec::sysexEnd && !isStatus(packet[j]))
                ++j;
            // With no end byte before the packet runs out, the rest of the packet gives no line.
            if (j >= n)
                break; // no F7 in this packet
            if (packet[j] != SysexCodec::sysexEnd) {
                // For example, with F0 01 90 3C 40, the cut falls at 90. restartAtCut resumes
                // there and gives a Note ON; otherwise scanning resumes at 3C, and both data bytes
                // are passed over.
                i = afterCut(j);
                continue;
            }
            const auto first = packet.begin() + static_cast<std::ptrdiff_t>(i);
            const auto past = packet.begin() + static_cast<std::ptrdiff_t>(j + 1);
            // i moves past the F7 before any of the continue branches, so hidden messages are
            // skipped whole.
            i = j + 1;
            if (isOwnProtocol(first, past))
                continue;
            const Bytes sysex(first, past);
            // An empty hideSysex is never called.
            if (rules.hideSysex && rules.hideSysex(sysex))
                continue;
            lines.push_back({QStringLiteral("SysEx - ") + hexBytes(sysex), sysexLineColor});
            continue;
        }

        const StatusKind* kind = findKind(b);
        if (!kind) {
            // This also passes over running-status data: in 90 3C 40 3E 40, the trailing 3E 40
            // give no line.
            ++i; // a data byte without status, or a system byte
            continue;
        }
        std::size_t j = i + 1;
        // Collects at most the message's length, stopping early at a status byte. For example, C5
        // 07 has length 2 and ends with j = i + 2.
        while (j < n && j - i < kind->length && !isStatus(packet[j]))
            ++j;
        if (j - i == kind->length) {
            const Bytes message(packet.begin() + static_cast<std::ptrdiff_t>(i),
                                packet.begin() + static_cast<std::ptrdiff_t>(j));
            lines.push_back({QString::fromLatin1(kind->name) + QStringLiteral(" - ") + hexBytes(message),
                             kind->color});
            i = j;
        } else if (j >= n) {
            // A message split across packets is dropped; nothing is kept for the next packet.
            break; // the packet ends inside the message
        } else {
            i = afterCut(j);
        }
    }
    return lines;
}

MidiMonitorModel::MidiMonitorModel(MidiMonitorRules rules, QObject* parent)
    : QAbstractListModel(parent), m_rules(std::move(rules))
{
}

void MidiMonitorModel::onMidi(const Bytes& packet)
{
    std::vector<MidiEntry> lines = classify(packet);
    if (lines.empty())
        return;
    // Only the newest maxLines of a large packet are kept, so incoming never exceeds maxLines.
    if (lines.size() > static_cast<std::size_t>(maxLines))
        lines.erase(lines.begin(), lines.end() - maxLines);

    const int incoming = static_cast<int>(lines.size());
    // For example, with 190 rows and 15 incoming, overflow is 5: rows 0–4 are removed, and the new
    // lines go into rows 185–199.
    const int overflow = static_cast<int>(m_entries.size()) + incoming - maxLines;
    if (overflow > 0) {
        beginRemoveRows({}, 0, overflow - 1);
        m_entries.remove(0, overflow);
        endRemoveRows();
    }
    const int first = static_cast<int>(m_entries.size());
    beginInsertRows({}, first, first + incoming - 1);
    for (MidiEntry& line : lines)
        m_entries.append(std::move(line));
    endInsertRows();
    // Emitted after endInsertRows, so listeners already see the new rows.
    emit linesAdded();
}

void MidiMonitorModel::clear()
{
    // No reset is signalled when there is nothing to clear.
    if (m_entries.isEmpty())
        return;
    beginResetModel();
    m_entries.clear();
    endResetModel();
}

int MidiMonitorModel::rowCount(const QModelIndex& parent) const
{
    // A flat list, so a valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_entries.size());
}

QVariant MidiMonitorModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const MidiEntry& entry = m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
        return entry.text;
    case Qt::ForegroundRole:
        // The stored colour carries alpha, so it is read with fromRgba.
        return QColor::fromRgba(entry.color);
    default:
        return {};
    }
}

} // namespace quirrel
