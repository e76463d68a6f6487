#include <iostream>

#include "app/run_sequence.hpp"

int main()
{
    return beam::runBeamvib(std::cin, std::cout, std::cerr);
}
