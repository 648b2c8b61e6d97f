/*
 * Builds the EditorModel records that configure the shared block-editor life cycle for three pad
 * controllers and the mixer. The pad models all go through padModel, which fixes the window size,
 * calibration profile, block sizes, poll kind and a per-unit preset file; the callers then attach
 * a factory image made by padFactory, except the NIMBOPAD MINI. The mixer builds its own model,
 * with a poll on the global block only and file names chosen per mode.
 */
#include "desktop/pages/pads/pad_controllers.h"

#include "core/devices/factory_defaults.h"

namespace quirrel {

namespace {

// The confirmation text of a reset; for example, "both modes" gives "Overwrites both modes with
// the factory defaults. Click Save afterwards to make it persistent."
QString resetText(const QString& what)
{
    return QStringLiteral("Overwrites %1 with the factory defaults. Click Save afterwards to make it persistent.")
        .arg(what);
}

// A file holds one unit of the user block, raw; its suffix is appended unless present in any case.
PresetFile unitFile(int size, const QString& extension, std::function<QString(int)> defaultName,
                    std::function<QString(int)> unitName, const QString& readFailed)
{
    // The extension is passed once as given and twice with a leading dot; the unit's raw size is
    // the byte count the file must have.
    return PresetFile{size,           extension, QStringLiteral(".") + extension, QStringLiteral(".") + extension,
                      std::move(defaultName), std::move(unitName), readFailed, QStringLiteral(" bytes")};
}

PresetFile padPresetFile(int size, const QString& extension, const QString& namePrefix)
{
    // Names count from 1: with prefix "zarn-pad-preset" and extension "znp", unit k = 0 gives the
    // file "zarn-pad-preset1.znp" and the name "preset 1".
    return unitFile(
        size, extension,
        [namePrefix, extension](int k) { return QStringLiteral("%1%2.%3").arg(namePrefix).arg(k + 1).arg(extension); },
        [](int k) { return QStringLiteral("preset %1").arg(k + 1); },
        QStringLiteral("Export failed: could not read preset"));
}

// The pad controllers: a 1 s poll that re-reads the presets when the preset byte changed.
EditorModel padModel(QSize window, int globalSize, int presetSize, int userSize, const QString& extension,
                     const QString& namePrefix, const PadCalibrationConfig& calibration)
{
    // The factory image is left unset here; each caller that offers a reset assigns it afterwards.
    EditorModel model;
    model.windowSize = window;
    model.calibration = calibration;
    model.globalSize = globalSize;
    model.userSize = userSize;
    // The global block is polled, and the user block is read again only when the preset byte has
    // changed.
    model.poll = PollKind::GlobalThenUserOnPresetChange;
    model.presetFile = padPresetFile(presetSize, extension, namePrefix);
    return model;
}

// The image fills the user block; the global defaults follow whatever the first write returned,
// and both blocks are read back.
FactoryImage padFactory(const char* file, int size, const QString& text, Bytes globalDefaults)
{
    // The presets area takes the image from offset 0 for its full size; the global area takes no
    // bytes of the image and carries the given default block instead.
    return FactoryImage{factoryImagePath(file),
                        size,
                        true,
                        text,
                        {{memory_area::presets, 0, size, {}, false},
                         {memory_area::global, 0, 0, std::move(globalDefaults), false}},
                        true};
}

} // namespace

EditorModel zarnPadModel()
{
    // Uses the ZARN_PAD calibration profile and ".znp" files.
    EditorModel model = padModel({1400, 760}, ZarnPadLayout::globalSize, ZarnPadLayout::presetSize,
                                 ZarnPadLayout::userSize, QStringLiteral("znp"), QStringLiteral("zarn-pad-preset"),
                                 pad_profiles::ZARN_PAD);
    model.factory = padFactory(zarnPadFactoryFile, zarnPadFactorySize,
                               resetText(QStringLiteral("all 8 presets and the global settings")),
                               zarnPadFactoryGlobalBlock());
    return model;
}

EditorModel zarnPadMinModel()
{
    // Uses the BRK_PAD_POCKET calibration profile, which the NIMBOPAD MINI shares.
    EditorModel model =
        padModel({1100, 520}, ZarnPadMinLayout::globalSize, ZarnPadMinLayout::presetSize, ZarnPadMinLayout::userSize,
                 QStringLiteral("zpk"), QStringLiteral("zarn-pad-pocket-preset"), pad_profiles::BRK_PAD_POCKET);
    model.factory = padFactory(zarnPadMinFactoryFile, zarnPadMinFactorySize,
                               resetText(QStringLiteral("all 4 presets and the global settings")),
                               zarnPadMinFactoryGlobalBlock());
    return model;
}

EditorModel nimboPadMinModel()
{
    // No factory image: the page offers no reset.
    return padModel({1100, 520}, NimboPadMinLayout::globalSize, NimboPadMinLayout::presetSize,
                    NimboPadMinLayout::userSize, QStringLiteral("nmp"), QStringLiteral("nimbopad-mini-preset"),
                    pad_profiles::BRK_PAD_POCKET);
}

EditorModel zarnMixerModel()
{
    // Unit 0 is DAW Mode; any other index is CC Mode.
    const auto modeName = [](int k) { return k == 0 ? QStringLiteral("DAW Mode") : QStringLiteral("CC Mode"); };
    EditorModel model;
    model.windowSize = {1400, 800};
    model.globalSize = ZarnMixerLayout::globalSize;
    model.userSize = ZarnMixerLayout::userSize;
    // Both modes are in memory from the load; the poll follows the mode byte only.
    model.poll = PollKind::Global;
    // The mode's configuration is one unit: k = 0 exports "zarn-mixer-daw.zarn", any other k
    // exports "zarn-mixer-cc.zarn".
    model.presetFile = unitFile(
        ZarnMixerLayout::presetSize, QStringLiteral("zarn"),
        [](int k) { return k == 0 ? QStringLiteral("zarn-mixer-daw.zarn") : QStringLiteral("zarn-mixer-cc.zarn"); },
        modeName, QStringLiteral("Export failed: could not read config"));
    // The mode byte is not written by a reset.
    model.factory = FactoryImage{factoryImagePath(zarnMixerFactoryFile),
                                 zarnMixerFactorySize,
                                 true,
                                 resetText(QStringLiteral("both modes")),
                                 {{memory_area::presets, 0, zarnMixerFactorySize, {}, false}},
                                 false};
    return model;
}

// Builds a fresh model for each controller; the port and the filter row are moved into the base.
ZarnMixerPageController::ZarnMixerPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row,
                                                 QObject* parent)
    : BlockEditorController(zarnMixerModel(), ports, std::move(port), std::move(row), parent)
{
}

} // namespace quirrel
