/*
 * Counts the CPUs in the calling thread's affinity mask, falling back to the standard library's
 * figure, whose 0 for unknown becomes 1.
 */
#include "io/usable_cores.hpp"

#include <thread>

#include <sched.h>

namespace beam {

int usableCores()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) return count;
    }
    const unsigned known = std::thread::hardware_concurrency();
    return known == 0 ? 1 : static_cast<int>(known);
}

} // namespace beam
