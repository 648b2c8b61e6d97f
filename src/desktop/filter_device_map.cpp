/*
 * Holds the table of recognised controllers and answers lookups on it. Each row pairs an
 * upper-case key with a display name, a picture and the editor place that handles it.
 * matchDesktopDevice finds the name and picture by key, and desktopDeviceKeys lists the keys.
 * handledNames and handles group the keys by place so the editor registry can test a row. Both
 * lookup maps are built lazily from the same array, so a row added there appears in every lookup.
 */
#include "desktop/filter_device_map.h"

#include <QHash>
#include <utility>

namespace quirrel {

namespace {

// No editor page handles the row yet.
constexpr EditorPlace noPlace{};

// noPlace is EditorPlace{}, that is 0, while the enumerators start at 1, so it never equals a real
// page's place.
struct Row {
    const char* key;
    const char* displayName;
    const char* picture;
    EditorPlace place; // the editor page that handles the row
};

// Each key equals its display name upper-cased (for example, "ZARN-PAD Pocket" gives "ZARN-PAD
// POCKET"). handles relies on this, because it tests the display name against lists of keys.
constexpr Row rows[] = {
    {"BRENKMINI", "BRENKMini", "Palo2.png", EditorPlace::BrenkMini},
    {"PELLAR", "Pellar", "Palo2.png", EditorPlace::BrenkMini},
    {"ZOBRIN", "ZOBRIN", "Palo2.png", EditorPlace::BrenkMini},
    {"HAVVET-KEYS-MINI", "HAVVET-KEYS-MINI", "Palo2.png", EditorPlace::BrenkMini},
    {"BRENKII", "BRENKII", "Palo3.png", EditorPlace::BrenkII},
    {"MORVIKPRO", "MorvikPro", "Palo3.png", EditorPlace::BrenkII},
    {"HAVVET-KEYS", "HAVVET-KEYS", "Palo3.png", EditorPlace::BrenkII},
    {"BRENK", "BRENK", "Palo1.png", EditorPlace::Brenk},
    {"BRENKV2", "BRENKV2", "Palo1.png", EditorPlace::Brenk},
    {"FENNIKEY", "FENNIKEY", "Palo1.png", EditorPlace::Brenk},
    {"BRISKEL", "Briskel", "Palo1.png", EditorPlace::Brenk},
    {"MORVIK", "MORVIK", "Palo1.png", EditorPlace::Brenk},
    {"VELTRO", "VELTRO", "Palo1.png", noPlace},
    {"ZARN-MIXER", "ZARN-Mixer", "Rindo11.png", EditorPlace::ZarnMixer},
    {"FENNICON", "FENNICON", "Rindo11.png", EditorPlace::ZarnMixer},
    {"MORVAX", "MORVAX", "Rindo11.png", EditorPlace::ZarnMixer},
    {"HAVVET-FADERS", "HAVVET-FADERS", "Rindo11.png", EditorPlace::ZarnMixer},
    {"NIMBOCTRL", "NIMBOCTRL", "Rindo11.png", EditorPlace::ZarnMixer},
    {"ZARN-PAD", "ZARN-PAD", "Rindo12.png", EditorPlace::ZarnPad},
    {"MORVAP", "MORVAP", "Rindo12.png", EditorPlace::ZarnPad},
    {"FENNIPAD", "FENNIPAD", "Rindo12.png", EditorPlace::ZarnPad},
    {"HAVVET-PADS", "HAVVET-PADS", "Rindo12.png", EditorPlace::ZarnPad},
    {"NIMBOPAD PRO", "NIMBOPAD PRO", "Rindo12.png", EditorPlace::ZarnPad},
    {"ZARN-PAD POCKET", "ZARN-PAD Pocket", "ZARN-PAD-Pocket.png", EditorPlace::ZarnPadMin},
    {"NIMBOPAD MINI", "NIMBOPAD MINI", "NIMBOPAD_MINI.png", EditorPlace::NimboPadMin},
    {"HAVVET-PADS-MINI", "HAVVET-PADS-MINI", "HAVVET-PADS-MINI.png", EditorPlace::ZarnPadMin},
    {"DOVREL PRO", "DOVREL Pro", "DOVREL.png", EditorPlace::Dovrel},
    {"DOVREL ELITE", "DOVREL Elite", "DOVREL ELITE.png", EditorPlace::Dovrel},
    {"KESSEN", "KESSEN", "Fennow.png", EditorPlace::Dovrel},
    {"NIMBOKEY PLAY", "NIMBOKEY PLAY", "GAVRIL.png", EditorPlace::Dovrel},
    {"TREVAN", "Trevan", "trevan/TREVAN.png", EditorPlace::Trevan},
    {"TREVANPLUS", "TrevanPlus", "trevan_plus/TREVANPLUS.png", EditorPlace::TrevanPlus},
    {"TOBRIL", "TOBRIL", "trevan_plus/TREVANPLUS.png", EditorPlace::TrevanPlus},
    {"WISTEL", "WISTEL", "trevan_plus/TREVANPLUS.png", EditorPlace::TrevanPlus},
    {"ORLUN", "Orlun", "Rindo14.png", EditorPlace::Orlun},
    {"VESPRIN", "VESPRIN", "Rindo14.png", EditorPlace::Orlun},
};

// Built once, on the first call. The place column is not stored here, since a match only needs the
// name and picture.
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
    // Only case is folded: "brenkmini" finds the BRENKMini row, but " brenkmini " finds none, so
    // the caller must trim first.
    const auto it = map.constFind(name.toUpper());
    if (it == map.constEnd())
        return std::nullopt;
    return *it;
}

QStringList desktopDeviceKeys()
{
    QStringList keys;
    // Iterates the array rather than the hash, because hash order is not defined and the keys must
    // come in table order.
    for (const Row& row : rows)
        keys.append(QString::fromLatin1(row.key));
    return keys;
}

const QStringList& handledNames(EditorPlace place)
{
    static const QHash<EditorPlace, QStringList> names = [] {
        QHash<EditorPlace, QStringList> byPlace;
        for (const Row& row : rows)
            if (row.place != noPlace)
                byPlace[row.place].append(QString::fromLatin1(row.key));
        return byPlace;
    }();
    // A static empty list, so the returned reference stays valid for a place that has no rows.
    static const QStringList none;
    const auto it = names.constFind(place);
    return it == names.constEnd() ? none : *it;
}

bool handles(EditorPlace place, const DesktopFilterDevice& row)
{
    // For example, "TrevanPlus" becomes "TREVANPLUS", which is in TrevanPlus's list alongside
    // TOBRIL and WISTEL.
    return handledNames(place).contains(row.displayName.toUpper());
}

} // namespace quirrel
