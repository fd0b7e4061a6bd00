// Compiled as part of memory/: a header of a folder above it is out of reach.
#include "memory/physmap.h"

#include "dumpers/dumpers.h"
