// The table that binds each function a loaded executable imports to the
// simulated service the Linux build calls directly. Each row marshals one
// call: scalars from the arguments, UTF-16 texts and the platform's
// documented records read from and written to guest memory (page by page
// through the process's tables), 32-bit guest handles for host ones; then
// the same service, then r0.
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/wince.h"
#include "sim/os/exe_process.h"
#include "sim/os/kernel.h"
#include "sim/os/objects.h"
#include "sim/os/store_files.h"

namespace sim {

namespace {

using Call = ExeCall;

// A record whose host layout is the platform's: read (when in) before the
// call and written back (when out) after it, if its pointer is not null.
template <class R, size_t GuestSize> struct Record {
    // Record moves its value as raw bytes, so a host struct with other padding or wider fields
    // would shift each field after the difference in guest memory. Checking the size at compile
    // time catches that before a call can run.
    static_assert(sizeof(R) == GuestSize, "the record's layout is not the platform's");
    Call& c;
    uint32_t va;
    R value{};
    // With in false the value starts zeroed, so fields the service leaves alone reach the guest as
    // zeros when out() runs. Pass true where the caller fills in part of the record first, such as
    // its size field, or where the service takes the record as input.
    Record(Call& call, uint32_t address, bool in) : c(call), va(address) {
        if (va && in) c.process.memory().read(va, &value, sizeof value);
    }
    // A null guest pointer must reach the service as null, so that the service itself decides
    // whether that is an error.
    R* get() { return va ? &value : nullptr; }
    void out() {
        if (va) c.process.memory().write(va, &value, sizeof value);
    }
};

// A word the service writes (DWORD*, int*, ULONG*).
struct OutWord {
    Call& c;
    uint32_t va;
    uint32_t value = 0;
    // Without in the word starts at 0, and out() stores that 0 if the service writes nothing.
    // In/out arguments, such as the high half of a file distance or the length given to accept,
    // need in set.
    OutWord(Call& call, uint32_t address, bool in = false) : c(call), va(address) {
        if (va && in) value = c.process.memory().read32(va);
    }
    // T has to be a 32-bit type, since the service writes straight into value and nothing lies
    // behind it that may be overwritten.
    template <class T> T* get() { return va ? reinterpret_cast<T*>(&value) : nullptr; }
    void out() {
        if (va) c.process.memory().write32(va, value);
    }
};

// A text argument: null stays null; an ordinal (MAKEINTRESOURCE) stays an
// ordinal.
struct Text16 {
    std::u16string text;
    const char16_t* ptr = nullptr;
    // ptr points into this object's own text, so the object must stay alive, and must not be
    // copied or moved, until the service returns. With ordinals set, an address below 0x10000 is
    // passed on as a number and no guest memory is read: 0x65 becomes the pointer value 0x65.
    Text16(Call& c, uint32_t va, bool ordinals = false) {
        if (va == 0) return;
        if (ordinals && va < 0x10000) {
            ptr = reinterpret_cast<const char16_t*>(uintptr_t(va));
            return;
        }
        text = c.process.memory().readText16(va);
        ptr = text.c_str();
    }
};

// A buffer the service fills (at most size bytes), copied out afterwards.
struct Buffer {
    Call& c;
    uint32_t va;
    std::vector<uint8_t> bytes;
    // The size is in bytes, so callers with UTF-16 buffers double their character count first. A
    // null address gives an empty vector and a null get(), whatever size was asked for. With in
    // set, bytes the service does not touch are written back as they were.
    Buffer(Call& call, uint32_t address, uint32_t size, bool in = false)
        : c(call), va(address), bytes(address ? size : 0) {
        if (va && in && size) c.process.memory().read(va, bytes.data(), size);
    }
    template <class T = char> T* get() { return va ? reinterpret_cast<T*>(bytes.data()) : nullptr; }
    // The size is cut to what was allocated, so a count reported by a service can be passed here
    // directly without reading past the vector.
    void out(uint32_t size) {
        if (va && size)
            c.process.memory().write(va, bytes.data(), std::min<size_t>(size, bytes.size()));
    }
};

uint32_t a(Call& c, unsigned i) {
    return c.arg(i);
}
// The guest holds 32-bit numbers for host handles. This turns one back into the host handle; hp
// does the same with a cast to the wanted handle type, and g goes the other way for handles
// returned to the guest.
HANDLE h(Call& c, unsigned i) {
    return c.process.hostHandle(c.arg(i));
}
template <class T> T hp(Call& c, unsigned i) {
    return reinterpret_cast<T>(c.process.hostHandle(c.arg(i)));
}
uint32_t g(Call& c, const void* host) {
    return c.process.guestHandle(host);
}

// --- Kernel, memory, system information -------------------------------------
uint32_t sVirtualAlloc(Call& c) {
    // Addresses in this group pass through as plain 32-bit numbers, because the services take
    // guest addresses as such. Nothing is copied, unlike calls that hand over a record or a text.
    return VirtualAlloc(a(c, 0), a(c, 1), a(c, 2), a(c, 3));
}
uint32_t sVirtualCopy(Call& c) {
    return VirtualCopy(a(c, 0), a(c, 1), a(c, 2), a(c, 3));
}
uint32_t sVirtualFree(Call& c) {
    return VirtualFree(a(c, 0), a(c, 1), a(c, 2));
}
uint32_t sAllocPhysMem(Call& c) {
    OutWord physical(c, a(c, 4));
    const uint32_t r = AllocPhysMem(a(c, 0), a(c, 1), a(c, 2), a(c, 3), physical.get<ULONG>());
    physical.out();
    return r;
}
uint32_t sFreePhysMem(Call& c) {
    return FreePhysMem(a(c, 0));
}
uint32_t sForcePageout(Call&) {
    ForcePageout();
    return 0;
}
// The mode is kept in two places: the service's own state, which gives the old value returned
// here, and the process's record for this guest thread. Both have to change together.
uint32_t sSetKMode(Call& c) {
    const BOOL old = SetKMode(BOOL(a(c, 0)));
    c.process.setKernelMode(c.thread, a(c, 0) != 0);
    return uint32_t(old);
}
// Within the calling thread's run: the core goes on in the new mode.
bool qSetKMode(Call& c, uint32_t& r) {
    // Routines named q answer a call inside the thread's run: true means r holds the result, false
    // means the row's plain service has to take the call. Here the new mode must also be applied
    // to the running core, or the next guest instructions would still execute in the old one.
    r = sSetKMode(c);
    c.process.applyKernelMode(c.thread);
    return true;
}
uint32_t sSetProcPermissions(Call& c) {
    return SetProcPermissions(a(c, 0));
}
uint32_t sGetCurrentPermissions(Call&) {
    return GetCurrentPermissions();
}
uint32_t sGetVersionExW(Call& c) {
    // Read first because the caller states the record's size in its first field and the service
    // needs to see it. The 276 bytes are five 32-bit fields and a text of 128 UTF-16 units: 20 +
    // 256.
    Record<OSVERSIONINFOW, 276> r(c, a(c, 0), true);
    const BOOL ok = GetVersionExW(r.get());
    r.out();
    return uint32_t(ok);
}
uint32_t sGetSystemInfo(Call& c) {
    Record<SYSTEM_INFO, 36> r(c, a(c, 0), false);
    GetSystemInfo(r.get());
    r.out();
    return 0;
}
uint32_t sSystemParametersInfoW(Call& c) {
    // The second argument serves as the byte length of the parameter block. The block is read
    // before the call and written back whole after it, so one path covers actions that set a value
    // as well as those that get one.
    Buffer pv(c, a(c, 2), a(c, 1), true);
    const BOOL ok = SystemParametersInfoW(a(c, 0), a(c, 1), pv.get<void>(), a(c, 3));
    pv.out(a(c, 1));
    return uint32_t(ok);
}
uint32_t sGlobalMemoryStatus(Call& c) {
    Record<MEMORYSTATUS, 32> r(c, a(c, 0), true);
    GlobalMemoryStatus(r.get());
    r.out();
    return 0;
}
uint32_t sGetStoreInformation(Call& c) {
    Record<STORE_INFORMATION, 8> r(c, a(c, 0), false);
    const BOOL ok = GetStoreInformation(r.get());
    r.out();
    return uint32_t(ok);
}
uint32_t sGetSystemPowerStatusEx2(Call& c) {
    // The caller's length may be shorter than the record: only as much is
    // written back.
    Record<SYSTEM_POWER_STATUS_EX2, 56> r(c, 0, false);
    // The record above is built with address 0 and is used purely as host storage, so its out()
    // would do nothing; the write is done by hand below. A caller passing length 24 has the
    // service told 24, and if it returns 24, just 24 bytes reach guest memory. A return of 0
    // writes nothing.
    const uint32_t va = a(c, 0), length = a(c, 1);
    const DWORD n =
        GetSystemPowerStatusEx2(va ? &r.value : nullptr, std::min<uint32_t>(length, 56), a(c, 2));
    if (va && n) c.process.memory().write(va, &r.value, std::min<uint32_t>(n, 56));
    return n;
}
uint32_t sGetSystemTime(Call& c) {
    Record<SYSTEMTIME, 16> r(c, a(c, 0), false);
    GetSystemTime(r.get());
    r.out();
    return 0;
}
uint32_t sSystemTimeToFileTime(Call& c) {
    Record<SYSTEMTIME, 16> in(c, a(c, 0), true);
    Record<FILETIME, 8> out(c, a(c, 1), false);
    const BOOL ok = SystemTimeToFileTime(in.get(), out.get());
    out.out();
    return uint32_t(ok);
}
uint32_t sGetTickCount(Call&) {
    return GetTickCount();
}
uint32_t sSleep(Call& c) {
    Sleep(a(c, 0));
    return 0;
}
uint32_t sSleepTillTick(Call&) {
    SleepTillTick();
    return 0;
}

// The guest thread's start: a host routine that runs the guest function on
// the new host thread.
// Its handle can be waited for: an event that the thread sets when it ends.
struct GuestStart {
    ExeProcess* process;
    // Both are guest values, a code address and a word handed to it, and mean nothing to the host
    // until runThread uses them.
    uint32_t fn, parameter;
    HANDLE ended;
};
// Takes ownership of the GuestStart, which is freed when this routine ends. The event is set after
// the guest function has returned, so a waiter that wakes knows the guest code is finished.
DWORD runGuestStart(LPVOID p) {
    std::unique_ptr<GuestStart> s(static_cast<GuestStart*>(p));
    const DWORD code = s->process->runThread(s->fn, s->parameter);
    if (s->ended) EventModify(s->ended, EVENT_SET);
    return code;
}
uint32_t sCreateThread(Call& c) {
    OutWord id(c, a(c, 5));
    // The event is manual-reset and starts unset, so once the thread ends it stays set for each
    // later waiter. It is made before the thread because a short thread may finish before
    // setThreadEndEvent ties the two together; the wait still succeeds then.
    HANDLE ended = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    auto* start = new GuestStart{&c.process, a(c, 2), a(c, 3), ended};
    HANDLE t = CreateThread(nullptr, a(c, 1), runGuestStart, start, a(c, 4), id.get<DWORD>());
    // If no thread was made, runGuestStart will not run, so the start block and the event are
    // released here. Otherwise the block belongs to the new thread and must not be touched again
    // from this side.
    if (!t) {
        delete start;
        if (ended) CloseHandle(ended);
    } else if (ended) {
        setThreadEndEvent(t, ended);
    }
    id.out();
    return g(c, t);
}

// --- Kernel objects, thread-local slots, the process heap -----------------------
template <void (*F)(CRITICAL_SECTION*)> uint32_t section(Call& c) {
    // One template serves the four section calls that return nothing. F works on a host copy of
    // the 20-byte record, loaded before it and stored after it, so the section's state stays in
    // guest memory between calls.
    Record<CRITICAL_SECTION, 20> r(c, a(c, 0), true);
    F(r.get());
    r.out();
    return 0;
}
// Within the run: a section that is free (or the caller's), and leaving it.
bool qEnterCriticalSection(Call& c, uint32_t& r) {
    Record<CRITICAL_SECTION, 20> section(c, a(c, 0), true);
    // A section held by another thread would need a wait, which must not happen inside the run.
    // Nothing has been written back at this point, so the plain EnterCriticalSection row starts
    // from unchanged guest memory.
    if (!TryEnterCriticalSection(section.get())) return false;
    section.out();
    r = 0;
    return true;
}
// Turns a plain service into a quick routine that accepts each call. Use it just for services that
// do not wait and need nothing done to the running core, since true means the plain path is
// skipped.
template <uint32_t (*F)(Call&)> bool always(Call& c, uint32_t& r) {
    r = F(c);
    return true;
}
uint32_t sCreateEventW(Call& c) {
    Text16 name(c, a(c, 3));
    // The security attributes, argument 0, are not read; the service gets null for them. A null
    // name makes an unnamed event.
    return g(c, CreateEventW(nullptr, BOOL(a(c, 1)), BOOL(a(c, 2)), name.ptr));
}
uint32_t sEventModify(Call& c) {
    return uint32_t(EventModify(h(c, 0), a(c, 1)));
}
uint32_t sWaitForSingleObject(Call& c) {
    return WaitForSingleObject(h(c, 0), a(c, 1));
}
uint32_t sTlsAlloc(Call&) {
    return TlsAlloc();
}
uint32_t sTlsGetValue(Call& c) {
    // Slots hold 32-bit guest values, widened to a host pointer when set and narrowed again here,
    // so the round trip loses nothing. Guest threads run on their own host threads, which is what
    // keeps their slots apart.
    return uint32_t(reinterpret_cast<uintptr_t>(TlsGetValue(a(c, 0))));
}
uint32_t sTlsSetValue(Call& c) {
    return uint32_t(TlsSetValue(a(c, 0), reinterpret_cast<LPVOID>(uintptr_t(a(c, 1)))));
}
uint32_t sGetLastError(Call&) {
    return GetLastError();
}
uint32_t sLocalAlloc(Call& c) {
    // The block comes from the process's own heap, so the result is an address the guest can use
    // directly. Of the flags, just the zero-fill one has an effect.
    return c.process.heap().allocate(a(c, 1), (a(c, 0) & LMEM_ZEROINIT) != 0);
}
uint32_t sLocalFree(Call& c) {
    // Null on success, else the block given.
    return a(c, 0) == 0 || c.process.heap().release(a(c, 0)) ? 0 : a(c, 0);
}
uint32_t sCloseHandle(Call& c) {
    return uint32_t(CloseHandle(h(c, 0)));
}
uint32_t sSetThreadPriority(Call& c) {
    return uint32_t(SetThreadPriority(h(c, 0), int(a(c, 1))));
}
uint32_t sGetModuleFileNameW(Call& c) {
    Buffer name(c, a(c, 1), a(c, 2) * 2);
    const DWORD n = GetModuleFileNameW(hp<HMODULE>(c, 0), name.get<char16_t>(), a(c, 2));
    // The service's count leaves out the terminator, so one more character is copied, but no more
    // than the caller's buffer holds. With room for 260, a 10-character name writes 11 * 2 = 22
    // bytes, and a count of 260 writes 520.
    name.out(std::min<uint32_t>(n + 1, a(c, 2)) * 2);
    return n;
}
uint32_t sOutputDebugStringW(Call& c) {
    Text16 text(c, a(c, 0));
    OutputDebugStringW(text.ptr);
    return 0;
}
// Within the run while nobody listens: the text goes nowhere.
bool qOutputDebugStringW(Call& c, uint32_t& r) {
    // When a debugger listens, the text has to be read and delivered, so the call falls through to
    // the plain service.
    if (c.process.machine().kernel().debugListened()) return false;
    r = 0;
    return true;
}
uint32_t sWideCharToMultiByte(Call& c) {
    // A negative length means the text ends at its zero, and the result then counts the terminator
    // too. A length of 0 or more is read exactly, zeros included, because such a text need not be
    // terminated.
    const int wideLength = int(a(c, 3));
    std::u16string wide;
    if (a(c, 2)) {
        if (wideLength < 0) {
            wide = c.process.memory().readText16(a(c, 2));
            wide.push_back(0);
        } else {
            wide.resize(size_t(wideLength));
            c.process.memory().read(a(c, 2), wide.data(), uint32_t(wideLength) * 2);
        }
    }
    const int narrowSize = int(a(c, 5));
    Buffer narrow(c, a(c, 4), narrowSize > 0 ? uint32_t(narrowSize) : 0);
    std::string defaultChar;
    if (a(c, 6)) defaultChar = c.process.memory().readText8(a(c, 6));
    OutWord usedDefault(c, a(c, 7));
    const int n = WideCharToMultiByte(
        a(c, 0), a(c, 1), a(c, 2) ? wide.c_str() : nullptr, wideLength < 0 ? -1 : wideLength,
        narrow.get(), narrowSize, a(c, 6) ? defaultChar.c_str() : nullptr, usedDefault.get<BOOL>());
    // With a size of 0 the service returns the space needed rather than a count written, so
    // nothing may be copied. For "abc" with length -1, size 0 returns 4 and leaves guest memory
    // alone; size 16 also returns 4 and writes those 4 bytes.
    if (narrowSize > 0 && n > 0) narrow.out(uint32_t(n));
    usedDefault.out();
    return uint32_t(n);
}
uint32_t sMultiByteToWideChar(Call& c) {
    const int narrowLength = int(a(c, 3));
    std::string narrow;
    if (a(c, 2)) {
        if (narrowLength < 0) {
            narrow = c.process.memory().readText8(a(c, 2));
            narrow.push_back(0);
        } else {
            narrow.resize(size_t(narrowLength));
            c.process.memory().read(a(c, 2), narrow.data(), uint32_t(narrowLength));
        }
    }
    const int wideSize = int(a(c, 5));
    // Sizes and results count UTF-16 units here, so both the buffer and the copy back are doubled
    // to bytes. A size of 0 asks for the needed length, as in the opposite conversion.
    Buffer wide(c, a(c, 4), wideSize > 0 ? uint32_t(wideSize) * 2 : 0);
    const int n =
        MultiByteToWideChar(a(c, 0), a(c, 1), a(c, 2) ? narrow.c_str() : nullptr,
                            narrowLength < 0 ? -1 : narrowLength, wide.get<char16_t>(), wideSize);
    if (wideSize > 0 && n > 0) wide.out(uint32_t(n) * 2);
    return uint32_t(n);
}

// --- Processes, memory division, physical pages -------------------------------
uint32_t sOpenProcess(Call& c) {
    return g(c, OpenProcess(a(c, 0), BOOL(a(c, 1)), a(c, 2)));
}
uint32_t sTerminateProcess(Call& c) {
    // The process itself (its id, which is its handle, or the pseudo-handle
    // that names it): its end, with the exit code.
    if (a(c, 0) == GetCurrentProcessId() || h(c, 0) == GetCurrentProcess())
        c.process.terminate(int(a(c, 1)));
    return uint32_t(TerminateProcess(h(c, 0), a(c, 1)));
}
uint32_t sGetCurrentProcessId(Call&) {
    return GetCurrentProcessId();
}
uint32_t sGetSystemMemoryDivision(Call& c) {
    // Each of the three pointers may be null on its own; the matching word is then neither offered
    // to the service nor written.
    OutWord store(c, a(c, 0)), ram(c, a(c, 1)), page(c, a(c, 2));
    const BOOL ok =
        GetSystemMemoryDivision(store.get<DWORD>(), ram.get<DWORD>(), page.get<DWORD>());
    store.out(), ram.out(), page.out();
    return uint32_t(ok);
}
uint32_t sSetSystemMemoryDivision(Call& c) {
    return SetSystemMemoryDivision(a(c, 0));
}
uint32_t sLockPages(Call& c) {
    return uint32_t(LockPages(a(c, 0), a(c, 1), a(c, 2), int(a(c, 3))));
}
uint32_t sUnlockPages(Call& c) {
    return uint32_t(UnlockPages(a(c, 0), a(c, 1)));
}
uint32_t sGetKPhys(Call& c) {
    return uint32_t(GetKPhys(a(c, 0), a(c, 1)));
}
uint32_t sGiveKPhys(Call& c) {
    return uint32_t(GiveKPhys(a(c, 0), a(c, 1)));
}

// --- Tool help ----------------------------------------------------------------
uint32_t sCreateToolhelp32Snapshot(Call& c) {
    return g(c, CreateToolhelp32Snapshot(a(c, 0), a(c, 1)));
}
template <BOOL (*F)(HANDLE, PROCESSENTRY32*)> uint32_t processEntry(Call& c) {
    // The entry is read first because the caller sets its size field before the call. First and
    // Next differ just in F, so both rows share this marshalling.
    Record<PROCESSENTRY32, 564> r(c, a(c, 1), true);
    const BOOL ok = F(h(c, 0), r.get());
    r.out();
    return uint32_t(ok);
}
template <BOOL (*F)(HANDLE, MODULEENTRY32*)> uint32_t moduleEntry(Call& c) {
    Record<MODULEENTRY32, 1076> r(c, a(c, 1), true);
    const BOOL ok = F(h(c, 0), r.get());
    r.out();
    return uint32_t(ok);
}
uint32_t sCloseToolhelp32Snapshot(Call& c) {
    return uint32_t(CloseToolhelp32Snapshot(h(c, 0)));
}

// --- Device files, serial, LEDs, power ------------------------------------------
uint32_t sCreateFileW(Call& c) {
    Text16 name(c, a(c, 0));
    // Security attributes, argument 3, are replaced by null. The result passes through the handle
    // table, so later file and serial calls can find the host handle from the guest's number.
    return g(c, CreateFileW(name.ptr, a(c, 1), a(c, 2), nullptr, a(c, 4), a(c, 5), h(c, 6)));
}
uint32_t sReadFile(Call& c) {
    const uint32_t count = a(c, 2);
    Buffer data(c, a(c, 1), count);
    OutWord done(c, a(c, 3));
    const BOOL ok = ReadFile(h(c, 0), data.get<void>(), count, done.get<DWORD>(), nullptr);
    // Just the bytes the service reports as read are copied out, so a short read leaves the rest
    // of the caller's buffer unchanged.
    data.out(done.value);
    done.out();
    return uint32_t(ok);
}
uint32_t sWriteFile(Call& c) {
    const uint32_t count = a(c, 2);
    // The data is read from guest memory before the service runs, and there is no copy back since
    // the service just consumes it.
    Buffer data(c, a(c, 1), count, true);
    OutWord done(c, a(c, 3));
    const BOOL ok = WriteFile(h(c, 0), data.get<void>(), count, done.get<DWORD>(), nullptr);
    done.out();
    return uint32_t(ok);
}
uint32_t sSetFilePointer(Call& c) {
    // The high half is both input and output: it extends the distance going in and receives the
    // upper part of the new position. The low half is signed, so 0xFFFFFFF0 moves back 16 bytes
    // when no high half is given.
    OutWord high(c, a(c, 2), true);
    const DWORD r = SetFilePointer(h(c, 0), LONG(a(c, 1)), high.get<LONG>(), a(c, 3));
    high.out();
    return r;
}
uint32_t sGetFileAttributesW(Call& c) {
    Text16 name(c, a(c, 0));
    return GetFileAttributesW(name.ptr);
}
uint32_t sGetCommState(Call& c) {
    Record<DCB, 28> r(c, a(c, 1), true);
    const BOOL ok = GetCommState(h(c, 0), r.get());
    r.out();
    return uint32_t(ok);
}
uint32_t sSetCommState(Call& c) {
    // The settings are input alone, so the record is not written back; the timeouts setter below
    // works the same way.
    Record<DCB, 28> r(c, a(c, 1), true);
    return uint32_t(SetCommState(h(c, 0), r.get()));
}
uint32_t sEscapeCommFunction(Call& c) {
    return uint32_t(EscapeCommFunction(h(c, 0), a(c, 1)));
}
uint32_t sGetCommTimeouts(Call& c) {
    Record<COMMTIMEOUTS, 20> r(c, a(c, 1), true);
    const BOOL ok = GetCommTimeouts(h(c, 0), r.get());
    r.out();
    return uint32_t(ok);
}
uint32_t sSetCommTimeouts(Call& c) {
    Record<COMMTIMEOUTS, 20> r(c, a(c, 1), true);
    return uint32_t(SetCommTimeouts(h(c, 0), r.get()));
}
uint32_t sSetCommMask(Call& c) {
    return uint32_t(SetCommMask(h(c, 0), a(c, 1)));
}
uint32_t sPurgeComm(Call& c) {
    return uint32_t(PurgeComm(h(c, 0), a(c, 1)));
}
uint32_t sNLedSetDevice(Call& c) {
    Record<NLED_SETTINGS_INFO, 28> r(c, a(c, 1), true);
    return uint32_t(NLedSetDevice(a(c, 0), r.get()));
}
uint32_t sSetPowerRequirement(Call& c) {
    Text16 device(c, a(c, 0)), state(c, a(c, 3));
    // The cast through int32_t keeps a negative state negative: a guest value of 0xFFFFFFFF
    // arrives as -1, not as a large positive number. The handle returned is the one
    // ReleasePowerRequirement takes later.
    return g(c, SetPowerRequirement(device.ptr, CEDEVICE_POWER_STATE(int32_t(a(c, 1))), a(c, 2),
                                    state.ptr, a(c, 4)));
}
uint32_t sReleasePowerRequirement(Call& c) {
    return ReleasePowerRequirement(h(c, 0));
}

// --- Display ------------------------------------------------------------------
uint32_t sGetDC(Call& c) {
    return g(c, GetDC(hp<HWND>(c, 0)));
}
uint32_t sReleaseDC(Call& c) {
    return uint32_t(ReleaseDC(hp<HWND>(c, 0), hp<HDC>(c, 1)));
}
uint32_t sExtEscape(Call& c) {
    const int inSize = int(a(c, 2)), outSize = int(a(c, 4));
    Buffer in(c, a(c, 3), inSize > 0 ? uint32_t(inSize) : 0, true);
    // The output buffer is loaded with the caller's bytes first, because it is written back at
    // full size: parts the driver did not fill then keep their old content. When the result is 0
    // or negative, nothing is written back.
    Buffer out(c, a(c, 5), outSize > 0 ? uint32_t(outSize) : 0, true);
    const int r = ExtEscape(hp<HDC>(c, 0), int(a(c, 1)), inSize, in.get(), outSize, out.get());
    if (r > 0 && outSize > 0) out.out(uint32_t(outSize));
    return uint32_t(r);
}

// --- Wave audio: the driver keeps the headers it is given and marks them done
// later, so each guest header has a host one for as long as it is prepared;
// its flags are copied back after every call.
std::mutex waveLock;
// Keyed by the guest header's address. The driver keeps the host pointer between calls, so a
// header must stay at one place until it is given back, which the separately allocated WAVEHDR
// ensures. Access is under waveLock.
std::map<uint32_t, std::unique_ptr<WAVEHDR>> waveHeaders;

// The caller must hold waveLock. Flags are the fifth 32-bit word of the guest header, hence offset
// 4 * 4 = 16. All known headers are updated, not just the one in the current call, since the
// driver may have finished others in the meantime.
void syncWaveFlags(Call& c) {
    for (auto& [va, header] : waveHeaders)
        c.process.memory().write(va + 16, &header->dwFlags, 4);
}

uint32_t sWaveInGetNumDevs(Call&) {
    return waveInGetNumDevs();
}
uint32_t sWaveOutGetNumDevs(Call&) {
    return waveOutGetNumDevs();
}
uint32_t sWaveOutOpen(Call& c) {
    OutWord handle(c, a(c, 0));
    Record<WAVEFORMATEX, 20> format(c, 0, false);
    // The guest's format is 18 bytes, while the host struct is padded to 20. Reading 18 into host
    // storage avoids touching two bytes beyond the caller's record, which could lie on an unmapped
    // page.
    if (a(c, 2)) c.process.memory().read(a(c, 2), &format.value, 18);
    HWAVEOUT out = nullptr;
    const MMRESULT r = waveOutOpen(a(c, 0) ? &out : nullptr, a(c, 1),
                                   a(c, 2) ? &format.value : nullptr, a(c, 3), a(c, 4), a(c, 5));
    handle.value = g(c, out);
    // A failed open leaves the caller's handle variable as it was. A caller passing no handle
    // pointer is covered too, as out() then does nothing.
    if (r == MMSYSERR_NOERROR) handle.out();
    return r;
}
template <MMRESULT (*F)(HWAVEOUT, WAVEHDR*, UINT), int Lifetime> uint32_t waveHeader(Call& c) {
    // Lifetime: 1 the header becomes the driver's, -1 it is given back.
    std::lock_guard lock(waveLock);
    const uint32_t va = a(c, 1);
    // A guest header is eight 32-bit words, 32 bytes. A missing or shorter one is not read; the
    // service gets null and size 0 and picks the error code.
    if (!va || a(c, 2) < 32) return F(hp<HWAVEOUT>(c, 0), nullptr, 0);
    // Finds the header for this guest address or makes an empty slot, so a later call on the same
    // header hands the driver the same host pointer it already knows.
    auto& header = waveHeaders[va];
    if (!header) header = std::make_unique<WAVEHDR>();
    uint32_t words[8];
    c.process.memory().read(va, words, sizeof words);
    // The data pointer stays a guest address and is passed as a number; the samples are not copied
    // here. The last two guest words, which the driver side would own, are read but not passed on.
    header->lpData = words[0], header->dwBufferLength = words[1];
    header->dwBytesRecorded = words[2], header->dwUser = words[3], header->dwFlags = words[4];
    header->dwLoops = words[5];
    const MMRESULT r = F(hp<HWAVEOUT>(c, 0), header.get(), sizeof(WAVEHDR));
    syncWaveFlags(c);
    // Dropped after the flags were copied out, so the guest gets their final state, and just on
    // success: if unpreparing fails, the driver may still hold the pointer, and freeing the header
    // would leave it dangling.
    if (Lifetime < 0 && r == MMSYSERR_NOERROR) waveHeaders.erase(va);
    return r;
}
// Reset and close act on the whole device and may mark many headers done at once, so the flags of
// all of them are copied back before the guest continues.
template <MMRESULT (*F)(HWAVEOUT)> uint32_t waveDevice(Call& c) {
    std::lock_guard lock(waveLock);
    const MMRESULT r = F(hp<HWAVEOUT>(c, 0));
    syncWaveFlags(c);
    return r;
}

// --- Windows, dialogs, resources, cursor --------------------------------------
// A dialog procedure of the program: the window system calls this host
// procedure, which runs the guest's on the calling guest thread.
std::mutex procLock;
// Maps a dialog's window to its guest procedure, so that one host procedure can serve all dialogs.
// It is shared between threads and guarded by procLock.
std::map<HWND, uint32_t> dialogProcs;
// The guest procedure for a dialog being created on this thread. The window handle is not known
// until the first message arrives, so this carries the procedure until guestDialogProc can enter
// it in dialogProcs.
thread_local uint32_t pendingProc = 0;

INT_PTR guestDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    ExeProcess* p = ExeProcess::current();
    if (!p) return 0;
    uint32_t fn = 0;
    {
        // The lock covers the lookup alone and is released before the guest runs. The guest's
        // procedure can open another dialog or cause further messages, which come back through
        // here on the same thread and would deadlock on a held mutex.
        std::lock_guard lock(procLock);
        auto it = dialogProcs.find(dialog);
        if (it != dialogProcs.end()) {
            fn = it->second;
        } else if (pendingProc) {
            fn = dialogProcs[dialog] = pendingProc;
        }
    }
    if (!fn) return 0;
    // The guest's 32-bit result is sign-extended, so a returned 0xFFFFFFFF becomes -1 rather than
    // 4294967295.
    return INT_PTR(int32_t(
        p->callGuest(fn, {p->guestHandle(dialog), message, uint32_t(wParam), uint32_t(lParam)})));
}

uint32_t sMessageBoxW(Call& c) {
    Text16 text(c, a(c, 1)), caption(c, a(c, 2));
    return uint32_t(MessageBoxW(hp<HWND>(c, 0), text.ptr, caption.ptr, a(c, 3)));
}
uint32_t sFindResourceW(Call& c) {
    // Names and types may be ordinals, which is why both are read with ordinals allowed; otherwise
    // a small number would be taken for a text address.
    Text16 name(c, a(c, 1), true), type(c, a(c, 2), true);
    return g(c, FindResourceW(hp<HMODULE>(c, 0), name.ptr, type.ptr));
}
uint32_t sLoadResource(Call& c) {
    // Returns the guest address of the resource's bytes rather than a handle, so the program can
    // read them in place. The same address can go to DialogBoxIndirectParamW, where Template looks
    // it up as a host address again.
    return c.process.guestAddressOf(LoadResource(hp<HMODULE>(c, 0), hp<HRSRC>(c, 1)));
}
uint32_t sSizeofResource(Call& c) {
    return SizeofResource(hp<HMODULE>(c, 0), hp<HRSRC>(c, 1));
}
// A template: in the image (a loaded resource) as it lies there, else the
// caller's memory copied (64 KB at most, as far as it is mapped).
struct Template {
    std::vector<uint8_t> copy;
    const void* ptr = nullptr;
    // ptr may point into copy, so the object has to live as long as the service uses the template.
    // For a modal dialog that is until the dialog has closed.
    Template(Call& c, uint32_t va) {
        if (!va) return;
        if ((ptr = c.process.hostAddressOf(va, 1))) return;
        copy.resize(0x10000);
        uint32_t n = 0;
        while (n < copy.size()) {
            // Reads stop at page boundaries, so a fault costs no bytes from pages before it. From
            // 0x12F40 the first piece is 0x1000 - 0xF40 = 0xC0 bytes, then whole pages follow, and
            // the last piece is cut to 0xF40 to end at 64 KB.
            const uint32_t chunk =
                std::min<uint32_t>(0x1000 - ((va + n) & 0xFFF), uint32_t(copy.size()) - n);
            try {
                c.process.memory().read(va + n, copy.data() + n, chunk);
            } catch (const GuestFault&) {
                // The template carries no length, so running into an unmapped page later on just
                // ends the copy. A fault on the very first piece means the pointer itself is bad,
                // and is passed on.
                if (n == 0) throw;
                break;
            }
            n += chunk;
        }
        copy.resize(n);
        ptr = copy.data();
    }
};
uint32_t sDialogBoxIndirectParamW(Call& c) {
    Template t(c, a(c, 1));
    // The guest's procedure may open a further dialog while this call is still running, so the
    // outer value is saved and put back. A null procedure sets pendingProc to 0, which keeps the
    // new dialog from taking over the outer one's procedure.
    const uint32_t saved = pendingProc;
    pendingProc = a(c, 3);
    const uint32_t r =
        uint32_t(DialogBoxIndirectParamW(hp<HINSTANCE>(c, 0), t.ptr, hp<HWND>(c, 2),
                                         a(c, 3) ? guestDialogProc : nullptr, LPARAM(a(c, 4))));
    pendingProc = saved;
    return r;
}
uint32_t sEndDialog(Call& c) {
    // The result is sign-extended to the host's width; DialogBoxIndirectParamW cuts it to 32 bits
    // again, so the guest gets back the value it gave here.
    return uint32_t(EndDialog(hp<HWND>(c, 0), INT_PTR(int32_t(a(c, 1)))));
}
uint32_t sGetDlgItem(Call& c) {
    return g(c, GetDlgItem(hp<HWND>(c, 0), int(a(c, 1))));
}
uint32_t sSetWindowTextW(Call& c) {
    Text16 text(c, a(c, 1));
    return uint32_t(SetWindowTextW(hp<HWND>(c, 0), text.ptr));
}
uint32_t sGetWindowTextW(Call& c) {
    const int max = int(a(c, 2));
    Buffer text(c, a(c, 1), max > 0 ? uint32_t(max) * 2 : 0);
    const int n = GetWindowTextW(hp<HWND>(c, 0), text.get<char16_t>(), max);
    // The copy includes the terminator but stays within max. With max 8, "abc" gives n = 3 and
    // writes 4 * 2 = 8 bytes; a 7-character text fills all 16.
    if (max > 0) text.out(uint32_t(std::min(n + 1, max)) * 2);
    return uint32_t(n);
}
uint32_t sGetWindowTextLengthW(Call& c) {
    return uint32_t(GetWindowTextLengthW(hp<HWND>(c, 0)));
}
uint32_t sShowWindow(Call& c) {
    return uint32_t(ShowWindow(hp<HWND>(c, 0), int(a(c, 1))));
}
// The messages the program sends: their pointer arguments are the caller's
// memory.
uint32_t sSendMessageW(Call& c) {
    HWND w = hp<HWND>(c, 0);
    const UINT message = a(c, 1);
    const uint32_t wp = a(c, 2), lp = a(c, 3);
    // A message whose arguments point to memory needs its own case here, because the default
    // passes both on as plain numbers and the receiver would take a guest address for a host one.
    switch (message) {
    case EM_REPLACESEL: {
        Text16 text(c, lp);
        return uint32_t(SendMessageW(w, message, wp, reinterpret_cast<LPARAM>(text.ptr)));
    }
    case EM_GETSEL: {
        // The control writes to the host variables s and e, whose values are then stored at the
        // guest's addresses. Either pointer may be null, in which case that half is neither asked
        // for nor written.
        OutWord start(c, wp), end(c, lp);
        DWORD s = 0, e = 0;
        const LRESULT r = SendMessageW(w, message, wp ? reinterpret_cast<WPARAM>(&s) : 0,
                                       lp ? reinterpret_cast<LPARAM>(&e) : 0);
        start.value = s, end.value = e;
        start.out(), end.out();
        return uint32_t(r);
    }
    // The two arguments widen differently: wParam is unsigned and zero-extended, lParam is signed,
    // so an lParam of 0xFFFFFFFF arrives as -1.
    default: return uint32_t(SendMessageW(w, message, WPARAM(wp), LPARAM(int32_t(lp))));
    }
}
uint32_t sShowCursor(Call& c) {
    return uint32_t(ShowCursor(BOOL(a(c, 0))));
}
uint32_t sGetCursor(Call& c) {
    return g(c, GetCursor());
}
uint32_t sSetCursor(Call& c) {
    return g(c, SetCursor(hp<HCURSOR>(c, 0)));
}
uint32_t sLoadCursorW(Call& c) {
    // The standard cursors are named by ordinals such as 32512 (0x7F00), below the 0x10000 limit,
    // so they pass through without a read of guest memory.
    Text16 name(c, a(c, 1), true);
    return g(c, LoadCursorW(hp<HINSTANCE>(c, 0), name.ptr));
}

// --- Sockets ------------------------------------------------------------------
constexpr uint32_t kWsaDataSize = 400;
uint32_t sWSAStartup(Call& c) {
    // The platform's record is 400 bytes: the fields after the status text
    // (socket and datagram limits, vendor information) are left zero.
    std::vector<uint8_t> data(std::max<size_t>(kWsaDataSize, sizeof(ws::WSADATA)), 0);
    const int r = ws::WSAStartup(WORD(a(c, 0)), reinterpret_cast<ws::WSADATA*>(data.data()));
    if (a(c, 1)) c.process.memory().write(a(c, 1), data.data(), kWsaDataSize);
    return uint32_t(r);
}
uint32_t sWSACleanup(Call&) {
    return uint32_t(ws::WSACleanup());
}
uint32_t sSocket(Call& c) {
    // Socket numbers are handed to the guest as they are, without the handle table. The other
    // calls convert them back through int32_t, so an invalid socket, seen by the guest as
    // 0xFFFFFFFF, turns into -1 again.
    return uint32_t(ws::socket(int(a(c, 0)), int(a(c, 1)), int(a(c, 2))));
}
// The handheld's remote console listens on port 9999; on the host it is
// the front-end's --port, as PlatformConsolePort gives the Linux build.
constexpr uint16_t kHandheldConsolePort = 9999;
uint32_t sBind(Call& c) {
    Record<ws::sockaddr_in, 16> address(c, a(c, 1), true);
    // The port lies in network byte order, so it is converted before the comparison and the
    // replacement is converted back. Just the host copy changes; the guest's own record still
    // shows the port it asked for.
    if (a(c, 1) && ws::ntohs(address.value.sin_port) == kHandheldConsolePort)
        address.value.sin_port = ws::htons(uint16_t(PlatformConsolePort()));
    return uint32_t(ws::bind(ws::SOCKET(int32_t(a(c, 0))), address.get(), int(a(c, 2))));
}
uint32_t sListen(Call& c) {
    return uint32_t(ws::listen(ws::SOCKET(int32_t(a(c, 0))), int(a(c, 1))));
}
uint32_t sAccept(Call& c) {
    Record<ws::sockaddr_in, 16> address(c, a(c, 1), false);
    OutWord length(c, a(c, 2), true);
    const ws::SOCKET s = ws::accept(ws::SOCKET(int32_t(a(c, 0))), address.get(), length.get<int>());
    // On failure neither the address nor the length is written, so the caller's variables keep
    // their values.
    if (s != ws::INVALID_SOCKET) address.out(), length.out();
    return uint32_t(s);
}
uint32_t sClosesocket(Call& c) {
    return uint32_t(ws::closesocket(ws::SOCKET(int32_t(a(c, 0)))));
}
uint32_t sSend(Call& c) {
    const int length = int(a(c, 2));
    Buffer data(c, a(c, 1), length > 0 ? uint32_t(length) : 0, true);
    return uint32_t(ws::send(ws::SOCKET(int32_t(a(c, 0))), data.get(), length, int(a(c, 3))));
}
uint32_t sRecv(Call& c) {
    const int length = int(a(c, 2));
    Buffer data(c, a(c, 1), length > 0 ? uint32_t(length) : 0);
    const int n = ws::recv(ws::SOCKET(int32_t(a(c, 0))), data.get(), length, int(a(c, 3)));
    // A result of 0 means the peer closed the connection and a negative one an error; in both
    // cases there are no bytes to hand over and the guest buffer stays untouched.
    if (n > 0) data.out(uint32_t(n));
    return uint32_t(n);
}
uint32_t sSetsockopt(Call& c) {
    const int length = int(a(c, 4));
    Buffer value(c, a(c, 3), length > 0 ? uint32_t(length) : 0, true);
    return uint32_t(ws::setsockopt(ws::SOCKET(int32_t(a(c, 0))), int(a(c, 1)), int(a(c, 2)),
                                   value.get(), length));
}
uint32_t sShutdown(Call& c) {
    return uint32_t(ws::shutdown(ws::SOCKET(int32_t(a(c, 0))), int(a(c, 1))));
}
uint32_t sWSAIoctl(Call& c) {
    const uint32_t inLength = a(c, 3), outLength = a(c, 5);
    Buffer in(c, a(c, 2), std::min<uint32_t>(inLength, 0x10000), true);
    Buffer out(c, a(c, 4), std::min<uint32_t>(outLength, 0x10000));
    OutWord returned(c, a(c, 6));
    const int r = ws::WSAIoctl(ws::SOCKET(int32_t(a(c, 0))), a(c, 1), in.get<void>(), inLength,
                               out.get<void>(), outLength, returned.get<DWORD>(), nullptr, nullptr);
    if (r == 0) out.out(std::min(returned.value, outLength));
    returned.out();
    return uint32_t(r);
}
uint32_t sWSAGetLastError(Call&) {
    return uint32_t(ws::WSAGetLastError());
}
uint32_t sHtons(Call& c) {
    // Just the low 16 bits of the argument count. On a little-endian host 9999, which is 0x270F,
    // becomes 0x0F27.
    return ws::htons(uint16_t(a(c, 0)));
}
uint32_t sNtohs(Call& c) {
    return ws::ntohs(uint16_t(a(c, 0)));
}
uint32_t sInetAddr(Call& c) {
    // At most 256 characters are read, which bounds the work when the pointer leads to memory with
    // no terminator nearby.
    const std::string text = c.process.memory().readText8(a(c, 0), 256);
    return ws::inet_addr(text.c_str());
}
// The text lies in a buffer of the process, valid until the thread's next
// sockets call (one per guest thread here).
uint32_t sInetNtoa(Call& c) {
    const char* text = ws::inet_ntoa(ws::in_addr{a(c, 0)});
    if (!text) return 0;
    const uint32_t buffer = c.process.threadScratch(c.thread);
    if (!buffer) return 0;
    c.process.memory().write(buffer, text, uint32_t(std::strlen(text) + 1));
    return buffer;
}

} // namespace

// The table is built once, on the first call, and the reference stays valid for the life of the
// program. A row gives the library, the imported name and the plain service; a fourth entry, where
// present, is the quick routine tried within the thread's run. Calls that may block, such as Sleep
// or WaitForSingleObject, have none, so they go through the plain service.
const std::vector<ExeServiceRow>& exeServices() {
    static const std::vector<ExeServiceRow> rows = {
        {"coredll.dll", "VirtualAlloc", sVirtualAlloc},
        {"coredll.dll", "VirtualCopy", sVirtualCopy},
        {"coredll.dll", "VirtualFree", sVirtualFree},
        {"coredll.dll", "AllocPhysMem", sAllocPhysMem},
        {"coredll.dll", "FreePhysMem", sFreePhysMem},
        {"coredll.dll", "ForcePageout", sForcePageout},
        {"coredll.dll", "SetKMode", sSetKMode, qSetKMode},
        {"coredll.dll", "SetProcPermissions", sSetProcPermissions},
        {"coredll.dll", "GetCurrentPermissions", sGetCurrentPermissions},
        {"coredll.dll", "GetVersionExW", sGetVersionExW},
        {"coredll.dll", "GetSystemInfo", sGetSystemInfo},
        {"coredll.dll", "SystemParametersInfoW", sSystemParametersInfoW},
        {"coredll.dll", "GlobalMemoryStatus", sGlobalMemoryStatus},
        {"coredll.dll", "GetStoreInformation", sGetStoreInformation},
        {"coredll.dll", "GetSystemPowerStatusEx2", sGetSystemPowerStatusEx2},
        {"coredll.dll", "GetSystemTime", sGetSystemTime},
        {"coredll.dll", "SystemTimeToFileTime", sSystemTimeToFileTime},
        {"coredll.dll", "GetTickCount", sGetTickCount, always<sGetTickCount>},
        {"coredll.dll", "Sleep", sSleep},
        {"coredll.dll", "SleepTillTick", sSleepTillTick},
        {"coredll.dll", "CreateThread", sCreateThread},
        {"coredll.dll", "CloseHandle", sCloseHandle},
        {"coredll.dll", "InitializeCriticalSection", section<InitializeCriticalSection>},
        {"coredll.dll", "DeleteCriticalSection", section<DeleteCriticalSection>},
        {"coredll.dll", "EnterCriticalSection", section<EnterCriticalSection>,
         qEnterCriticalSection},
        {"coredll.dll", "LeaveCriticalSection", section<LeaveCriticalSection>,
         always<section<LeaveCriticalSection>>},
        {"coredll.dll", "CreateEventW", sCreateEventW},
        {"coredll.dll", "EventModify", sEventModify},
        {"coredll.dll", "WaitForSingleObject", sWaitForSingleObject},
        {"coredll.dll", "TlsAlloc", sTlsAlloc, always<sTlsAlloc>},
        {"coredll.dll", "TlsGetValue", sTlsGetValue, always<sTlsGetValue>},
        {"coredll.dll", "TlsSetValue", sTlsSetValue, always<sTlsSetValue>},
        {"coredll.dll", "GetLastError", sGetLastError, always<sGetLastError>},
        {"coredll.dll", "LocalAlloc", sLocalAlloc, always<sLocalAlloc>},
        {"coredll.dll", "LocalFree", sLocalFree, always<sLocalFree>},
        {"coredll.dll", "SetThreadPriority", sSetThreadPriority},
        {"coredll.dll", "GetModuleFileNameW", sGetModuleFileNameW},
        {"coredll.dll", "OutputDebugStringW", sOutputDebugStringW, qOutputDebugStringW},
        {"coredll.dll", "WideCharToMultiByte", sWideCharToMultiByte, always<sWideCharToMultiByte>},
        {"coredll.dll", "MultiByteToWideChar", sMultiByteToWideChar, always<sMultiByteToWideChar>},
        {"coredll.dll", "OpenProcess", sOpenProcess},
        {"coredll.dll", "TerminateProcess", sTerminateProcess},
        {"coredll.dll", "GetCurrentProcessId", sGetCurrentProcessId, always<sGetCurrentProcessId>},
        {"coredll.dll", "GetSystemMemoryDivision", sGetSystemMemoryDivision},
        {"coredll.dll", "SetSystemMemoryDivision", sSetSystemMemoryDivision},
        {"coredll.dll", "LockPages", sLockPages},
        {"coredll.dll", "UnlockPages", sUnlockPages},
        {"coredll.dll", "GetKPhys", sGetKPhys},
        {"coredll.dll", "GiveKPhys", sGiveKPhys},
        {"toolhelp.dll", "CreateToolhelp32Snapshot", sCreateToolhelp32Snapshot},
        {"toolhelp.dll", "Process32First", processEntry<Process32First>},
        {"toolhelp.dll", "Process32Next", processEntry<Process32Next>},
        {"toolhelp.dll", "Module32First", moduleEntry<Module32First>},
        {"toolhelp.dll", "Module32Next", moduleEntry<Module32Next>},
        {"toolhelp.dll", "CloseToolhelp32Snapshot", sCloseToolhelp32Snapshot},
        {"coredll.dll", "CreateFileW", sCreateFileW},
        {"coredll.dll", "ReadFile", sReadFile},
        {"coredll.dll", "WriteFile", sWriteFile},
        {"coredll.dll", "SetFilePointer", sSetFilePointer},
        {"coredll.dll", "GetFileAttributesW", sGetFileAttributesW},
        {"coredll.dll", "GetCommState", sGetCommState},
        {"coredll.dll", "SetCommState", sSetCommState},
        {"coredll.dll", "EscapeCommFunction", sEscapeCommFunction},
        {"coredll.dll", "GetCommTimeouts", sGetCommTimeouts},
        {"coredll.dll", "SetCommTimeouts", sSetCommTimeouts},
        {"coredll.dll", "SetCommMask", sSetCommMask},
        {"coredll.dll", "PurgeComm", sPurgeComm},
        {"coredll.dll", "NLedSetDevice", sNLedSetDevice},
        {"coredll.dll", "SetPowerRequirement", sSetPowerRequirement},
        {"coredll.dll", "ReleasePowerRequirement", sReleasePowerRequirement},
        {"coredll.dll", "GetDC", sGetDC},
        {"coredll.dll", "ReleaseDC", sReleaseDC},
        {"coredll.dll", "ExtEscape", sExtEscape},
        {"coredll.dll", "waveInGetNumDevs", sWaveInGetNumDevs},
        {"coredll.dll", "waveOutGetNumDevs", sWaveOutGetNumDevs},
        {"coredll.dll", "waveOutOpen", sWaveOutOpen},
        {"coredll.dll", "waveOutPrepareHeader", waveHeader<waveOutPrepareHeader, 1>},
        {"coredll.dll", "waveOutWrite", waveHeader<waveOutWrite, 0>},
        {"coredll.dll", "waveOutUnprepareHeader", waveHeader<waveOutUnprepareHeader, -1>},
        {"coredll.dll", "waveOutReset", waveDevice<waveOutReset>},
        {"coredll.dll", "waveOutClose", waveDevice<waveOutClose>},
        {"coredll.dll", "MessageBoxW", sMessageBoxW},
        {"coredll.dll", "FindResourceW", sFindResourceW},
        {"coredll.dll", "LoadResource", sLoadResource},
        {"coredll.dll", "SizeofResource", sSizeofResource},
        {"coredll.dll", "DialogBoxIndirectParamW", sDialogBoxIndirectParamW},
        {"coredll.dll", "EndDialog", sEndDialog},
        {"coredll.dll", "GetDlgItem", sGetDlgItem},
        {"coredll.dll", "SetWindowTextW", sSetWindowTextW},
        {"coredll.dll", "GetWindowTextW", sGetWindowTextW},
        {"coredll.dll", "GetWindowTextLengthW", sGetWindowTextLengthW},
        {"coredll.dll", "ShowWindow", sShowWindow},
        {"coredll.dll", "SendMessageW", sSendMessageW},
        {"coredll.dll", "ShowCursor", sShowCursor},
        {"coredll.dll", "GetCursor", sGetCursor},
        {"coredll.dll", "SetCursor", sSetCursor},
        {"coredll.dll", "LoadCursorW", sLoadCursorW},
        {"ws2.dll", "WSAStartup", sWSAStartup},
        {"ws2.dll", "WSACleanup", sWSACleanup},
        {"ws2.dll", "socket", sSocket},
        {"ws2.dll", "bind", sBind},
        {"ws2.dll", "listen", sListen},
        {"ws2.dll", "accept", sAccept},
        {"ws2.dll", "closesocket", sClosesocket},
        {"ws2.dll", "send", sSend},
        {"ws2.dll", "recv", sRecv},
        {"ws2.dll", "setsockopt", sSetsockopt},
        {"ws2.dll", "shutdown", sShutdown},
        {"ws2.dll", "WSAIoctl", sWSAIoctl},
        {"ws2.dll", "WSAGetLastError", sWSAGetLastError, always<sWSAGetLastError>},
        {"ws2.dll", "htons", sHtons, always<sHtons>},
        {"ws2.dll", "ntohs", sNtohs, always<sNtohs>},
        {"ws2.dll", "inet_addr", sInetAddr},
        {"ws2.dll", "inet_ntoa", sInetNtoa},
    };
    return rows;
}

} // namespace sim
