/*
 * One function-local Durations that every caller reads and tests shorten.
 */
#include "core/timing.h"

namespace quirrel {

Durations& timing()
{
    static Durations durations;
    return durations;
}

} // namespace quirrel
