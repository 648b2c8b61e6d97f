#include "desktop/filter_device_map.h"

#include <QHash>
#include <utility>

namespace quirrel {

namespace {

struct Row {
    const char* key;
    const char* displayName;
    const char* picture;
};

constexpr Row rows[] = {
    {"BRENKMINI", "BRENKMini", "Palo2.png"},
    {"PELLAR", "Pellar", "Palo2.png"},
    {"ZOBRIN", "ZOBRIN", "Palo2.png"},
    {"HAVVET-KEYS-MINI", "HAVVET-KEYS-MINI", "Palo2.png"},
    {"BRENKII", "BRENKII", "Palo3.png"},
    {"MORVIKPRO", "MorvikPro", "Palo3.png"},
    {"HAVVET-KEYS", "HAVVET-KEYS", "Palo3.png"},
    {"BRENK", "BRENK", "Palo1.png"},
    {"BRENKV2", "BRENKV2", "Palo1.png"},
    {"FENNIKEY", "FENNIKEY", "Palo1.png"},
    {"BRISKEL", "Briskel", "Palo1.png"},
    {"MORVIK", "MORVIK", "Palo1.png"},
    {"VELTRO", "VELTRO", "Palo1.png"},
    {"ZARN-MIXER", "ZARN-Mixer", "Rindo11.png"},
    {"FENNICON", "FENNICON", "Rindo11.png"},
    {"MORVAX", "MORVAX", "Rindo11.png"},
    {"HAVVET-FADERS", "HAVVET-FADERS", "Rindo11.png"},
    {"NIMBOCTRL", "NIMBOCTRL", "Rindo11.png"},
    {"ZARN-PAD", "ZARN-PAD", "Rindo12.png"},
    {"MORVAP", "MORVAP", "Rindo12.png"},
    {"FENNIPAD", "FENNIPAD", "Rindo12.png"},
    {"HAVVET-PADS", "HAVVET-PADS", "Rindo12.png"},
    {"NIMBOPAD PRO", "NIMBOPAD PRO", "Rindo12.png"},
    {"ZARN-PAD POCKET", "ZARN-PAD Pocket", "ZARN-PAD-Pocket.png"},
    {"NIMBOPAD MINI", "NIMBOPAD MINI", "NIMBOPAD_MINI.png"},
    {"HAVVET-PADS-MINI", "HAVVET-PADS-MINI", "HAVVET-PADS-MINI.png"},
    {"DOVREL PRO", "DOVREL Pro", "DOVREL.png"},
    {"DOVREL ELITE", "DOVREL Elite", "DOVREL ELITE.png"},
    {"KESSEN", "KESSEN", "Fennow.png"},
    {"NIMBOKEY PLAY", "NIMBOKEY PLAY", "GAVRIL.png"},
    {"TREVAN", "Trevan", "trevan/TREVAN.png"},
    {"TREVANPLUS", "TrevanPlus", "trevan_plus/TREVANPLUS.png"},
    {"TOBRIL", "TOBRIL", "trevan_plus/TREVANPLUS.png"},
    {"WISTEL", "WISTEL", "trevan_plus/TREVANPLUS.png"},
    {"ORLUN", "Orlun", "Rindo14.png"},
    {"VESPRIN", "VESPRIN", "Rindo14.png"},
};

const QHash<QString, DesktopFilterDevice>& table()
{
    static const QHash<QString, DesktopFilterDevice> byKey = [] {
        QHash<QString, DesktopFilterDevice> map;
        for (const Row& row : rows)
            map.insert(QString::fromLatin1(row.key),
                       {QString::fromLatin1(row.displayName), QString::fromLatin1(row.picture)});
        return map;
    }();
    return byKey;
}

} // namespace

std::optional<DesktopFilterDevice> matchDesktopDevice(const QString& name)
{
    const auto& map = table();
    const auto it = map.constFind(name.toUpper());
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
}

QStringList desktopDeviceKeys()
{
    QStringList keys;
    for (const Row& row : rows)
        keys.append(QString::fromLatin1(row.key));
    return keys;
}

const QStringList& handledNames(EditorPlace place)
{
    static const QHash<EditorPlace, QStringList> names{
        {EditorPlace::ZarnPad, {"ZARN-PAD", "MORVAP", "FENNIPAD", "HAVVET-PADS", "NIMBOPAD PRO"}},
        {EditorPlace::ZarnPadMin, {"ZARN-PAD POCKET", "HAVVET-PADS-MINI"}},
        {EditorPlace::NimboPadMin, {"NIMBOPAD MINI"}},
        {EditorPlace::ZarnMixer, {"ZARN-MIXER", "FENNICON", "MORVAX", "HAVVET-FADERS", "NIMBOCTRL"}},
        {EditorPlace::Dovrel, {"DOVREL PRO", "DOVREL ELITE", "KESSEN", "NIMBOKEY PLAY"}},
        {EditorPlace::Brenk, {"BRENK", "BRENKV2", "FENNIKEY", "BRISKEL", "MORVIK"}},
        {EditorPlace::BrenkII, {"BRENKII", "MORVIKPRO", "HAVVET-KEYS"}},
        {EditorPlace::BrenkMini, {"BRENKMINI", "PELLAR", "ZOBRIN", "HAVVET-KEYS-MINI"}},
        {EditorPlace::Trevan, {"TREVAN"}},
        {EditorPlace::TrevanPlus, {"TREVANPLUS", "TOBRIL", "WISTEL"}},
        {EditorPlace::Orlun, {"ORLUN", "VESPRIN"}},
    };
    return *names.constFind(place);
}

bool handles(EditorPlace place, const DesktopFilterDevice& row)
{
    return handledNames(place).contains(row.displayName.toUpper());
}

} // namespace quirrel
