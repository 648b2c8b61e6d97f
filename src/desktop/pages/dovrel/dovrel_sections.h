#pragma once

// The bodies of the Dovrel page's sections, described from the page's state at every rebuild.

#include "desktop/widgets/row_column.h"

namespace quirrel {

class DovrelDesktopPage;

// Describes the rows of that section (a dovrel_section index) of the view's page.
void describeDovrelSection(RowColumn::Pass& rows, DovrelDesktopPage& view, int section);

} // namespace quirrel
