#pragma once

namespace beam {

// How many processors this process may run on: the CPUs of its affinity
// mask (which taskset, a cluster's job or a container may narrow), or, where
// the system does not tell it, the processors the library knows of; at
// least 1. What a thread count of "every core" means in every program.
int usableCores();

} // namespace beam
