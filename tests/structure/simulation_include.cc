// Compiled as part of the program: the simulation's headers are out of reach.
#include "platform/wince.h"

#include "sim/handheld.h"
