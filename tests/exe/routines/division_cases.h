// The divisions the routines image checks, with quotients and remainders
// worked out on the build machine (division_cases.py writes the tables).
#pragma once

struct DivisionCase {
    // 32 bits on the device. By zero the quotient is all ones (0 for 0 / 0)
    // and there is no remainder.
    unsigned n, d;
    unsigned quotient, remainder;
};

extern const DivisionCase divisionTable[];
extern const unsigned divisionTableCount;
extern const DivisionCase divisionSweep[];
extern const unsigned divisionSweepCount;
