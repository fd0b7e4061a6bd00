// The simulated kernel's services behind the system information dumpers,
// the allocation tests and the device commands, called directly.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/wince.h"
#include "sim/handheld.h"
#include "sim/hw/clock.h"
#include "sim/hw/mmu.h"
#include "sim/os/audio.h"
#include "sim/os/devicefiles.h"
#include "sim/os/kernel.h"
#include "sim/os/processes.h"
#include "tests/support/handheld_fixture.h"

namespace {

// The system calls under test take no machine argument, so a machine has to exist before the first
// call. Each test gets a new one, and processes ended or settings changed in one test don't reach
// the next.
class Services : public ::testing::Test {
  protected:
    void SetUp() override {
        machine_ = std::make_unique<sim::Handheld>(testsupport::fastOptions());
    }
    sim::Handheld& m() { return *machine_; }
    std::unique_ptr<sim::Handheld> machine_;
};

TEST_F(Services, ToolhelpSnapshots) {
    HANDLE s = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    ASSERT_NE(s, INVALID_HANDLE_VALUE);
    PROCESSENTRY32 p{};
    // The caller states the size of its structure in dwSize, and it must be set before the first
    // call.
    p.dwSize = sizeof p - 4; // too small: refused
    EXPECT_FALSE(Process32First(s, &p));
    p.dwSize = sizeof p;
    int count = 0;
    // Process32First gives the first entry and Process32Next the following ones until it returns
    // FALSE, so the count is the length of the whole list.
    for (BOOL more = Process32First(s, &p); more; more = Process32Next(s, &p))
        count++;
    EXPECT_EQ(count, 7);
    // Started again from the first entry.
    ASSERT_TRUE(Process32First(s, &p));
    EXPECT_EQ(std::u16string(p.szExeFile), u"NK.EXE");
    EXPECT_EQ(p.th32MemoryBase, 0x02000000u);
    // No modules in a process snapshot.
    MODULEENTRY32 mod{};
    // Set correctly, so that the refusal is due to the kind of snapshot and not to the size.
    mod.dwSize = sizeof mod;
    EXPECT_FALSE(Module32First(s, &mod));
    EXPECT_EQ(m().processes().openSnapshots(), 1u);
    EXPECT_TRUE(CloseHandle(s)); // CloseHandle ends a snapshot too
    EXPECT_EQ(m().processes().openSnapshots(), 0u);
    EXPECT_FALSE(Process32First(s, &p));
    // The handle was already closed through CloseHandle, so a second close fails by either
    // function.
    EXPECT_FALSE(CloseToolhelp32Snapshot(s));

    // Process id 0 stands for the calling process.
    s = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0);
    ASSERT_TRUE(Module32First(s, &mod));
    EXPECT_EQ(std::u16string(mod.szModule), u"coredll.dll");
    EXPECT_EQ(mod.th32ProcessID, GetCurrentProcessId());
    EXPECT_TRUE(CloseToolhelp32Snapshot(s));
    // Another process's modules cannot be listed.
    EXPECT_EQ(CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, 0x0EFD3002), INVALID_HANDLE_VALUE);
}

TEST_F(Services, ProcessHandles) {
    EXPECT_EQ(OpenProcess(0, FALSE, 0x12345678), nullptr);
    HANDLE h = OpenProcess(0, FALSE, 0x4E9B2E22);
    // The handle has the same value as the process id, which is why ids can be cast to handles
    // further down.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h), 0x4E9B2E22u);
    EXPECT_EQ(m().processes().openHandles(), 1u);
    // Ending the process doesn't close the handle: it stays open until CloseHandle, which succeeds
    // once.
    EXPECT_TRUE(TerminateProcess(h, 0));
    EXPECT_TRUE(CloseHandle(h));
    EXPECT_FALSE(CloseHandle(h));
    EXPECT_EQ(m().processes().openHandles(), 0u);
    EXPECT_FALSE(TerminateProcess(h, 0)); // gone
    // Neither the program itself nor an essential process.
    EXPECT_FALSE(TerminateProcess(reinterpret_cast<HANDLE>(uintptr_t(GetCurrentProcessId())), 0));
    EXPECT_FALSE(TerminateProcess(reinterpret_cast<HANDLE>(uintptr_t(0x0EFC0AAE)), 0));
    // Of the seven processes one was ended; the refused calls removed none.
    EXPECT_EQ(m().processes().processes().size(), 6u);
}

TEST_F(Services, MemoryDivisionRefusals) {
    DWORD store = 0, ram = 0, page = 0;
    ASSERT_TRUE(GetSystemMemoryDivision(&store, &ram, &page));
    // One page more than store and program memory hold together.
    EXPECT_EQ(SetSystemMemoryDivision(store + ram + 1), SYSMEM_FAILED);
    EXPECT_EQ(SetSystemMemoryDivision(1), SYSMEM_FAILED); // below what the store uses
    // A larger store takes program memory away.
    EXPECT_EQ(SetSystemMemoryDivision(store + 100), SYSMEM_CHANGED);
    DWORD store2 = 0, ram2 = 0;
    ASSERT_TRUE(GetSystemMemoryDivision(&store2, &ram2, &page));
    EXPECT_EQ(store2, store + 100);
    // The sum stays the same: the 100 pages the store gains come out of program memory.
    EXPECT_EQ(ram2, ram - 100);
    EXPECT_FALSE(GetSystemMemoryDivision(nullptr, &ram, &page));
}

TEST_F(Services, WaveBufferOwnedWhilePlaying) {
    // One channel of 8-bit samples at 8000 a second makes 8000 bytes a second, so the 16000-byte
    // buffer below plays for two seconds.
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
    HWAVEOUT out = nullptr;
    EXPECT_EQ(waveOutOpen(&out, 5, &f, 0, 0, 0), MMSYSERR_BADDEVICEID);
    WAVEFORMATEX bad = f;
    // Contradicts the rate and sample size in the same structure, so the format is refused.
    bad.nAvgBytesPerSec = 1;
    EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &bad, 0, 0, 0), WAVERR_BADFORMAT);
    ASSERT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, 0, 0, 0), MMSYSERR_NOERROR);
    // An address in the handheld's memory, held as a number and not as a host pointer.
    const DWORD buffer = VirtualAlloc(0, 16000, MEM_COMMIT, PAGE_READWRITE);
    ASSERT_NE(buffer, 0u);
    WAVEHDR h{};
    h.lpData = buffer;
    h.dwBufferLength = 16000;
    EXPECT_EQ(waveOutWrite(out, &h, sizeof h), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(out, &h, sizeof h), MMSYSERR_NOERROR);
    // Half of the two seconds: the device still owns the buffer, so neither the header nor the
    // device can be given up.
    m().clock().sleepMs(1000);
    EXPECT_EQ(waveOutUnprepareHeader(out, &h, sizeof h), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutClose(out), WAVERR_STILLPLAYING);
    // Given up while the device still reads it: what it could not read is lost.
    VirtualFree(buffer, 0, MEM_DECOMMIT);
    VirtualFree(buffer, 0, MEM_RELEASE);
    // The second half passes without the memory. Playback must still finish and mark the header
    // done, or the device could never be closed.
    m().clock().sleepMs(1000);
    EXPECT_EQ(waveOutUnprepareHeader(out, &h, sizeof h), MMSYSERR_NOERROR);
    EXPECT_TRUE(h.dwFlags & WHDR_DONE);
    // The whole buffer counts as lost, although it was freed halfway through its playing time.
    EXPECT_EQ(m().audio().bytesLost(), 16000u);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(out), MMSYSERR_INVALHANDLE);
}

TEST_F(Services, LockPagesAndKernelPages) {
    const DWORD va = VirtualAlloc(0, 3 * 4096, MEM_COMMIT, PAGE_READWRITE);
    // Lies in the handheld's memory, because the kernel writes its page numbers and addresses
    // there.
    const DWORD array = VirtualAlloc(0, 16, MEM_COMMIT, PAGE_READWRITE);
    const DWORD reserved = VirtualAlloc(0, 4096, MEM_RESERVE, PAGE_NOACCESS);
    ASSERT_TRUE(va && array && reserved);
    EXPECT_FALSE(LockPages(reserved, 4096, 0, LOCKFLAG_WRITE)); // not committed
    EXPECT_FALSE(UnlockPages(va, 4096));                        // not locked
    ASSERT_TRUE(LockPages(va, 3 * 4096, array, LOCKFLAG_WRITE));
    EXPECT_EQ(m().kernel().lockedPages(), 3u);
    // Page frame numbers, which the kernel's data page turns into addresses.
    const uint32_t shift = dev::read32(UserKInfoAddress(KINX_PFN_SHIFT));
    EXPECT_EQ(dev::read32(UserKInfoAddress(KINX_PAGESIZE)), 4096u);
    // A frame number shifted left by the kernel's shift must equal the physical address that the
    // memory unit finds for the same page, once the program's address has been relocated to its
    // slot.
    for (int i = 0; i < 3; i++)
        EXPECT_EQ(dev::read32(array + 4 * i) << shift,
                  *m().mmu().translate(m().mmu().relocate(va + 4096 * i)));
    EXPECT_TRUE(UnlockPages(va, 3 * 4096));
    EXPECT_EQ(m().kernel().lockedPages(), 0u);

    const uint32_t pool = m().mmu().freePageCount();
    ASSERT_TRUE(GetKPhys(array, 2));
    EXPECT_EQ(m().mmu().freePageCount(), pool - 2);
    EXPECT_FALSE(GetKPhys(reserved, 1)); // nowhere to write the address
    const uint32_t first = dev::read32(array);
    // The list holds one good page and one bad entry. The call must refuse it as a whole and free
    // neither, which the unchanged free count below confirms.
    dev::write32(array + 4, first); // the same page twice
    EXPECT_FALSE(GiveKPhys(array, 2));
    dev::write32(array + 4, 0xA0000000); // a page never handed out
    EXPECT_FALSE(GiveKPhys(array, 2));
    EXPECT_EQ(m().mmu().freePageCount(), pool - 2);
    // A count of 1 passes the first entry alone and leaves the bad second one out. One of the two
    // pages taken is then still out.
    EXPECT_TRUE(GiveKPhys(array, 1));
    EXPECT_FALSE(GiveKPhys(array, 1)); // already back
    EXPECT_EQ(m().kernel().kphysPages(), 1u);
}

TEST_F(Services, DeviceFilesAndSerialState) {
    EXPECT_EQ(CreateFileW(u"COM7:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // Opened here in lower case and below in capitals: device names don't depend on case. Both
    // opens allow sharing, so the second succeeds while the first is still open.
    HANDLE ril =
        CreateFileW(u"ril1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(ril, INVALID_HANDLE_VALUE);
    DCB dcb{};
    EXPECT_FALSE(GetCommState(ril, &dcb)); // no serial port
    HANDLE ril2 = CreateFileW(u"RIL1:", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(ril2, INVALID_HANDLE_VALUE); // shared
    EXPECT_TRUE(CloseHandle(ril2));
    EXPECT_TRUE(CloseHandle(ril));

    HANDLE port =
        CreateFileW(u"COM1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_TRUE(GetCommState(port, &dcb));
    EXPECT_EQ(dcb.BaudRate, 9600u);
    dcb.BaudRate = 38400;
    EXPECT_TRUE(SetCommState(port, &dcb));
    // A copy with a single bad field, so the refusal can be due only to the byte size.
    DCB wrong = dcb;
    wrong.ByteSize = 9;
    EXPECT_FALSE(SetCommState(port, &wrong));
    // The fields are filled in order, so the last, the constant part of the write timeout, is 5;
    // it is read back after reopening.
    COMMTIMEOUTS t{1, 2, 3, 4, 5};
    EXPECT_TRUE(SetCommTimeouts(port, &t));
    EXPECT_FALSE(EscapeCommFunction(port, 99));
    EXPECT_FALSE(PurgeComm(port, 0x10));
    EXPECT_TRUE(CloseHandle(port));
    EXPECT_FALSE(GetCommState(port, &dcb)); // closed
    // Kept by the driver for the next open.
    port =
        CreateFileW(u"COM1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // New, zeroed structures, so the values checked below must come from the driver and not from
    // the earlier calls.
    DCB again{};
    COMMTIMEOUTS t2{};
    ASSERT_TRUE(GetCommState(port, &again));
    ASSERT_TRUE(GetCommTimeouts(port, &t2));
    EXPECT_EQ(again.BaudRate, 38400u);
    EXPECT_EQ(t2.WriteTotalTimeoutConstant, 5u);
    EXPECT_TRUE(CloseHandle(port));
}

TEST_F(Services, LedsAndPowerRequirements) {
    NLED_SETTINGS_INFO info{};
    info.LedNum = 1;
    info.OffOnBlink = 3; // no such mode
    EXPECT_FALSE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &info));
    info.OffOnBlink = 1;
    // The same settings succeed on the next line, so the information kind alone causes this
    // refusal.
    EXPECT_FALSE(NLedSetDevice(1, &info)); // another information kind
    EXPECT_TRUE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &info));
    // The device exists, but without the POWER_NAME flag the string isn't accepted as a name.
    EXPECT_EQ(SetPowerRequirement(u"BKL1:", D0, 0, nullptr, 0), nullptr); // not by name
    EXPECT_EQ(SetPowerRequirement(u"XYZ1:", D0, POWER_NAME, nullptr, 0), nullptr);
    HANDLE r = SetPowerRequirement(u"BKL1:", D0, POWER_NAME, nullptr, 0);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(m().deviceFiles().powerRequirements().size(), 1u);
    // Returns an error code, so 0 means success and the second release must give something else.
    EXPECT_EQ(ReleasePowerRequirement(r), 0u);
    EXPECT_NE(ReleasePowerRequirement(r), 0u);
    EXPECT_TRUE(m().deviceFiles().powerRequirements().empty());
}

// Doesn't use the fixture, which would build a machine with the default options first.
TEST(ServicesWithoutDrivers, GenericBoard) {
    sim::Options o = testsupport::fastOptions();
    o.profile = "generic-pxa270";
    sim::Handheld m(o);
    NLED_SETTINGS_INFO info{};
    EXPECT_FALSE(NLedSetDevice(NLED_SETTINGS_INFO_ID, &info)); // no LEDs
    EXPECT_EQ(waveOutGetNumDevs(), 0u);
    HWAVEOUT out = nullptr;
    WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 8000, 8000, 1, 8, 0};
    // With no wave device at all, even the mapper has nothing to choose from. The format is the
    // valid one used above, so it isn't the cause.
    EXPECT_EQ(waveOutOpen(&out, WAVE_MAPPER, &f, 0, 0, 0), MMSYSERR_NODRIVER);
    EXPECT_EQ(CreateFileW(u"COM6:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
}

} // namespace
