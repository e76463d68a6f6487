#include "app/run_sequence.hpp"

namespace beam {

int runBeamvib(std::istream&, std::ostream&, std::ostream&, const RunOptions&) { return 0; }

} // namespace beam
