#include "core/backends.h"

namespace quirrel {

// Linked in: the tests, the tools, and builds without the module.
BackendsLoad loadBackends()
{
    return {quirrelBackends(), {}};
}

} // namespace quirrel
