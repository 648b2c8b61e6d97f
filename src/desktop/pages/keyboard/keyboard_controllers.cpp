/*
 * Builds the EditorModel of each of the three keyboards: window size, block sizes, poll kind,
 * preset file rules and the factory image with the areas it writes. Brenk and BrenkII share
 * presetKeyboardModel and differ only in the arguments passed. BrenkMini gets a model of its own,
 * with key-byte polling and a factory image in two areas. The BrenkMini controller decodes its
 * blocks into glob and usr and adds the sustain preset.
 */
#include "desktop/pages/keyboard/keyboard_controllers.h"

#include "core/devices/factory_defaults.h"

namespace quirrel {

namespace {

const QString presetsResetText =
    QStringLiteral("Overwrites all 8 presets with the factory defaults. Click Save afterwards to make it persistent.");

// The preset file of Brenk and BrenkII: one preset, raw, named after the model.
PresetFile presetFile(int size, const QString& extension, const QString& namePrefix)
{
    // The fields are, in order: the size, the extension, a lower-cased and an as-given dotted
    // suffix (.brxii and .brxII for brxII), the file name per preset, the preset's shown name, the
    // export failure text and a " B" suffix. For prefix brenk-preset, extension brx and k = 0, the
    // lambdas give brenk-preset1.brx and Preset 1.
    return PresetFile{
        size,
        extension,
        QStringLiteral(".") + extension.toLower(),
        QStringLiteral(".") + extension,
        [namePrefix, extension](int k) { return QStringLiteral("%1%2.%3").arg(namePrefix).arg(k + 1).arg(extension); },
        [](int k) { return QStringLiteral("Preset %1").arg(k + 1); },
        QStringLiteral("Export failed: could not read config"),
        QStringLiteral(" B"),
    };
}

EditorModel presetKeyboardModel(int presetSize, int userSize, const QString& extension, const QString& namePrefix,
                                const char* factoryFile, int factorySize, const PadCalibrationConfig& calibration)
{
    EditorModel model;
    model.windowSize = {1400, 820};
    model.calibration = calibration;
    model.globalSize = BrenkLayout::globalSize;
    model.userSize = userSize;
    model.poll = PollKind::Global;
    model.presetFile = presetFile(presetSize, extension, namePrefix);
    // The image lists a single area, memory_area::presets, of userSize bytes. That is why the
    // reset text speaks only of the presets.
    model.factory = FactoryImage{factoryImagePath(factoryFile), factorySize, false, presetsResetText,
                                 {{memory_area::presets, 0, userSize, {}, false}}, false};
    return model;
}

} // namespace

EditorModel brenkModel()
{
    return presetKeyboardModel(BrenkLayout::presetSize, BrenkLayout::userSize, QStringLiteral("brx"),
                               QStringLiteral("brenk-preset"), brenkFactoryFile, brenkFactorySize, pad_profiles::BRENK);
}

EditorModel brenkIIModel()
{
    return presetKeyboardModel(BrenkIILayout::presetSize, BrenkIILayout::userSize, QStringLiteral("brxII"),
                               QStringLiteral("brenkii-preset"), brenkIIFactoryFile, brenkIIFactorySize,
                               pad_profiles::BRENK_II);
}

EditorModel brenkMiniModel()
{
    EditorModel model;
    model.windowSize = {1300, 760};
    model.globalSize = BrenkMiniLayout::globalSize;
    model.userSize = BrenkMiniLayout::userSize;
    // Unlike the other two models, the poll also follows keyBytes of key data, which
    // decodeKeyBytes hands to usr.setKeyData.
    model.poll = PollKind::GlobalAndKeyBytes;
    model.keyBytes = BrenkMiniLayout::keySize;
    // The image is the global block followed by the user block; the presets are written only
    // when the global block was.
    model.factory = FactoryImage{
        factoryImagePath(brenkMiniFactoryFile),
        brenkMiniFactorySize,
        false,
        QStringLiteral("Overwrites the configuration with the factory defaults. Click Save afterwards to make it "
                       "persistent."),
        {{memory_area::global, 0, BrenkMiniLayout::globalSize, {}, false},
         {memory_area::presets, BrenkMiniLayout::globalSize, BrenkMiniLayout::userSize, {}, true}},
        true,
    };
    return model;
}

BrenkMiniPageController::BrenkMiniPageController(MidiPortService& ports, MidiPort port, DesktopFilterDevice row,
                                                 QObject* parent)
    : BlockEditorController(brenkMiniModel(), ports, std::move(port), std::move(row), parent)
{
}

void BrenkMiniPageController::setSustainDefault()
{
    auto& pedal = usr.pedal;
    pedal.type.value = 0;
    pedal.channel.value = 0;
    pedal.values[0].value = 64;
    pedal.values[1].value = 0;
    pedal.values[2].value = 127;
    // A single five-byte write starting at the pedal type's address carries the type, the channel
    // and the three values in the order set above. The fields are updated locally first, so the
    // screen matches before the write completes.
    startWriteShowingFailure(memory_area::presets, pedal.type.addr, {0, 0, 64, 0, 127});
    changed();
}

} // namespace quirrel
