// Compiled as part of the program: the simulation's headers are out of reach.
#include "platform/wince.h"

#include "platform/sim/handheld.h"
