#pragma once

#include "core/usb/midi_port_service.h"
#include "desktop/filter_device_map.h"

#include <QWidget>
#include <functional>
#include <vector>

namespace quirrel {

// Builds an editor page for the chosen port (as listed when the card was opened) and its row.
using EditorFactory = std::function<QWidget*(const MidiPort&, const DesktopFilterDevice&, MidiPortService&)>;

struct EditorRoute {
    EditorPlace place; // the page's handles test
    EditorFactory factory;
};

// The usual factory: a page constructed from the port, the row and the port service.
template <typename Page>
QWidget* makeEditor(const MidiPort& port, const DesktopFilterDevice& row, MidiPortService& service)
{
    return new Page(port, row, service);
}

// The editor pages in the order the home page asks their handles tests; e.g.
// {EditorPlace::Brenk, &makeEditor<BrenkDesktopPage>}.
const std::vector<EditorRoute>& editorRoutes();

// The page of the first route whose handles test accepts the row, else the placeholder page.
QWidget* editorFor(const MidiPort& port, const DesktopFilterDevice& row, MidiPortService& service);

// The page for a row no editor handles: the display name in the title bar (with a way back) and a
// short note that its editor is missing.
class PlaceholderPage : public QWidget {
    Q_OBJECT
public:
    explicit PlaceholderPage(const DesktopFilterDevice& row, QWidget* parent = nullptr);
};

} // namespace quirrel
