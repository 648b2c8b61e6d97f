#pragma once

#include "desktop/pages/block_editor_controller.h"
#include "desktop/pages/editor_page_view.h"

namespace quirrel {

inline MenuEntry factoryResetEntry()
{
    return {QStringLiteral("Reset to factory"), pageAction(&BlockEditorController::factoryReset)};
}

// The menu of a keyboard page with preset files of this extension.
inline std::vector<MenuEntry> presetFileMenu(const QString& extension)
{
    return {{QStringLiteral("Export preset (.%1)").arg(extension), pageAction(&BlockEditorController::exportPreset)},
            {QStringLiteral("Import preset (.%1)").arg(extension), pageAction(&BlockEditorController::importPreset)},
            {},
            factoryResetEntry()};
}

// The app bar of a keyboard page with preset files and a pad sensitivity dialog.
inline PageBar presetKeyboardBar(const QString& extension, const PadCalibrationConfig& calibration)
{
    PageBar bar;
    bar.menu = presetFileMenu(extension);
    bar.calibration = calibration;
    return bar;
}

} // namespace quirrel
