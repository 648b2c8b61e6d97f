#pragma once

#include "desktop/pages/block_editor_controller.h"
#include "desktop/pages/editor_page_view.h"

namespace quirrel {

// The app bar of a pad or mixer page: Save, and a menu exchanging one unit (what names the unit
// in the menu: "preset", "config") with files of this extension, then, where the model has a
// factory image, a divider and "Reset to factory".
inline PageBar<BlockEditorController> padPageBar(const QString& what, const QString& extension, bool factoryReset)
{
    PageBar<BlockEditorController> bar;
    bar.menu = {{QStringLiteral("Export %1 (.%2)").arg(what, extension), &BlockEditorController::exportPreset},
                {QStringLiteral("Import %1 (.%2)").arg(what, extension), &BlockEditorController::importPreset}};
    if (factoryReset) {
        bar.menu.push_back({});
        bar.menu.push_back({QStringLiteral("Reset to factory"), &BlockEditorController::factoryReset});
    }
    bar.save = &BlockEditorController::save;
    // The pad screens put the calibration button (of a model that has one) in a panel header.
    bar.calibrationInBar = false;
    return bar;
}

inline PageBar<BlockEditorController> zarnPadBar()
{
    return padPageBar(QStringLiteral("preset"), QStringLiteral("znp"), true);
}
inline PageBar<BlockEditorController> zarnPadMinBar()
{
    return padPageBar(QStringLiteral("preset"), QStringLiteral("zpk"), true);
}
inline PageBar<BlockEditorController> nimboPadMinBar()
{
    return padPageBar(QStringLiteral("preset"), QStringLiteral("nmp"), false);
}
inline PageBar<BlockEditorController> zarnMixerBar()
{
    return padPageBar(QStringLiteral("config"), QStringLiteral("zarn"), true);
}

} // namespace quirrel
