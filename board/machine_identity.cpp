/*
 * Defines the one shared identity, all zero at first except a bus shift of 2.
 */
#include "board/machine_identity.h"

MachineIdentity machineIdentity;
