// The rows of the board floor: the machine identity's variables.
#pragma once

#include "board/machine_identity.h"
#include "script/variable.h"

namespace boardRows {

// Ties script variable names to the fields of machineIdentity by address, with no copy in between,
// so the Linux boot, which reads those fields directly, works with what the variables hold.
inline constexpr varEntry asic3GpioBase{"ASIC3GPIOBASE", "ASIC3 GPIO_BASE",
                                        IntStorage{&machineIdentity.asic3.gpioBase}};
inline constexpr varEntry asic3SdioBase{"ASIC3SDIOBASE", "ASIC3 SDIO_BASE",
                                        IntStorage{&machineIdentity.asic3.sdioBase}};
inline constexpr varEntry asic3BusShift{"ASIC3BUSSHIFT", "ASIC3 BUS_SHIFT",
                                        IntStorage{&machineIdentity.asic3.busShift}};
// Reaches the kernel as the size in ATAG_MEM, and sets how many pages the boot's RAM map draws.
inline constexpr varEntry ramSize{"RAMSIZE", "Physical RAM size (default = autodetected)",
                                  IntStorage{&machineIdentity.ramSize}};
} // namespace boardRows
