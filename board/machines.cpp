// The machine table, the detection of the machine type and RAM size, and the
// start-up defaults.
#include "board/machines.h"

#include "platform/regs/clocks.h"
#include "platform/wince.h"

namespace {

// --- What is known of the boards ----------------------------------------------------

constexpr const char* kUniversalGpioNames[64] = {
    // Bank A
    "?", "SPKMIC_PWR1", "AUDIO_PWR", "EARPHONE_PWR", "?", "BUTTON_BACKLIGHT", "SPKMIC_PWR2",
    "BUTTON_RECORD", "BUTTON_CAMERA", "?", "FLASHLIGHT", "COVER_ROTATE", "TS_IRQ", "VOL_UP",
    "VOL_DOWN", "LCD_PWR5",
    // Bank B
    "phone ready?", "?", "?", "phone unk?", "BT IRQ", "CLAMSHELL", "LCD_PWR3", "?",
    "GSM something?", "EARPHONE_DET", "?", "NIGHT_SENSOR", "UMTS_DCD", "?", "CHARGE_EN?", "MSM+USB",
    // Bank C
    "LED_RED", "LED_GREEN", "LED2", "BOARDID3", "WIFI_IRQ", "WIFI_RESET", "WIFI_PWR1", "BT_RESET",
    "?", "LCD_PWR1", "LCD_PWR2", "BOARDID2", "BOARDID1", "BOARDID0", "BT_PWR", "?",
    // Bank D
    "KEY_OK", "KEY_RIGHT", "KEY_LEFT", "KEY_DOWN", "KEY_UP", "SDIO_DET", "WIFI_PWR3", "?",
    "RADIO related", "?", "VIBRA_PWR", "WIFI_PWR4", "FL_PWR", "LCD_PWR4", "BL_KEYP_PWR",
    "BL_KEYB_PWR"};

// The Blueangel's pins: "?" for a pin in use whose purpose is unknown, ""
// for one that is not used.
constexpr const char* kBlueangelGpioNames[64] = {
    // Bank A
    "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "", "", "", "", "", "?",
    // Bank B
    "?", "?", "?", "?", "?", "?", "", "?", "?", "", "?", "", "", "?", "?", "?",
    // Bank C
    "", "", "?", "", "", "?", "?", "", "?", "", "", "", "", "", "", "?",
    // Bank D
    "", "", "", "", "", "", "?", "?", "?", "?", "", "?", "", "", "", ""};

// The board id: ASIC3 GPIO levels, most significant first (the Universal's
// BOARDID3..BOARDID0).
constexpr uint8_t kUniversalBoardId[] = {35, 43, 44, 45};
constexpr uint8_t kPh10abBoardId[] = {37, 36, 35};

constexpr const char16_t* kPh10abOem[] = {u"PH10A", u"PH10B"};
constexpr const char16_t* kBlueangelOem[] = {u"PH20"};
constexpr const char16_t* kUniversalOem[] = {u"PU10"};
constexpr const char16_t* kPm10Oem[] = {u"PM10"};
constexpr const char16_t* kPa10Oem[] = {u"PA10"};
constexpr const char16_t* kPh10cdOem[] = {u"PH10C", u"PH10D"};
constexpr const char16_t* kHw6500Oem[] = {u"hp iPAQ hw65"};

constexpr uint32_t k64MB = 0x04000000;
// The Blueangel's extended GPIO word is the clock enable register itself.
constexpr uint32_t kBlueangelEgpio = pxa::CKEN;

// --- The table ----------------------------------------------------------------------

constexpr MachineRow kMachines[] = {
    {.type = kMachineUniversal,
     .oemPrefixes = kUniversalOem,
     .asic3 = Asic3Placement{0x10000000, 0x0C000000, 1},
     .ramSize = k64MB,
     .asic3GpioNames = kUniversalGpioNames,
     .egpioAddress = 0xA04D833C,
     .ckenNames = CkenNames::Pxa27x,
     .boardIdPins = kUniversalBoardId,
     .boot = {.stopsDevices = true, .asic3BootBit = 1u << 12}},
    {.type = kMachinePm10, .oemPrefixes = kPm10Oem, .boot = {.stopsDevices = true}},
    {.type = kMachinePh10ab,
     .oemPrefixes = kPh10abOem,
     .asic3 = Asic3Placement{0x0D800000, 0x0C800000, 2},
     .boardIdPins = kPh10abBoardId},
    {.type = kMachineBlueangel,
     .oemPrefixes = kBlueangelOem,
     .asic3 = Asic3Placement{0x0C000000, 0x0E000000, 1},
     .asic3GpioNames = kBlueangelGpioNames,
     .egpioAddress = kBlueangelEgpio,
     .ckenNames = CkenNames::Pxa26x},
    {.type = kMachinePa10,
     .oemPrefixes = kPa10Oem,
     .ramSize = k64MB,
     .boot = {.stopsDevices = true}},
    {.type = kMachinePh10cd, .oemPrefixes = kPh10cdOem, .boot = {.stopsDevices = true}},
    {.type = kMachineHw6500,
     .oemPrefixes = kHw6500Oem,
     .asic3 = Asic3Placement{0x10000000, 0x0C000000, 1},
     .egpioAddress = 0xA0320000,
     .ckenNames = CkenNames::Pxa27x,
     .boot = {.stopsDevices = true}},
};

constexpr MachineRow kUnknownMachine{};

// Prefix match over exactly the prefix's characters.
bool beginsWith(const char16_t* s, const char16_t* prefix) {
    for (size_t i = 0; prefix[i]; i++)
        if (s[i] != prefix[i]) return false;
    return true;
}

// The string queries fill a 256-byte buffer; a failed query leaves it empty.
void queryString(UINT action, char16_t (&buffer)[128]) {
    buffer[0] = u'\0';
    if (!SystemParametersInfoW(action, sizeof buffer, buffer, 0)) buffer[0] = u'\0';
    buffer[127] = u'\0';
}

constexpr uint32_t ramSizeStep = 0x800000; // the automatic size is a multiple of 8 MB

} // namespace

std::span<const MachineRow> machineRows() {
    return kMachines;
}

const MachineRow& machineRow(uint32_t type) {
    for (const MachineRow& row : kMachines)
        if (row.type == type) return row;
    return kUnknownMachine;
}

const char* asic3GpioName(const MachineRow& row, unsigned pin) {
    return pin < row.asic3GpioNames.size() ? row.asic3GpioNames[pin] : "?";
}

uint32_t detectMachineType() {
    char16_t oem[128];
    char16_t platform[128];
    queryString(SPI_GETOEMINFO, oem);
    queryString(SPI_GETPLATFORMTYPE, platform);
    uint32_t result = 0;
    for (const MachineRow& row : kMachines)
        for (const char16_t* prefix : row.oemPrefixes)
            if (beginsWith(oem, prefix) && beginsWith(platform, row.platformPrefix))
                result = row.type;
    return result;
}

void detectRamSize() {
    MEMORYSTATUS memory{};
    memory.dwLength = sizeof memory;
    GlobalMemoryStatus(&memory);
    STORE_INFORMATION store{};
    if (!GetStoreInformation(&store)) store = {};

    // Before Windows CE 5 the object store is carved out of RAM and not
    // counted in the total physical memory; put the two back together.
    uint32_t& ramSize = machineIdentity.ramSize;
    ramSize = (memory.dwTotalPhys + store.dwStoreSize + ramSizeStep - 1) & ~(ramSizeStep - 1);

    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExW(&version) && version.dwMajorVersion > 4) ramSize = memory.dwTotalPhys;
}

void applyMachineDefaults(uint32_t machineType) {
    const MachineRow& row = machineRow(machineType);
    if (row.asic3) machineIdentity.asic3 = *row.asic3;
    if (row.ramSize) machineIdentity.ramSize = row.ramSize;
}
