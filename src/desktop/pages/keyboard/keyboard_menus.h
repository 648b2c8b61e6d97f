#pragma once

#include "desktop/pages/block_editor_controller.h"
#include "desktop/pages/editor_page_view.h"

namespace quirrel {

inline MenuEntry<BlockEditorController> factoryResetEntry()
{
    return {QStringLiteral("Reset to factory"), &BlockEditorController::factoryReset};
}

// The menu of a keyboard page with preset files of this extension.
inline std::vector<MenuEntry<BlockEditorController>> presetFileMenu(const QString& extension)
{
    return {{QStringLiteral("Export preset (.%1)").arg(extension), &BlockEditorController::exportPreset},
            {QStringLiteral("Import preset (.%1)").arg(extension), &BlockEditorController::importPreset},
            {},
            factoryResetEntry()};
}

// The app bar of a keyboard page: Save commits the user block.
inline PageBar<BlockEditorController> keyboardBar(std::vector<MenuEntry<BlockEditorController>> menu)
{
    PageBar<BlockEditorController> bar;
    bar.menu = std::move(menu);
    bar.save = &BlockEditorController::save;
    return bar;
}

// The app bar of a keyboard page with preset files (and the pad sensitivity button of its model).
inline PageBar<BlockEditorController> presetKeyboardBar(const QString& extension)
{
    return keyboardBar(presetFileMenu(extension));
}

} // namespace quirrel
