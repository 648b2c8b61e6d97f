#pragma once

#include "desktop/pages/editor_page_view.h"

namespace quirrel {

// The menu of a keyboard page with preset files of this extension.
inline std::vector<MenuEntry> presetFileMenu(const QString& extension)
{
    return {{QStringLiteral("Export preset (.%1)").arg(extension), QStringLiteral("export")},
            {QStringLiteral("Import preset (.%1)").arg(extension), QStringLiteral("import")},
            {},
            {QStringLiteral("Reset to factory"), QStringLiteral("reset")}};
}

} // namespace quirrel
