// Machine type, RAM size and frame buffer: what the Linux boot needs to know
// about the handheld, found from what Windows CE reports.

#include "boot/machine.h"

#include "board/machine_identity.h"
#include "boot/settings.h"
#include "memory/translate.h"
#include "output/output.h"
#include "platform/wince.h"

FrameBufferInfo frameBufferInfo = {};

namespace {

// A machine is recognised by the start of its OEM information string, on a
// Pocket PC platform. Later rows win over earlier ones.
struct MachineRow {
    const char16_t* oemPrefix;
    uint32_t machineType;
};
// The numbers are ARM Linux machine types.
const MachineRow machineRows[] = {
    {u"PU10", 855}, {u"PM10", 875},  {u"PH10A", 448}, {u"PH10B", 448},         {u"PH20", 766},
    {u"PA10", 959}, {u"PH10C", 999}, {u"PH10D", 999}, {u"hp iPAQ hw65", 1003},
};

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

// The ASIC3 companion's placement and the RAM size a machine needs.
struct MachineDefaults {
    uint32_t machineType;
    bool setAsic3;
    uint32_t asic3GpioBase;
    uint32_t asic3SdioBase;
    uint32_t asic3BusShift;
    uint32_t ramSize; // 0: keep the detected size
};
const MachineDefaults machineDefaults[] = {
    {448, true, 0x0D800000, 0x0C800000, 2, 0},          {766, true, 0x0C000000, 0x0E000000, 1, 0},
    {855, true, 0x10000000, 0x0C000000, 1, 0x04000000}, {959, false, 0, 0, 0, 0x04000000},
    {1003, true, 0x10000000, 0x0C000000, 1, 0},
};

constexpr uint32_t ramSizeStep = 0x800000; // the automatic size is a multiple of 8 MB

// Settles MTYPE from the detected type: steps shared by BOOT2 and BOOT3,
// which differ in the text printed when a detected type replaces MTYPE.
bool settleMachineType(const char16_t* replacedText) {
    const uint32_t detectedMachineType = machineIdentity.detectedMachineType;
    uint32_t& mtype = bootSettings.machineType;
    if (detectedMachineType == 0 && mtype == 0) {
        conAlert(u"<0>undefined MTYPE");
        return false;
    }
    if (detectedMachineType != 0 && mtype == 0) {
        mtype = detectedMachineType;
    } else if (detectedMachineType != 0 && mtype != detectedMachineType) {
        conPrintf(replacedText, detectedMachineType, mtype);
        logAppend(replacedText, detectedMachineType, mtype);
        mtype = detectedMachineType;
    }
    return true;
}

} // namespace

uint32_t detectMachineType() {
    char16_t oem[128];
    char16_t platform[128];
    queryString(SPI_GETOEMINFO, oem);
    queryString(SPI_GETPLATFORMTYPE, platform);
    uint32_t result = 0;
    for (const MachineRow& row : machineRows)
        if (beginsWith(oem, row.oemPrefix) && beginsWith(platform, u"PocketPC"))
            result = row.machineType;
    return result;
}

void applyMachineDefaults(uint32_t machineType) {
    for (const MachineDefaults& d : machineDefaults) {
        if (d.machineType != machineType) continue;
        if (d.setAsic3) {
            machineIdentity.asic3 = {d.asic3GpioBase, d.asic3SdioBase, d.asic3BusShift};
        }
        if (d.ramSize) machineIdentity.ramSize = d.ramSize;
    }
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

uint32_t queryFrameBuffer() {
    HDC dc = GetDC(nullptr);
    RawFrameBufferInfo raw{};
    int rawResult =
        ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, sizeof raw, reinterpret_cast<char*>(&raw));
    GXDeviceInfo gx{};
    gx.idVersion = 100;
    int gxResult = ExtEscape(dc, GETGXINFO, 0, nullptr, sizeof gx, reinterpret_cast<char*>(&gx));
    ReleaseDC(nullptr, dc);

    if (rawResult != 0)
        frameBufferInfo = {raw.pFramePointer, uint32_t(raw.cxPixels), uint32_t(raw.cyPixels),
                           raw.wBPP};
    else if (gxResult != 0)
        frameBufferInfo = {gx.pvFrameBuffer, gx.cxWidth, gx.cyHeight, gx.cBPP};
    return virtToPhys(frameBufferInfo.address);
}

// VRAM: the frame buffer's physical address.
uint32_t varVram(bool write, const uint32_t*, uint32_t) {
    if (write) return 0;
    return queryFrameBuffer();
}

bool resolveBootMachineType() {
    if (!settleMachineType(u"override MTYPE=%d (%d)")) return false;
    uint32_t& mtype = bootSettings.machineType;
    uint32_t force = bootSettings.forcedMachineType;
    if (force != 0) {
        conPrintf(u"force MTYPE=%d (%d)", force, mtype);
        logAppend(u"force MTYPE=%d (%d)", force, mtype);
        mtype = force;
    }
    conPrintf(u"boot MTYPE=%d", mtype);
    logAppend(u"boot MTYPE=%d", mtype);
    return true;
}

void boot3Command() {
    if (!settleMachineType(u"forcing MTYPE=%d (%d)")) return;
    uint32_t mtype = bootSettings.machineType;
    conPrintf(u"MTYPE=%d", mtype);
    logAppend(u"MTYPE=%d", mtype);

    // Where the program's resource with the low-level source text was loaded.
    HRSRC resource =
        FindResourceW(programInstance, MAKEINTRESOURCEW(IDR_LOWLEVEL_SOURCE), RT_RCDATA);
    DWORD size = resource ? SizeofResource(programInstance, resource) : 0;
    HGLOBAL loaded = resource ? LoadResource(programInstance, resource) : nullptr;
    if (loaded)
        conPrintf(u"RCDATA=0x%8.8x siz=%d", ResourceDeviceAddress(loaded), size);
    else
        conPrintf(u"kernel2 RCDATA load failed");
}
