#pragma once

#include "core/bytes.h"

#include <QAbstractListModel>
#include <QColor>
#include <QList>
#include <QString>
#include <functional>
#include <vector>

namespace quirrel {

// One monitor line.
struct MidiEntry {
    QString text;
    QRgb color = 0;

    bool operator==(const MidiEntry&) const = default;
};

// How packets are cut into lines. The defaults are the keyboard, pad and mixer pages' rules.
struct MidiMonitorRules {
    // A status byte that cuts a message short starts the next message (true), or is passed over
    // together with the cut message (false).
    bool restartAtCut = true;
    // Further complete SysEx messages (as received, F0 .. F7) that make no line, beside the
    // program's own protocol replies, which are always hidden.
    std::function<bool(const Bytes& sysex)> hideSysex;
};

constexpr QRgb sysexLineColor = 0xFF70FF70;

// The lines one packet gives, in the order of their bytes. Each packet stands alone: there is no
// running status and nothing is carried over, so a message split over two packets gives no line.
std::vector<MidiEntry> classifyMidi(const Bytes& packet, const MidiMonitorRules& rules = {});

// The monitor list of one page: the newest lines, oldest first. Widget-free; MidiMonitorView
// shows it. Subscribe onMidi to MidiTransport::rawMidiReceived once the page's load has read
// the device, and drop the connection when the page closes.
class MidiMonitorModel : public QAbstractListModel {
    Q_OBJECT
public:
    static constexpr int maxLines = 200;

    explicit MidiMonitorModel(MidiMonitorRules rules = {}, QObject* parent = nullptr);

    std::vector<MidiEntry> classify(const Bytes& packet) const { return classifyMidi(packet, m_rules); }

    // Appends the packet's lines (keeping the newest maxLines) and emits linesAdded; a packet
    // that gives no line changes nothing.
    void onMidi(const quirrel::Bytes& packet);
    void clear();

    const QList<MidiEntry>& entries() const { return m_entries; }
    bool isEmpty() const { return m_entries.isEmpty(); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

signals:
    void linesAdded();

private:
    MidiMonitorRules m_rules;
    QList<MidiEntry> m_entries;
};

} // namespace quirrel
