#include "plot/mode_picture.hpp"
