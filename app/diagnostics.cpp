#include "app/diagnostics.hpp"

namespace beam {

DiagnosticLog::DiagnosticLog(std::ostream& err) : err_(err) {}

bool DiagnosticLog::report(int, std::initializer_list<std::string_view>) { return false; }

int DiagnosticLog::exitStatus() const { return exitStatus_; }

bool DiagnosticLog::empty() const { return true; }

void DiagnosticLog::writeSummary() const {}

} // namespace beam
