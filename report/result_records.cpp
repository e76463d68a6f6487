#include "report/result_records.hpp"

namespace beam {

ResultFile::~ResultFile() {}
bool ResultFile::open(const char*) { return false; }
bool ResultFile::write(const RecordText&) { return false; }
bool ResultFile::close() { return false; }
bool ResultFile::fail(Operation op, int error)
{
    failedOperation_ = op;
    failedError_ = error;
    return false;
}

} // namespace beam
