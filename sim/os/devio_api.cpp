// Device files, serial ports, notification LEDs, device power requirements
// (platform/wince/devio.h) and wave audio (platform/wince/wave.h) of the
// simulated handheld. Every call serves Handheld::current() and fails
// cleanly without one.
#include <string>

#include "platform/wince/devio.h"
#include "platform/wince/wave.h"
#include "sim/handheld.h"
#include "sim/os/audio.h"
#include "sim/os/devicefiles.h"
#include "sim/os/store_files.h"

namespace {

// Looked up anew by each call below, which tests the result for null before using it.
sim::Handheld* machine() {
    return sim::Handheld::current();
}

} // namespace

// --- Device files and serial ports -------------------------------------------------

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD shareMode, void* security,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile) {
    auto* m = machine();
    // A name that is not a device name goes to the store files, without the share mode, flags or
    // template.
    if (m && name && !sim::isDeviceFileName(name))
        return sim::openStoreFile(name, access, creationDisposition);
    // What is left is a device name, or a missing machine or name. An open does not create a
    // driver, so only OPEN_EXISTING is accepted; a device the profile does not list fails in open
    // itself.
    if (!m || !name || creationDisposition != OPEN_EXISTING) return INVALID_HANDLE_VALUE;
    return m->deviceFiles().open(name, access, shareMode);
}

BOOL GetCommState(HANDLE port, DCB* dcb) {
    auto* m = machine();
    // && binds tighter than ?:, so a missing machine gives FALSE without the call. A null dcb is
    // refused inside getCommState.
    return m && m->deviceFiles().getCommState(port, dcb) ? TRUE : FALSE;
}

BOOL SetCommState(HANDLE port, const DCB* dcb) {
    auto* m = machine();
    // The method takes a reference, so null has to be caught before the pointer is followed.
    return m && dcb && m->deviceFiles().setCommState(port, *dcb) ? TRUE : FALSE;
}

BOOL EscapeCommFunction(HANDLE port, DWORD function) {
    auto* m = machine();
    return m && m->deviceFiles().escapeCommFunction(port, function) ? TRUE : FALSE;
}

BOOL GetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) {
    auto* m = machine();
    return m && m->deviceFiles().getCommTimeouts(port, timeouts) ? TRUE : FALSE;
}

BOOL SetCommTimeouts(HANDLE port, const COMMTIMEOUTS* timeouts) {
    auto* m = machine();
    return m && timeouts && m->deviceFiles().setCommTimeouts(port, *timeouts) ? TRUE : FALSE;
}

BOOL SetCommMask(HANDLE port, DWORD eventMask) {
    auto* m = machine();
    return m && m->deviceFiles().setCommMask(port, eventMask) ? TRUE : FALSE;
}

BOOL PurgeComm(HANDLE port, DWORD flags) {
    auto* m = machine();
    return m && m->deviceFiles().purgeComm(port, flags) ? TRUE : FALSE;
}

// --- Notification LEDs and power requirements ---------------------------------------

BOOL NLedSetDevice(UINT infoId, void* info) {
    auto* m = machine();
    // The id tells what info points to, so it is checked before the cast.
    if (!m || infoId != NLED_SETTINGS_INFO_ID || !info) return FALSE;
    return m->deviceFiles().setLed(*static_cast<const NLED_SETTINGS_INFO*>(info)) ? TRUE : FALSE;
}

HANDLE SetPowerRequirement(LPCWSTR device, CEDEVICE_POWER_STATE state, DWORD deviceFlags,
                           LPCWSTR systemState, DWORD stateFlags) {
    auto* m = machine();
    // Only requests that name a device through POWER_NAME are served; systemState and stateFlags
    // have no effect. A state outside 0 to 4 gives null from requirePower.
    if (!m || !device || !(deviceFlags & POWER_NAME)) return nullptr;
    return m->deviceFiles().requirePower(device, state);
}

DWORD ReleasePowerRequirement(HANDLE requirement) {
    // The result is a Win32 error code, not a BOOL, so 0 means success; 6 also stands for a
    // missing machine.
    constexpr DWORD kSuccess = 0, kInvalidHandle = 6;
    auto* m = machine();
    return m && m->deviceFiles().releasePower(requirement) ? kSuccess : kInvalidHandle;
}

// --- Wave audio ---------------------------------------------------------------------

UINT waveInGetNumDevs() {
    auto* m = machine();
    return m ? m->audio().inDevices() : 0;
}

UINT waveOutGetNumDevs() {
    auto* m = machine();
    return m ? m->audio().outDevices() : 0;
}

MMRESULT waveOutOpen(HWAVEOUT* waveOut, UINT deviceId, const WAVEFORMATEX* format, DWORD callback,
                     DWORD instance, DWORD flags) {
    auto* m = machine();
    // Opening without a machine reports a missing driver; the calls below, which already take a
    // handle, report an invalid handle instead.
    if (!m) return MMSYSERR_NODRIVER;
    // Only the polling form: no callback, no window, no event.
    if (callback || flags) return MMSYSERR_INVALPARAM;
    // instance is left out, since it would only be passed to a callback.
    return m->audio().open(waveOut, deviceId, format);
}

MMRESULT waveOutPrepareHeader(HWAVEOUT waveOut, WAVEHDR* header, UINT size) {
    auto* m = machine();
    // header and size go on as given; this layer checks only that a machine exists.
    return m ? m->audio().prepare(waveOut, header, size) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutWrite(HWAVEOUT waveOut, WAVEHDR* header, UINT size) {
    auto* m = machine();
    return m ? m->audio().write(waveOut, header, size) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutUnprepareHeader(HWAVEOUT waveOut, WAVEHDR* header, UINT size) {
    auto* m = machine();
    return m ? m->audio().unprepare(waveOut, header, size) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutReset(HWAVEOUT waveOut) {
    auto* m = machine();
    return m ? m->audio().reset(waveOut) : MMSYSERR_INVALHANDLE;
}

MMRESULT waveOutClose(HWAVEOUT waveOut) {
    auto* m = machine();
    return m ? m->audio().close(waveOut) : MMSYSERR_INVALHANDLE;
}
