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
inline constexpr Command boot2{
    "BOOT2",
    "",
    nullptr,
    nullptr,
    [](CommandCall&) { bootLinux(); },
    {"",
     "Boots Linux: reads the KERNEL image and the INITRD file from the program's folder, "
     "settles the machine type (MTYPE, FORCEMTYPE), writes the tag list with CMDLINE and the "
     "RAM at RAMADDR and RAMSIZE, stops the devices and the interrupts and hands the machine "
     "over to the kernel. It does not come back when it succeeds; until interrupts are masked "
     "a failure ends it with a message and Windows CE goes on.",
     "BOOT2"}};
// Runs the same bootLinux() as BOOT2, so a change to the boot itself reaches both names; only the
// help text is separate.
inline constexpr Command bootLinuxRow{
    "BOOTLINUX",
    "",
    nullptr,
    nullptr,
    [](CommandCall&) { bootLinux(); },
    {"",
     "The same as BOOT2: boots the Linux kernel named by KERNEL, with INITRD and CMDLINE; HELP "
     "VARS lists the variables that affect the boot.",
     "BOOTLINUX"}};
// Not read-only: a nonzero detected type is written into MTYPE and stays there. With 5 detected
// and MTYPE 7, MTYPE is 5 afterwards. With both zero it ends before the resource report.
inline constexpr Command boot3{
    "BOOT3",
    "",
    nullptr,
    nullptr,
    [](CommandCall&) { boot3Command(); },
    {"",
     "Settles the machine type as BOOT2 does (without FORCEMTYPE) and prints it, then reports "
     "where the program's resource of its own low-level routines was loaded. It boots nothing.",
     "BOOT3"}};

// --- variables
inline constexpr varEntry vram{"VRAM", "Video Memory physical address", RoFuncStorage{varVram, 0}};
// The row holds the setting's address, not a copy, so the boot settings must have static storage
// for this constant to compile.
inline constexpr varEntry kernel{"KERNEL", "Linux kernel file name",
                                 StringStorage{&bootSettings.kernel}};
inline constexpr varEntry initrd{"INITRD", "Initial Ram Disk file name",
                                 StringStorage{&bootSettings.initrd}};
inline constexpr varEntry cmdline{"CMDLINE", "Kernel command line",
                                  StringStorage{&bootSettings.cmdline}};
// The delay adds up per scanline: at the default 5, 320 scanlines take 1600 usec more.
inline constexpr varEntry bootSpeed{"BOOTSPD", "Boot animation speed, usec/scanline (0-no delay)",
                                    IntStorage{&bootSettings.bootSpeed}};
// Zero means not set. A value given here lasts only while no type is detected, since a detected
// one replaces it.
inline constexpr varEntry machineType{"MTYPE",
                                      "ARM machine type (see linux/arch/arm/tools/mach-types)",
                                      IntStorage{&bootSettings.machineType}};
// Applied after MTYPE is settled, so it wins over a detected type and is stored in MTYPE; zero
// forces nothing. If detected type and MTYPE are both zero, settling fails before this is read.
inline constexpr varEntry forcedMachineType{
    "FORCEMTYPE", "Force ARM machine type (see linux/arch/arm/tools/mach-types)",
    IntStorage{&bootSettings.forcedMachineType}};
// The default in this text repeats the initializer in BootSettings; change both together.
inline constexpr varEntry ramAddress{"RAMADDR", "Physical RAM start address (default = 0xa0000000)",
                                     IntStorage{&bootSettings.ramAddress}};

} // namespace bootRows
