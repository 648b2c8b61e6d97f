/*
 * Shows the TrevanPlus editor with a page bar that has no save button. Its screen holds only a
 * banner that appears when the controller flags old firmware, using the version the device
 * reported.
 */
#include "desktop/pages/trevan_plus/trevan_plus_desktop_page.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quirrel {

namespace {
// The version number quoted in the banner text.
constexpr int supportedFirmware = 11;
}

TrevanPlusDesktopPage::TrevanPlusDesktopPage(MidiPort port, DesktopFilterDevice row, MidiPortService& ports,
                                             QWidget* parent)
    : EditorPageView(std::make_unique<TrevanPlusPageController>(ports, std::move(port), std::move(row)),
                     PageBar{{}, PageBar::Save::None, {}, {}, true, std::nullopt}, parent)
{
}

QWidget* TrevanPlusDesktopPage::createScreen()
{
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(12, 12, 12, 12);
    m_banner = new QLabel;
    m_banner->setObjectName(QStringLiteral("fwBanner"));
    m_banner->setWordWrap(true);
    layout->addWidget(m_banner);
    layout->addStretch();
    return body;
}

// The banner is hidden for current firmware, and its text is set only when it is shown. A missing
// version is printed as 0.
void TrevanPlusDesktopPage::applyScreen()
{
    TrevanPlusPageController& p = page();
    m_banner->setVisible(p.oldFirmware());
    if (p.oldFirmware())
        m_banner->setText(QStringLiteral("Device firmware (v%1) is below the supported version %2. Some features may "
                                         "not behave correctly; update via the mobile app.")
                              .arg(p.firmwareVersion().value_or(0))
                              .arg(supportedFirmware));
}

} // namespace quirrel
