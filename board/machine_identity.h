// What handheld this is, as found at start-up: the ARM machine type that was
// recognised, the size of its RAM and where its ASIC3 companion sits. The
// boot's detection fills it in before any script runs (and SET may change
// the RAM size and the ASIC3 placement); the dumpers, the watchers and the
// boot read it from here.
#pragma once

#include <cstdint>

// The ASIC3 companion chip: its GPIO and SDIO blocks' physical addresses and
// how far the bus spreads its 16-bit registers.
struct Asic3Placement {
    uint32_t gpioBase = 0;
    uint32_t sdioBase = 0;
    uint32_t busShift = 2;
};

struct MachineIdentity {
    uint32_t detectedMachineType = 0; // 0: none recognised
    uint32_t ramSize = 0;
    Asic3Placement asic3;
};

extern MachineIdentity machineIdentity;
