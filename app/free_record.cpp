#include "app/free_record.hpp"

namespace beam {

void writeFreeRecord(std::ostream&, std::initializer_list<FreeItem>) {}

} // namespace beam
