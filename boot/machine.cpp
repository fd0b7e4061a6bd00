// The machine type the boot settles on, and the frame buffer it draws on.
#include "boot/machine.h"

#include <optional>

#include "board/machine_identity.h"
#include "boot/settings.h"
#include "memory/translate.h"
#include "output/output.h"
#include "output/program.h"
#include "platform/thread.h"
#include "platform/wince.h"

namespace {

// The geometry the display driver gave last.
FrameBufferGeometry lastFrameBuffer;
plat::Mutex lastFrameBufferLock;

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

BootFrameBuffer queryFrameBuffer() {
    const std::optional<FrameBufferGeometry> answer = frameBufferGeometry(queryFrameBufferDriver());
    FrameBufferGeometry geometry;
    {
        plat::Lock guard(lastFrameBufferLock);
        if (answer) lastFrameBuffer = *answer;
        geometry = lastFrameBuffer;
    }
    return {geometry, virtToPhys(geometry.address)};
}

void forgetFrameBuffer() {
    plat::Lock guard(lastFrameBufferLock);
    lastFrameBuffer = {};
}

// VRAM: the frame buffer's physical address.
uint32_t varVram(bool write, const uint32_t*, uint32_t) {
    if (write) return 0;
    return queryFrameBuffer().phys;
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
