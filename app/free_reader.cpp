#include "app/free_reader.hpp"

namespace beam {

LineSource::LineSource(std::istream& in) : in_(in) {}

bool LineSource::next() { return false; }

ReadOutcome readFreeValues(LineSource&, std::span<double>, DiagnosticLog&) { return ReadOutcome::endOfRun; }

} // namespace beam
