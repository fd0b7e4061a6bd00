// The boot's settings: what SET changes before BOOT2 hands the machine to
// Linux.
#pragma once

#include <cstdint>

#include "script/variable.h"

struct BootSettings {
    TextSetting kernel{"zimage"};
    TextSetting initrd{"initrd"};
    TextSetting cmdline{"root=/dev/ram0 ro console=tty0"};
    uint32_t bootSpeed = 5; // usec per scanline of the boot animation, 0: no delay
    uint32_t machineType = 0;
    uint32_t forcedMachineType = 0;
    uint32_t ramAddress = 0xA0000000;
};

extern BootSettings bootSettings;
