// The system information dumpers: what Windows CE reports about memory, the
// device, its processes and modules, the frame buffer and the battery.
#include "dumpers/sysinfo.h"

#include <algorithm>
#include <cstring>

#include "board/frame_buffer.h"
#include "board/machine_identity.h"
#include "memory/physmap.h"
#include "memory/translate.h"
#include "output/output.h"
#include "platform/thread.h"
#include "platform/wince.h"

namespace {

constexpr DWORD kMemoryDivisionRequest = 128; // object store pages the dump asks for
constexpr UINT kStringQuerySize = 256;        // bytes, as the string queries are given
constexpr int kNarrowSize = 4096;

// One string of SystemParametersInfoW, wide; empty when the query fails.
struct WideString {
    WCHAR text[kStringQuerySize];
};

void queryString(UINT action, WideString& s) {
    std::memset(&s, 0, sizeof s);
    if (!SystemParametersInfoW(action, kStringQuerySize, s.text, 0)) s.text[0] = 0;
    s.text[kStringQuerySize - 1] = 0;
}

// UTF-8 of a wide string with its terminator, into out (cleared first).
void toUtf8(const WCHAR* wide, char* out, int outSize) {
    std::memset(out, 0, size_t(outSize));
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, out, outSize, nullptr, nullptr);
    out[outSize - 1] = 0;
}

// A Toolhelp snapshot, closed when the dump is done with it, also when a
// line cannot be printed (the console's client has gone).
class Snapshot {
  public:
    explicit Snapshot(DWORD what) : handle_(CreateToolhelp32Snapshot(what, 0)) {}
    ~Snapshot() {
        if (taken()) CloseToolhelp32Snapshot(handle_);
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    bool taken() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE handle() const { return handle_; }

  private:
    HANDLE handle_;
};

// A process handle, closed likewise.
struct ProcessHandle {
    HANDLE h;
    ~ProcessHandle() {
        if (h) CloseHandle(h);
    }
};

// The processes of a snapshot, one "ps:" line each; with toConsole also the
// wide line on the console. The handle opened for the hand column is closed
// again: the dump keeps none.
void listProcesses(dumpPrinter printer, void* stream, HANDLE snapshot, bool toConsole) {
    char name[kNarrowSize];
    PROCESSENTRY32 entry;
    std::memset(&entry, 0, sizeof entry);
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more;
         more = Process32Next(snapshot, &entry)) {
        const ProcessHandle hand{OpenProcess(0, FALSE, entry.th32ProcessID)};
        const uint32_t handValue = uint32_t(reinterpret_cast<uintptr_t>(hand.h));
        entry.szExeFile[259] = 0;
        toUtf8(entry.szExeFile, name, kNarrowSize - 1);
        printer(stream, "ps: pid=%x ppid=%x pmem=%x hand=%x procname=%hs\n", entry.th32ProcessID,
                entry.th32ParentProcessID, entry.th32MemoryBase, handValue, name);
        if (toConsole)
            conPrintf(u"ps: pid=%x ppid=%x pmem=%x hand=%x procname=%s\n", entry.th32ProcessID,
                      entry.th32ParentProcessID, entry.th32MemoryBase, handValue,
                      static_cast<const char16_t*>(entry.szExeFile));
    }
}

void frameBufferLines(dumpPrinter printer, void* stream) {
    const FrameBufferQuery q = queryFrameBufferDriver();
    const std::string raw = rawFrameBufferLine(q.raw, virtToPhys(q.raw.pFramePointer));
    printer(stream, "%hs\n", raw);
    conPrintf(u"%hs", raw);
    const std::string gx = gxFrameBufferLine(q.gx, virtToPhys(q.gx.pvFrameBuffer));
    printer(stream, "%hs\n", gx);
    conPrintf(u"%hs", gx);
}

// --- The audio output test ---------------------------------------------------------

// The test's format, header and buffer: the device owns the header and the
// buffer while it plays them, so they outlive the call.
struct TestSound {
    WAVEFORMATEX format;
    HWAVEOUT device = nullptr;
    WAVEHDR header;
    DWORD buffer = 0; // device address, 0 when none
    DWORD size = 0;
};
TestSound testSound;
// Both command threads may run the test; the lock is held for the wave and
// memory calls only, never while the sound plays.
plat::Mutex testSoundLock;

// Gives back what the previous test still holds: a sound still playing is
// stopped; the header, the device and the buffer are released.
void releaseTestSound() {
    TestSound& t = testSound;
    if (t.device) {
        if (t.header.dwFlags & WHDR_PREPARED) {
            if (waveOutUnprepareHeader(t.device, &t.header, sizeof t.header) ==
                WAVERR_STILLPLAYING) {
                waveOutReset(t.device);
                waveOutUnprepareHeader(t.device, &t.header, sizeof t.header);
            }
        }
        if (waveOutClose(t.device) == WAVERR_STILLPLAYING) {
            waveOutReset(t.device);
            waveOutClose(t.device);
        }
        t.device = nullptr;
    }
    if (t.buffer) {
        VirtualFree(t.buffer, 0, MEM_DECOMMIT);
        VirtualFree(t.buffer, 0, MEM_RELEASE);
        t.buffer = 0;
    }
    std::memset(&t.header, 0, sizeof t.header);
}

} // namespace

// --- Memory figures ------------------------------------------------------------------

uint32_t physMemoryPages() {
    MEMORYSTATUS status;
    std::memset(&status, 0, sizeof status);
    status.dwLength = sizeof status;
    GlobalMemoryStatus(&status);
    return status.dwTotalPhys >> 12;
}

uint32_t storeSizePages() {
    STORE_INFORMATION store;
    std::memset(&store, 0, sizeof store);
    GetStoreInformation(&store);
    return uint32_t(int32_t(store.dwStoreSize) / 4096);
}

uint32_t storeDivisionPages() {
    DWORD store = 0, ram = 0, pageSize = 0;
    GetSystemMemoryDivision(&store, &ram, &pageSize);
    return store;
}

uint32_t ramDivisionPages() {
    DWORD store = 0, ram = 0, pageSize = 0;
    GetSystemMemoryDivision(&store, &ram, &pageSize);
    return ram;
}

// --- The dumpers -----------------------------------------------------------------------

int32_t dumpWinceInfo(dumpPrinter printer, void* stream, const uint32_t*) {
    printer(stream, "Wince information\n");

    DWORD store = 0, ram = 0, pageSize = 0;
    GetSystemMemoryDivision(&store, &ram, &pageSize);
    const DWORD perm = GetCurrentPermissions();
    printer(stream, "curr_perm: %08x, memdiv: rdisk= %d ram= %d pagesize= %d\n", perm, store, ram,
            pageSize);
    printer(stream, "memdiv1:  rdisk= %d of %d ram= %d of %d\n", storeDivisionPages(),
            storeSizePages(), ramDivisionPages(), physMemoryPages());
    const DWORD r = SetSystemMemoryDivision(kMemoryDivisionRequest);
    printer(stream, "memdiv2: %d rdisk= %d of %d ram= %d of %d\n", r, storeDivisionPages(),
            storeSizePages(), ramDivisionPages(), physMemoryPages());

    char narrow[kNarrowSize];
    WideString oem;
    queryString(SPI_GETOEMINFO, oem);
    const int count = WideCharToMultiByte(CP_UTF8, 0, oem.text, -1, nullptr, 0, nullptr, nullptr);
    printer(stream, "OEMINFO: ncha=%d\n", count);
    toUtf8(oem.text, narrow, kNarrowSize);
    printer(stream, "OEMINFO: %hs\n", narrow);
    conPrintf(u"OEMINFO: %s\n", static_cast<const char16_t*>(oem.text));

    WideString platform;
    queryString(SPI_GETPLATFORMTYPE, platform);
    toUtf8(platform.text, narrow, kNarrowSize);
    printer(stream, "PLATFORMTYPE: %hs\n", narrow);
    conPrintf(u"PLATFORMTYPE: %s\n", static_cast<const char16_t*>(platform.text));

    // The type detectMachineType found at start-up from the same strings.
    printer(stream, "machine_id:%d\n", machineIdentity.detectedMachineType);
    printer(stream, "audio_innum=%d, audio_outnum=%d\n", waveInGetNumDevs(), waveOutGetNumDevs());
    audioOutputTest();

    {
        AllProcessAccess access;
        const Snapshot snapshot(TH32CS_SNAPHEAPLIST | TH32CS_SNAPPROCESS);
        if (!snapshot.taken()) {
            conPrintf(u"32snapshot failed\n");
            return 1;
        }
        listProcesses(printer, stream, snapshot.handle(), true);
    }

    conPrintf(u"-----------------");
    frameBufferLines(printer, stream);
    return 1;
}

int32_t dumpProcesses(dumpPrinter printer, void* stream, const uint32_t*) {
    const Snapshot snapshot(TH32CS_SNAPHEAPLIST | TH32CS_SNAPPROCESS);
    if (!snapshot.taken()) return 1;
    AllProcessAccess access;
    listProcesses(printer, stream, snapshot.handle(), false);
    return 1;
}

int32_t dumpModules(dumpPrinter printer, void* stream, const uint32_t*) {
    const Snapshot snapshot(TH32CS_SNAPHEAPLIST | TH32CS_SNAPPROCESS | TH32CS_SNAPTHREAD |
                            TH32CS_SNAPMODULE);
    if (!snapshot.taken()) return 1;
    AllProcessAccess access;
    MODULEENTRY32 m;
    std::memset(&m, 0, sizeof m);
    m.dwSize = sizeof m;
    for (BOOL more = Module32First(snapshot.handle(), &m); more;
         more = Module32Next(snapshot.handle(), &m)) {
        m.szModule[259] = 0;
        m.szExePath[259] = 0;
        printer(stream,
                "%4d fl=%08lx mid=%08lx pid=%08lx gusg=%3d pusg=%08lx base=%08lx size=%08lx "
                "hmod=%08lx mod=%ls exe=%ls\n",
                m.dwSize, m.dwFlags, m.th32ModuleID, m.th32ProcessID, m.GlblcntUsage,
                m.ProccntUsage, m.modBaseAddr, m.modBaseSize, m.hModule,
                static_cast<const char16_t*>(m.szModule),
                static_cast<const char16_t*>(m.szExePath));
    }
    return 1;
}

int32_t dumpPowerStatus(dumpPrinter printer, void* stream, const uint32_t*) {
    printer(stream, "devices:\n");
    SYSTEM_POWER_STATUS_EX2 s;
    std::memset(&s, 0, sizeof s);
    if (GetSystemPowerStatusEx2(&s, sizeof s, FALSE) == 0) {
        conAlert(u"GetSystemPowerStatusEx2");
        return 0;
    }
    printer(stream,
            "%5d %5d %5d %5d %5d %5d %5d %5d %5d %5d %5d %5d %5d  %5d %5d %5d %5d %5d %5d %5d "
            "%5d\n",
            GetTickCount(), unsigned(s.BatteryFlag), unsigned(s.BatteryLifePercent),
            unsigned(uint16_t(s.BatteryVoltage)), s.BatteryCurrent, s.BatteryAverageCurrent,
            s.BatteryTemperature, unsigned(s.ACLineStatus), unsigned(s.Reserved1),
            s.BatteryLifeTime, s.BatteryFullLifeTime, unsigned(s.Reserved2),
            unsigned(s.BackupBatteryFlag), unsigned(s.BackupBatteryLifePercent),
            unsigned(s.Reserved3), s.BackupBatteryLifeTime, s.BackupBatteryFullLifeTime,
            s.BatteryAverageInterval, s.BatterymAHourConsumed, s.BackupBatteryVoltage,
            unsigned(s.BatteryChemistry));
    return 1;
}

void killProcess(uint32_t handle) {
    AllProcessAccess access;
    conPrintf(u"kill: hand=%x", handle);
    if (handle == 0) return;
    // Ending the program's own process would end it under the command (and
    // the console) that asked.
    if (handle == GetCurrentProcessId()) {
        conPrintf(u"kill: not ending the program's own process");
        return;
    }
    TerminateProcess(reinterpret_cast<HANDLE>(uintptr_t(handle)), 0);
}

void audioOutputRelease() {
    plat::Lock lock(testSoundLock);
    releaseTestSound();
}

void audioOutputTest() {
    plat::Lock lock(testSoundLock);
    releaseTestSound();
    TestSound& t = testSound;

    WAVEFORMATEX& f = t.format;
    std::memset(&f, 0, sizeof f);
    f.wFormatTag = WAVE_FORMAT_PCM;
    f.nChannels = 1;
    f.nSamplesPerSec = 8000;
    f.wBitsPerSample = 8;
    f.nBlockAlign = WORD((f.nChannels * f.wBitsPerSample + 7) / 8);
    f.nAvgBytesPerSec = f.nBlockAlign * f.nSamplesPerSec;
    f.cbSize = 0;

    MMRESULT r = waveOutOpen(&t.device, WAVE_MAPPER, &f, 0, 0, 0);
    logAppend(u"result waveOutOpen %d\n", r);
    if (r != MMSYSERR_NOERROR) t.device = nullptr;

    t.size = f.nAvgBytesPerSec * 8; // eight seconds
    t.buffer = VirtualAlloc(0, t.size, MEM_COMMIT, PAGE_READWRITE);
    logAppend(u"result VirtualAlloc %p\n", t.buffer);
    if (!t.buffer) return;

    static const uint8_t zeros[4096] = {};
    for (DWORD off = 0; off < t.size; off += sizeof zeros)
        dev::copyToDevice(t.buffer + off, zeros, std::min<DWORD>(sizeof zeros, t.size - off));

    std::memset(&t.header, 0, sizeof t.header);
    t.header.lpData = t.buffer;
    t.header.dwBufferLength = t.size;
    r = waveOutPrepareHeader(t.device, &t.header, sizeof t.header);
    logAppend(u"result waveOutPrepareHeader %d\n", r);
    r = waveOutWrite(t.device, &t.header, sizeof t.header);
    logAppend(u"result waveOutWrite %d\n", r);
}
