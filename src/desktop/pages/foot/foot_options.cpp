/*
 * Builds the fixed option lists that the foot controller pages offer in their drop-downs:
 * interface kinds, keyboard keys, and the messages a custom control can send. Each list is built
 * once, on its first call, into a function-local static, so the references handed out stay valid
 * for the rest of the program. The custom control lists start with the 128 MIDI control change
 * numbers at values 0..127. Page-specific extra messages follow at 128 and up, so an item's value
 * always equals its index. customControlOptions wraps the two custom lists in shared OptionLists
 * for combo boxes.
 */
#include "desktop/pages/foot/foot_options.h"

#include <QStringList>
#include <utility>

namespace quirrel {

namespace {

// The name of each controller number 0..127; runs of undefined numbers are filled in below.
QStringList controllerNames()
{
    // Every number starts as "Undefined" and only those in the table are overwritten, so gaps such
    // as 3 or 9 keep that name.
    QStringList names(128, QStringLiteral("Undefined"));
    const std::pair<int, const char*> named[] = {
        {0, "Bank Select MSB"}, {1, "Modulation Wheel MSB"}, {2, "Breath Control MSB"}, {4, "Foot Control MSB"},
        {5, "Portamento Time MSB"}, {6, "Data Entry MSB"}, {7, "Channel Volume MSB"}, {8, "Balance MSB"},
        {10, "Pan MSB"}, {11, "Expression MSB"}, {12, "Effect Control 1MSB"}, {13, "Effect Control 2 MSB"},
        {16, "General Purpose 1 MSB"}, {17, "General Purpose 2 MSB"}, {18, "General Purpose 3 MSB"},
        {19, "General Purpose 4 MSB"}, {32, "Bank Select LSB"}, {33, "Modulation Wheel LSB"},
        {34, "Breath Control LSB"}, {36, "Foot Control LSB"}, {37, "Portamento Time LSB"}, {38, "Data Entry LSB"},
        {39, "Channel Volume LSB"}, {40, "Balance LSB"}, {42, "Pan LSB"}, {43, "Expression LSB"},
        {44, "Effect Control 1 LSB"}, {45, "Effect Control 2 LSB"}, {48, "General Purpose 1 LSB"},
        {49, "General Purpose 2 LSB"}, {50, "General Purpose 3 LSB"}, {51, "General Purpose 4 LSB"},
        {64, "Sustain Pedal On/Off"}, {65, "Portamento On/Off"}, {66, "Sostenuto On/Off"}, {67, "Soft Pedal On/Off"},
        {68, "Legato Footswitch"}, {69, "Hold 2"}, {70, "Sound Variation"}, {71, "Timbre"}, {72, "Release Time"},
        {73, "Attack Time"}, {74, "Brightness"}, {75, "Decay Time"}, {76, "Vibrato Rate"}, {77, "Vibrato Depth"},
        {78, "Vibrato Delay"}, {80, "General Purpose 5"}, {81, "General Purpose 6"}, {82, "General Purpose 7"},
        {83, "General Purpose 8"}, {84, "Portamento Control"}, {88, "High Res. Velocity"}, {91, "Effect 1 Depth"},
        {92, "Effect 2 Depth"}, {93, "Effect 3 Depth"}, {94, "Effect 4 Depth"}, {95, "Effect 5 Depth"},
        {96, "Data Increment"}, {97, "Data Decrement"}, {98, "NRPN LSB"}, {99, "NRPN MSB"}, {100, "RPN LSB"},
        {101, "RPN MSB"}, {120, "All Sound Off"}, {121, "Reset All Controllers"}, {122, "Local Control On/Off"},
        {123, "All Notes Off"}, {124, "Omni Mode Off"}, {125, "Omni Mode On"}, {126, "Mono Mode On"},
        {127, "Poly Mode On"},
    };
    // Every number in the table lies in 0..127, so each index is inside the 128-entry list.
    for (const auto& [number, name] : named)
        names[number] = QString::fromUtf8(name);
    return names;
}

QString entryLabel(const QString& shortLabel, const QString& name)
{
    // For example, "MIDI CC7" and "Channel Volume MSB" give "MIDI CC7   ·   Channel Volume MSB".
    return shortLabel + QStringLiteral("   \u00B7   ") + name;
}

std::vector<OptionItem> customControlItems(const std::vector<std::pair<const char*, const char*>>& extra)
{
    // Static, so the name table is built once and shared by both custom lists.
    static const QStringList names = controllerNames();
    std::vector<OptionItem> items;
    for (int i = 0; i < 128; ++i)
        items.push_back({i, entryLabel(QStringLiteral("MIDI CC%1").arg(i), names[i])});
    for (const auto& [shortLabel, name] : extra)
        items.push_back({static_cast<int>(items.size()), entryLabel(QString::fromUtf8(shortLabel), QString::fromUtf8(name))});
    return items;
}

} // namespace

const std::vector<OptionItem>& interfaceItems()
{
    // Values 0 and 1.
    static const std::vector<OptionItem> items{{0, QStringLiteral("Expression Pedal")}, {1, QStringLiteral("TRS-MIDI")}};
    return items;
}

const std::vector<OptionItem>& keyboardKeyItems()
{
    // The lambda runs once, on the first call, and its result is kept.
    static const std::vector<OptionItem> items = [] {
        std::vector<OptionItem> keys;
        // The letters take values 0..25.
        for (int i = 0; i < 26; ++i)
            keys.push_back({i, QString(QChar(u'A' + i))});
        // These eight follow the letters at values 26..33.
        for (const char* name : {"\u2191", "\u2193", "\u2190", "\u2192", "PAGE UP", "PAGE DOWN", "SPACE", "ENTER"})
            keys.push_back({static_cast<int>(keys.size()), QString::fromUtf8(name)});
        return keys;
    }();
    return items;
}

const std::vector<OptionItem>& customControlKeyItems()
{
    // 128 controller items plus six extras, valued 128 (Channel Pressure) through 133 (Reset All
    // Receivers).
    static const std::vector<OptionItem> items = customControlItems({
        {"Channel Pressure", "Mono Afertouch"},
        {"Start", "Start current sequence"},
        {"Stop", "Stop current sequence"},
        {"Continue", "Continue where stopped"},
        {"Active Sensing", "Pin Receiver"},
        {"Reset All Receivers", "Restore power-up state"},
    });
    return items;
}

const std::vector<OptionItem>& customControlPedalItems()
{
    // 130 items: Program Change is 128 and Channel Pressure is 129.
    static const std::vector<OptionItem> items = customControlItems({
        {"Program Change", "Select Preset"},
        {"Channel Pressure", "Mono Aftertouch"},
    });
    return items;
}

const Options& customControlOptions(bool pedal)
{
    // Both lists are wrapped on the first call, whichever is asked for. Each later call returns
    // the same shared OptionList.
    static const Options keys = std::make_shared<const OptionList>(customControlKeyItems());
    static const Options pedals = std::make_shared<const OptionList>(customControlPedalItems());
    return pedal ? pedals : keys;
}

} // namespace quirrel
