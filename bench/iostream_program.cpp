// An empty C++ program that still loads the C++ standard library and its
// console streams, as beamvib does: the second baseline of a whole run.
#include <iostream>

int main()
{
    std::cout.flush();
    return 0;
}
