@ The device's routines as the program assembles them, with the division's
@ table of kept reciprocals made visible to the checks, which spoil its
@ entries to see that a wrong one never gives a wrong quotient.
#include "device/routines.S"

        .global deviceReciprocals
