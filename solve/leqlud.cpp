#include "solve/leqlud.hpp"

namespace beam {

void leqlud(double*, int, int, double*, int, int, double&, int*, double, int& status)
{
    status = kLeqludInvalidArguments;
}

} // namespace beam
