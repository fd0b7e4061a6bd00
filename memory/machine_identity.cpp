/*
 * Defines the global machineIdentity object, which exists for the whole run.
 */
#include "memory/machine_identity.h"

MachineIdentity machineIdentity;
