/*
 * Finds the nearest ancestor held by a PageStack and asks whether the stack still has it. Without
 * a stack, any non-null page is open.
 */
#include "desktop/widgets/update_notice.h"

#include "desktop/navigation.h"

namespace quirrel {

bool isOpenPage(const QWidget* page)
{
    if (!page)
        return false;
    for (const QWidget* w = page; w->parentWidget(); w = w->parentWidget())
        if (auto* stack = qobject_cast<const PageStack*>(w->parentWidget()))
            return stack->indexOf(w) >= 0;
    return true;
}

} // namespace quirrel
