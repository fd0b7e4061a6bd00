// The rows of the boot: BOOT2 and its second name BOOTLINUX, BOOT3, the VRAM
// variable and the boot settings.
#pragma once

#include "boot/linux_boot.h"
#include "boot/machine.h"
#include "boot/settings.h"
#include "script/command.h"
#include "script/variable.h"

namespace bootRows {

// --- commands
inline constexpr Command boot2{"BOOT2", "", nullptr, nullptr, [](CommandCall&) { bootLinux(); }};
inline constexpr Command bootLinuxRow{"BOOTLINUX", "", nullptr, nullptr,
                                      [](CommandCall&) { bootLinux(); }};
inline constexpr Command boot3{"BOOT3", "", nullptr, nullptr, [](CommandCall&) { boot3Command(); }};

// --- variables
inline constexpr varEntry vram{"VRAM", "Video Memory physical address", RoFuncStorage{varVram, 0}};
inline constexpr varEntry kernel{"KERNEL", "Linux kernel file name",
                                 StringStorage{&bootSettings.kernel}};
inline constexpr varEntry initrd{"INITRD", "Initial Ram Disk file name",
                                 StringStorage{&bootSettings.initrd}};
inline constexpr varEntry cmdline{"CMDLINE", "Kernel command line",
                                  StringStorage{&bootSettings.cmdline}};
inline constexpr varEntry bootSpeed{"BOOTSPD", "Boot animation speed, usec/scanline (0-no delay)",
                                    IntStorage{&bootSettings.bootSpeed}};
inline constexpr varEntry machineType{"MTYPE",
                                      "ARM machine type (see linux/arch/arm/tools/mach-types)",
                                      IntStorage{&bootSettings.machineType}};
inline constexpr varEntry forcedMachineType{
    "FORCEMTYPE", "Force ARM machine type (see linux/arch/arm/tools/mach-types)",
    IntStorage{&bootSettings.forcedMachineType}};
inline constexpr varEntry ramAddress{"RAMADDR", "Physical RAM start address (default = 0xa0000000)",
                                     IntStorage{&bootSettings.ramAddress}};

} // namespace bootRows
