#include "plot/result_file_reader.hpp"
