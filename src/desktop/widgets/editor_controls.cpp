#include "desktop/widgets/editor_controls.h"

#include <algorithm>

namespace quirrel {

namespace {

QStringList makeCcNames()
{
    QStringList names(128, QStringLiteral("Undefined"));
    const std::pair<int, const char*> named[] = {
        {0, "Bank Select MSB"},        {1, "Modulation Wheel MSB"},  {2, "Breath Control MSB"},
        {4, "Foot Control MSB"},       {5, "Portamento Time MSB"},   {6, "Data Entry MSB"},
        {7, "Channel Volume MSB"},     {8, "Balance MSB"},           {10, "Pan MSB"},
        {11, "Expression MSB"},        {12, "Effect Control 1MSB"},  {13, "Effect Control 2 MSB"},
        {16, "General Purpose 1 MSB"}, {17, "General Purpose 2 MSB"}, {18, "General Purpose 3 MSB"},
        {19, "General Purpose 4 MSB"}, {32, "Bank Select LSB"},      {33, "Modulation Wheel LSB"},
        {34, "Breath Control LSB"},    {36, "Foot Control LSB"},     {37, "Portamento Time LSB"},
        {38, "Data Entry LSB"},        {39, "Channel Volume LSB"},   {40, "Balance LSB"},
        {42, "Pan LSB"},               {43, "Expression LSB"},       {44, "Effect Control 1 LSB"},
        {45, "Effect Control 2 LSB"},  {48, "General Purpose 1 LSB"}, {49, "General Purpose 2 LSB"},
        {50, "General Purpose 3 LSB"}, {51, "General Purpose 4 LSB"}, {64, "Sustain Pedal On/Off"},
        {65, "Portamento On/Off"},     {66, "Sostenuto On/Off"},     {67, "Soft Pedal On/Off"},
        {68, "Legato Footswitch"},     {69, "Hold 2"},               {70, "Sound Variation"},
        {71, "Timbre"},                {72, "Release Time"},         {73, "Attack Time"},
        {74, "Brightness"},            {75, "Decay Time"},           {76, "Vibrato Rate"},
        {77, "Vibrato Depth"},         {78, "Vibrato Delay"},        {80, "General Purpose 5"},
        {81, "General Purpose 6"},     {82, "General Purpose 7"},    {83, "General Purpose 8"},
        {84, "Portamento Control"},    {88, "High Res. Velocity"},   {91, "Effect 1 Depth"},
        {92, "Effect 2 Depth"},        {93, "Effect 3 Depth"},       {94, "Effect 4 Depth"},
        {95, "Effect 5 Depth"},        {96, "Data Increment"},       {97, "Data Decrement"},
        {98, "NRPN LSB"},              {99, "NRPN MSB"},             {100, "RPN LSB"},
        {101, "RPN MSB"},              {120, "All Sound Off"},       {121, "Reset All Controllers"},
        {122, "Local Control On/Off"}, {123, "All Notes Off"},       {124, "Omni Mode Off"},
        {125, "Omni Mode On"},         {126, "Mono Mode On"},        {127, "Poly Mode On"},
    };
    for (const auto& [number, name] : named)
        names[number] = QString::fromLatin1(name);
    return names;
}

QStringList makeNoteNames()
{
    static const char* const pitches[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    QStringList names;
    for (int n = 0; n < 128; ++n)
        names << QStringLiteral("%1 (%2)").arg(QLatin1String(pitches[n % 12])).arg(n / 12 - 1);
    return names;
}

} // namespace

const QStringList& ccNames()
{
    static const QStringList names = makeCcNames();
    return names;
}

const QStringList& noteNames()
{
    static const QStringList names = makeNoteNames();
    return names;
}

QString nameOfValue(const QStringList& names, std::int64_t value)
{
    if (value < 0 || value >= names.size())
        return {};
    return names[static_cast<qsizetype>(value)];
}

std::vector<OptionItem> rangeItems(int min, int max)
{
    std::vector<OptionItem> items;
    for (int v = min; v <= max; ++v)
        items.push_back({v, QString::number(v)});
    return items;
}

std::vector<OptionItem> channelItems()
{
    std::vector<OptionItem> items;
    for (int v = 0; v < 16; ++v)
        items.push_back({v, QStringLiteral("Channel %1").arg(v + 1)});
    return items;
}

std::vector<OptionItem> namedItems(const QStringList& names)
{
    std::vector<OptionItem> items;
    for (qsizetype i = 0; i < names.size(); ++i)
        items.push_back({static_cast<int>(i), names[i]});
    return items;
}

int clampShown(std::int64_t value, int min, int max)
{
    return static_cast<int>(std::clamp<std::int64_t>(value, min, std::max(min, max)));
}

int shiftShownItem(std::int64_t stored, int itemCount)
{
    if (stored == 255)
        return 0;
    return clampShown(stored + 1, 0, itemCount - 1);
}

std::int64_t shiftStoredValue(int item)
{
    return item == 0 ? 255 : item - 1;
}

} // namespace quirrel
