#include "solve/eigrg.hpp"

namespace beam {

void eigrg(double*, int, int, int, double*, double*, double*, double*, int& conditionCode)
{
    conditionCode = kEigrgInvalidArguments;
}

} // namespace beam
