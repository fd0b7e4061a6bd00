// The handhelds the program knows, one row each: how the handheld is
// recognised, what it needs at start-up, what the dumpers and watchers know
// of its board, and what the Linux boot does differently on it. Nothing else
// in the program names a machine type; a new handheld is one row of the
// table (board/machines.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "board/cken.h"
#include "board/machine_identity.h"

// The ARM Linux machine types (linux/arch/arm/tools/mach-types) of the
// handhelds in the table, named after the handheld where the program knows
// its name and after its OEM information string otherwise.
inline constexpr uint32_t kMachinePh10ab = 448;
inline constexpr uint32_t kMachineBlueangel = 766;
inline constexpr uint32_t kMachineUniversal = 855;
inline constexpr uint32_t kMachinePm10 = 875;
inline constexpr uint32_t kMachinePa10 = 959;
inline constexpr uint32_t kMachinePh10cd = 999;
inline constexpr uint32_t kMachineHw6500 = 1003;

// The 16-bit ASIC3 register the boot clears the boot bit in, as a byte
// offset from ASIC3GPIOBASE (the Universal's bus, shift 1, puts the output
// register of GPIO bank D there).
inline constexpr uint32_t kAsic3BootRegister = 0x184;

// What the Linux boot does on this handheld beyond what it does on every
// one.
struct BootQuirks {
    // The DMA controller, the USB device and the USB host are stopped, and
    // the standard UART's clock is kept on for the kernel's console.
    bool stopsDevices = false;
    // Cleared in the ASIC3 register at ASIC3GPIOBASE + kAsic3BootRegister as
    // the last step before the jump, after which the PWM1 and LCD clocks go
    // off too; 0: the ASIC3 is left alone (and not mapped).
    uint16_t asic3BootBit = 0;
};

struct MachineRow {
    uint32_t type = 0; // ARM Linux machine type; 0 in the row of unknown handhelds

    // Detection: the OEM information string begins with one of the prefixes
    // (exactly their characters) and the platform type with platformPrefix.
    std::span<const char16_t* const> oemPrefixes{};
    const char16_t* platformPrefix = u"PocketPC";

    // Start-up defaults: where the ASIC3 sits (none: ASIC3GPIOBASE,
    // ASIC3SDIOBASE and ASIC3BUSSHIFT keep their defaults), and RAMSIZE
    // (0: the detected size stands).
    std::optional<Asic3Placement> asic3{};
    uint32_t ramSize = 0;

    // The board as WASIC3GPIO and DUMP ASIC3 know it: the names of the 64
    // ASIC3 GPIOs (bank A bit 0 first; empty: every pin "?"), the extended
    // GPIO word watched beside them (physical; 0: none), the names of the
    // CKEN bits, and the ASIC3 GPIOs whose levels make the board id, most
    // significant first (empty: no board id, printed as -1).
    std::span<const char* const> asic3GpioNames{};
    uint32_t egpioAddress = 0;
    CkenNames ckenNames = CkenNames::Unknown;
    std::span<const uint8_t> boardIdPins{};

    BootQuirks boot{};
};

// The rows, in the order detection tries them: a later row that matches
// replaces an earlier one.
std::span<const MachineRow> machineRows();

// The row of a machine type; for a type not in the table, the row of
// unknown handhelds (no defaults, nothing known of the board, no boot
// quirks).
const MachineRow& machineRow(uint32_t type);

// The name of ASIC3 GPIO pin (0..63, bank A bit 0 first) on the row's
// board; "?" where the board's names are not known.
const char* asic3GpioName(const MachineRow& row, unsigned pin);

// The board id DUMP ASIC3 prints: the levels of the row's board id pins
// read by level (a pin's level, or any other value that reading gives), most
// significant first; -1 when the board has no id.
template <class Level> int32_t boardId(const MachineRow& row, Level level) {
    if (row.boardIdPins.empty()) return -1;
    uint32_t id = 0;
    for (uint8_t pin : row.boardIdPins)
        id = 2 * id + level(pin);
    return int32_t(id);
}

// The machine type recognised from what Windows CE reports (the OEM
// information and platform type strings); 0 when no row matches.
uint32_t detectMachineType();
// RAMSIZE from the memory status and the object store: their sum rounded up
// to a multiple of 8 MB before Windows CE 5, the total physical memory alone
// from version 5 on.
void detectRamSize();
// The start-up defaults of the row of machineType: the ASIC3 placement and
// the RAM size where the row has them.
void applyMachineDefaults(uint32_t machineType);
