/*
 * Picks the editor page for a recognised controller. editorRoutes lists one factory per editor
 * place, and editorFor asks each place's handles test in that order, building the page of the
 * first one that accepts the row. A row that no place accepts gets a PlaceholderPage, which shows
 * the name in an AppBar and pops itself from its page stack on Back.
 */
#include "desktop/editor_registry.h"

#include "desktop/navigation.h"
#include "desktop/pages/dovrel/dovrel_desktop_page.h"
#include "desktop/pages/foot/trevan_desktop_page.h"
#include "desktop/pages/foot/trevan_plus_desktop_page.h"
#include "desktop/pages/keyboard/brenk_desktop_page.h"
#include "desktop/pages/keyboard/brenkii_desktop_page.h"
#include "desktop/pages/keyboard/brenkmini_desktop_page.h"
#include "desktop/pages/orlun/orlun_desktop_page.h"
#include "desktop/pages/pads/nimbo_pad_min_desktop_page.h"
#include "desktop/pages/pads/zarn_mixer_desktop_page.h"
#include "desktop/pages/pads/zarn_pad_desktop_page.h"
#include "desktop/pages/pads/zarn_pad_min_desktop_page.h"
#include "desktop/theme.h"
#include "desktop/widgets/app_bar.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quirrel {

// Built once on first use and returned by reference, so callers can keep iterating it. The order
// decides which page wins if a name were ever handled by more than one place.
const std::vector<EditorRoute>& editorRoutes()
{
    // One line per editor page, in place order.
    static const std::vector<EditorRoute> routes{
        {EditorPlace::ZarnPad, &makeEditor<ZarnPadDesktopPage>},
        {EditorPlace::ZarnPadMin, &makeEditor<ZarnPadMinDesktopPage>},
        {EditorPlace::NimboPadMin, &makeEditor<NimboPadMinDesktopPage>},
        {EditorPlace::ZarnMixer, &makeEditor<ZarnMixerDesktopPage>},
        {EditorPlace::Dovrel, &makeEditor<DovrelDesktopPage>},
        {EditorPlace::Brenk, &makeEditor<BrenkDesktopPage>},
        {EditorPlace::BrenkII, &makeEditor<BrenkIIDesktopPage>},
        {EditorPlace::BrenkMini, &makeEditor<BrenkMiniDesktopPage>},
        {EditorPlace::Trevan, &makeEditor<TrevanDesktopPage>},
        {EditorPlace::TrevanPlus, &makeEditor<TrevanPlusDesktopPage>},
        {EditorPlace::Orlun, &makeEditor<OrlunDesktopPage>},
    };
    return routes;
}

QWidget* editorFor(const MidiPort& port, const DesktopFilterDevice& row, MidiPortService& service)
{
    // For example, a row named BRENKMini upper-cases to BRENKMINI, which only BrenkMini's names
    // contain, so makeEditor<BrenkMiniDesktopPage> builds the page. VELTRO's row has no place, so
    // the loop ends and the placeholder is returned.
    for (const EditorRoute& route : editorRoutes())
        if (handles(route.place, row))
            return route.factory(port, row, service);
    return new PlaceholderPage(row);
}

PlaceholderPage::PlaceholderPage(const DesktopFilterDevice& row, QWidget* parent) : QWidget(parent)
{
    auto* bar = new AppBar(row.displayName);
    // Back pops this page only when it sits in a page stack; outside one, the request does
    // nothing.
    connect(bar, &AppBar::backRequested, this, [this] {
        if (PageStack* stack = PageStack::of(this))
            stack->pop(this);
    });

    auto* text = new QLabel(QStringLiteral("The desktop editor for ") + row.displayName +
                            QStringLiteral(" isn't built yet."));
    text->setObjectName(QStringLiteral("placeholderText"));
    // Plain text, so a display name with markup characters is shown as written.
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);
    text->setWordWrap(true);
    text->setStyleSheet(QStringLiteral("color: %1;").arg(QColor(mutedTextColor).name()));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(bar);
    // Stretch 1 gives the centred note all the height below the bar.
    layout->addWidget(text, 1);
}

} // namespace quirrel
