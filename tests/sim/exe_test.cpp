// A Windows CE executable run on the simulated handheld: the loader's checks
// of an image, and small images run by build/brelk --exe: a call through the
// import table, the placement elsewhere with base relocations, the exit
// code, a wild pointer, the exception dispatch and the refusals.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sim/os/exe_image.h"
#include "sim/os/exe_process.h"
#include "tests/console/test_client.h"
#include "tests/support/handheld_fixture.h"

namespace {

// What a small image is made of. Its code lies at RVA 0x1000 (the entry),
// its import directory at 0x2000, its relocations at 0x3000.
struct ImageSpec {
    uint16_t machine = 0x01C0;
    uint16_t subsystem = 9;
    uint32_t imageBase = 0x00010000;
    std::vector<uint32_t> code;
    std::string library = "ws2.dll";
    std::string function = "ntohs";
    // Code offsets of words holding an absolute address (relocated).
    std::vector<uint32_t> absolute;
    size_t fileSize = 0; // 0: the whole file; else cut to this many bytes
    // The function table (exception directory) within the code: its offset
    // and size in bytes, none when 0.
    uint32_t functionTable = 0, functionTableSize = 0;
};

constexpr uint32_t kCodeRva = 0x1000, kImportRva = 0x2000, kRelocRva = 0x3000;
// The import address table's one slot.
constexpr uint32_t kSlotRva = kImportRva + 0x30;

void put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v), b[at + 1] = uint8_t(v >> 8);
}
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF), put16(b, at + 2, v >> 16);
}

// A PE32 file: headers, .text, .idata and .reloc, each 0x200 bytes in the
// file and one page in the image.
std::vector<uint8_t> makeImage(const ImageSpec& s) {
    std::vector<uint8_t> f(0x800, 0);
    f[0] = 'M', f[1] = 'Z';
    put32(f, 0x3C, 0x40);
    put32(f, 0x40, 0x00004550);
    const size_t coff = 0x44, opt = 0x58, table = opt + 224;
    put16(f, coff, s.machine);
    put16(f, coff + 2, 3);
    put16(f, coff + 16, 224);
    put16(f, coff + 18, 0x0102);
    put16(f, opt, 0x10B);
    put32(f, opt + 16, kCodeRva);
    put32(f, opt + 28, s.imageBase);
    put32(f, opt + 32, 0x1000);
    put32(f, opt + 36, 0x200);
    put16(f, opt + 40, 4), put16(f, opt + 42, 20); // subsystem version 4.20
    put32(f, opt + 56, 0x4000);
    put32(f, opt + 60, 0x200);
    put16(f, opt + 68, s.subsystem);
    put32(f, opt + 72, 0x10000), put32(f, opt + 76, 0x1000);
    put32(f, opt + 92, 16);
    put32(f, opt + 96 + 8 * 1, kImportRva), put32(f, opt + 100 + 8 * 1, 40);
    put32(f, opt + 96 + 8 * 5, kRelocRva), put32(f, opt + 100 + 8 * 5, 12);
    if (s.functionTableSize)
        put32(f, opt + 96 + 8 * 3, kCodeRva + s.functionTable),
            put32(f, opt + 100 + 8 * 3, s.functionTableSize);
    const struct {
        const char* name;
        uint32_t rva, characteristics;
    } sections[3] = {{".text", kCodeRva, 0x60000020},
                     {".idata", kImportRva, 0xC0000040},
                     {".reloc", kRelocRva, 0x42000040}};
    for (unsigned i = 0; i < 3; i++) {
        const size_t h = table + 40 * i;
        std::memcpy(&f[h], sections[i].name, std::strlen(sections[i].name));
        put32(f, h + 8, 0x200);
        put32(f, h + 12, sections[i].rva);
        put32(f, h + 16, 0x200);
        put32(f, h + 20, 0x200 * (i + 1));
        put32(f, h + 36, sections[i].characteristics);
    }
    for (size_t i = 0; i < s.code.size(); i++)
        put32(f, 0x200 + 4 * i, s.code[i]);
    // Imports: one descriptor and its terminator, the lookup table, the
    // address table, the hint and name, the library's name.
    const size_t idata = 0x400;
    put32(f, idata + 0, kImportRva + 0x28);
    put32(f, idata + 12, kImportRva + 0x50);
    put32(f, idata + 16, kSlotRva);
    put32(f, idata + 0x28, kImportRva + 0x38);
    put32(f, idata + 0x30, kImportRva + 0x38);
    std::memcpy(&f[idata + 0x3A], s.function.c_str(), s.function.size());
    std::memcpy(&f[idata + 0x50], s.library.c_str(), s.library.size());
    // Relocations: one block for the code page.
    const size_t reloc = 0x600;
    put32(f, reloc, kCodeRva);
    put32(f, reloc + 4, 12);
    for (size_t i = 0; i < s.absolute.size() && i < 2; i++)
        put16(f, reloc + 8 + 2 * i, 0x3000 | s.absolute[i]);
    if (s.fileSize) f.resize(s.fileSize);
    return f;
}

// Calls ntohs(value << 8) through the import table and returns its result:
// the entry's result, as WinMain's.
ImageSpec callingImage(uint32_t imageBase, uint32_t value = 7) {
    ImageSpec s;
    s.imageBase = imageBase;
    s.code = {
        0xE52DE004,           // str lr, [sp, #-4]!
        0xE3A00C00 | value,   // mov r0, #value << 8
        0xE59FC008,           // ldr ip, [pc, #8]     (the slot's address)
        0xE59CC000,           // ldr ip, [ip]
        0xE12FFF3C,           // blx ip
        0xE49DF004,           // ldr pc, [sp], #4
        imageBase + kSlotRva, // the slot's address
    };
    s.absolute = {0x18};
    return s;
}

struct ExeOutcome {
    int status = -1;
    std::vector<std::string> err;
};

ExeOutcome runExe(const std::vector<uint8_t>& image) {
    testsupport::TempDir root("exe");
    const std::string file = (root.path() / "test.exe").string();
    root.write("test.exe", std::string(image.begin(), image.end()));
    int err[2];
    if (::pipe2(err, O_CLOEXEC)) std::abort();
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid =
        contest::spawnBrelk({"--clock", "fast", "--root", root.str(), "--no-listen", "--exe", file},
                            devnull, devnull, err[1]);
    ::close(err[1]);
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(err[0], buf, sizeof buf)) > 0;)
        text.append(buf, size_t(n));
    ::close(err[0]);
    ::close(devnull);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ExeOutcome r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // The temporary file's name as FILE.
        if (const size_t at = line.find(file); at != std::string::npos)
            line.replace(at, file.size(), "FILE");
        r.err.push_back(line);
    }
    return r;
}

TEST(ExeImage, ReadsHeadersImportsRelocationsOfAnImage) {
    const sim::ExeImage image = sim::parseExeImage(makeImage(callingImage(0x10000)), "t.exe");
    EXPECT_EQ(image.imageBase, 0x10000u);
    EXPECT_EQ(image.sizeOfImage, 0x4000u);
    EXPECT_EQ(image.entryRva, kCodeRva);
    ASSERT_EQ(image.imports.size(), 1u);
    EXPECT_EQ(image.imports[0].library, "ws2.dll");
    EXPECT_EQ(image.imports[0].name, "ntohs");
    EXPECT_EQ(image.imports[0].slotRva, kSlotRva);
    EXPECT_EQ(image.relocations, std::vector<uint32_t>{kCodeRva + 0x18});
    ASSERT_EQ(image.sections.size(), 3u);
    EXPECT_EQ(image.sections[1].name, ".idata");
}

TEST(ExeImage, RefusesAnImageItCannotRunNamingWhatIsWrong) {
    struct Case {
        const char* what;
        ImageSpec spec;
        const char* message;
    };
    ImageSpec thumb = callingImage(0x10000);
    thumb.machine = 0x01C2;
    ImageSpec console = callingImage(0x10000);
    console.subsystem = 3;
    ImageSpec truncated = callingImage(0x10000);
    truncated.fileSize = 0x500;
    ImageSpec unaligned = callingImage(0x18000);
    ImageSpec headerOnly = callingImage(0x10000);
    headerOnly.fileSize = 0x30;
    const Case cases[] = {
        {"Thumb machine", thumb, "machine 0x1c2 is not ARM (0x1c0)"},
        {"console subsystem", console, "subsystem 3 is not Windows CE GUI (9)"},
        {"truncated section", truncated,
         "section .idata is truncated: 0x200 bytes at 0x400 but the file has 0x500"},
        {"image base", unaligned, "image base 0x18000 is not a multiple of 64 KB"},
        {"no PE", headerOnly, "not a PE image (no MZ header)"},
    };
    for (const Case& c : cases) {
        try {
            sim::parseExeImage(makeImage(c.spec), "t.exe");
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const sim::ExeError& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.what;
        }
    }
}

// As WinMain's: a result of 0 is a clean end (status 0), any other one an
// error (status 1).
TEST(ExeRun, CallsThroughTheImportTableAndEndsWithTheEntrysResult) {
    ExeOutcome r = runExe(makeImage(callingImage(0x10000, 0)));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.empty()) << r.err[0];
    r = runExe(makeImage(callingImage(0x10000, 7)));
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.empty()) << r.err[0];
}

// The preferred base lies in the slot's stack area: the loader places the
// image elsewhere and relocates its absolute addresses.
TEST(ExeRun, PlacesAnImageElsewhereWithItsRelocationsApplied) {
    const ExeOutcome r = runExe(makeImage(callingImage(0x01F00000, 0)));
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.empty()) << r.err[0];
}

TEST(ExeRun, RefusesAnImportWithoutAServiceOrAWrongMachineWithStatus2) {
    ImageSpec missing = callingImage(0x10000);
    missing.function = "NoSuchFunction";
    ExeOutcome r = runExe(makeImage(missing));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::vector<std::string>{"brelk: FILE: import ws2.dll!NoSuchFunction has no "
                                              "service on the simulated handheld"});

    ImageSpec wrong = callingImage(0x10000);
    wrong.machine = 0x8664;
    r = runExe(makeImage(wrong));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::vector<std::string>{"brelk: FILE: machine 0x8664 is not ARM (0x1c0)"});

    ImageSpec truncated = callingImage(0x10000);
    truncated.fileSize = 0x700;
    r = runExe(makeImage(truncated));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, std::vector<std::string>{"brelk: FILE: section .reloc is truncated: 0x200 "
                                              "bytes at 0x600 but the file has 0x700"});
}

TEST(ExeRun, AWildPointerEndsTheProcessWithARegisterReport) {
    ImageSpec wild;
    wild.code = {
        0xE3A01005, // mov r1, #5
        0xE3A00000, // mov r0, #0
        0xE5900000, // ldr r0, [r0]
        0xE12FFF1E, // bx lr
    };
    const ExeOutcome r = runExe(makeImage(wild));
    EXPECT_EQ(r.status, 3);
    ASSERT_EQ(r.err.size(), 6u);
    EXPECT_EQ(r.err[0], "brelk: FILE: data abort at 00011008 (address 00000000)");
    EXPECT_EQ(r.err[1].substr(0, 30), "r0   00000000  r1   00000005  ");
    EXPECT_EQ(r.err[4].substr(r.err[4].size() - 13), "pc   00011008");
}

// User mode and the kernel's addresses, as the tables give them: the vector
// page is the kernel's alone, the kernel's data page is readable by user
// mode and not writable, and after SetKMode(TRUE) the thread sees it all. A
// fault ends the process with the report and status 3, as a wild pointer
// does.
TEST(ExeRun, UserModeFaultsOnKernelAddressesAndSetKModeOpensThem) {
    struct Case {
        const char* what;
        std::vector<uint32_t> code;
        std::string function; // the image's one import
        int status;
        std::vector<std::string> err;
    };
    // ldr r0, [pc, #4]; <access>; bx lr; the address.
    auto access = [](uint32_t insn, uint32_t address) {
        return std::vector<uint32_t>{0xE59F0004, insn, 0xE12FFF1E, address};
    };
    constexpr uint32_t kLoad = 0xE5900000;  // ldr r0, [r0]
    constexpr uint32_t kStore = 0xE5800000; // str r0, [r0]
    constexpr uint32_t kVectors = 0xFFFF0000, kKernelData = 0xFFFFC800;
    // SetKMode(TRUE) through the import table, then the vector page's
    // first word, ldr pc, [pc, #0x3F8]: the result 0 when it reads so.
    const std::vector<uint32_t> privileged = {
        0xE52DE004,            // str lr, [sp, #-4]!
        0xE3A00001,            // mov r0, #1
        0xE59FC018,            // ldr ip, [pc, #24]    (the slot's address)
        0xE59CC000,            // ldr ip, [ip]
        0xE12FFF3C,            // blx ip
        0xE59F0010,            // ldr r0, [pc, #16]    (the vector page)
        0xE5900000,            // ldr r0, [r0]
        0xE59F100C,            // ldr r1, [pc, #12]    (the word expected)
        0xE0400001,            // sub r0, r0, r1
        0xE49DF004,            // ldr pc, [sp], #4
        0x00010000 + kSlotRva, // the slot's address
        kVectors,              //
        0xE59FF3F8,            // ldr pc, [pc, #0x3F8]
    };
    // A wait of a few milliseconds first: the system's tick interrupts user
    // mode a few times, and its handlers run in IRQ mode from the kernel's
    // addresses.
    const std::vector<uint32_t> wait = {
        0xE3A02602, // mov r2, #0x200000
        0xE2522001, // subs r2, r2, #1
        0x1AFFFFFD, // bne .-4
    };
    auto waited = [&wait](const std::vector<uint32_t>& code) {
        std::vector<uint32_t> all = wait;
        all.insert(all.end(), code.begin(), code.end());
        return all;
    };
    // A jump to the interrupt vector, which has run (and been translated)
    // in IRQ mode.
    const std::vector<uint32_t> jump = waited({
        0xE59F0000, // ldr r0, [pc, #0]
        0xE12FFF10, // bx r0
        kVectors + 0x18,
    });
    const std::string stack = "sp   01f21fc0  lr   00001000  pc   ";
    const Case cases[] = {
        {"a read of the vector page in user mode",
         access(kLoad, kVectors),
         "ntohs",
         3,
         {"brelk: FILE: data abort at 00011004 (address ffff0000)",
          "r0   ffff0000  r1   00000000  r2   00001ffc  r3   00000005",
          "r4   00000000  r5   00000000  r6   00000000  r7   00000000",
          "r8   00000000  r9   00000000  r10  00000000  r11  00000000",
          "r12  00000000  " + stack + "00011004", "cpsr 00000010"}},
        {"a write to the kernel's data page in user mode",
         access(kStore, kKernelData),
         "ntohs",
         3,
         {"brelk: FILE: data abort at 00011004 (address ffffc800)",
          "r0   ffffc800  r1   00000000  r2   00001ffc  r3   00000005",
          "r4   00000000  r5   00000000  r6   00000000  r7   00000000",
          "r8   00000000  r9   00000000  r10  00000000  r11  00000000",
          "r12  00000000  " + stack + "00011004", "cpsr 00000010"}},
        {"a jump into the vector page in user mode",
         jump,
         "ntohs",
         3,
         {"brelk: FILE: prefetch abort at ffff0018",
          "r0   ffff0018  r1   00000000  r2   00000000  r3   00000005",
          "r4   00000000  r5   00000000  r6   00000000  r7   00000000",
          "r8   00000000  r9   00000000  r10  00000000  r11  00000000",
          "r12  00000000  " + stack + "ffff0018", "cpsr 60000010"}},
        {"a read of the vector page in user mode after interrupts",
         waited(access(kLoad, kVectors)),
         "ntohs",
         3,
         {"brelk: FILE: data abort at 00011010 (address ffff0000)",
          "r0   ffff0000  r1   00000000  r2   00000000  r3   00000005",
          "r4   00000000  r5   00000000  r6   00000000  r7   00000000",
          "r8   00000000  r9   00000000  r10  00000000  r11  00000000",
          "r12  00000000  " + stack + "00011010", "cpsr 60000010"}},
        // The kernel's data page reads 0 here: the result 0.
        {"a read of the kernel's data page in user mode",
         access(kLoad, kKernelData),
         "ntohs",
         0,
         {}},
        {"a read of the vector page after SetKMode(TRUE)", privileged, "SetKMode", 0, {}},
    };
    for (const Case& c : cases) {
        ImageSpec s;
        s.code = c.code;
        s.library = "coredll.dll";
        s.function = c.function;
        if (c.function == "ntohs") s.library = "ws2.dll";
        const ExeOutcome r = runExe(makeImage(s));
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// An undefined instruction of the program's own ends the process as a wild
// pointer does; the coprocessor 15 read before it is served in user mode
// (r0: the processor's main ID).
TEST(ExeRun, AnUndefinedInstructionEndsTheProcessWithARegisterReport) {
    ImageSpec undefined;
    undefined.code = {
        0xEE100F10, // mrc p15, 0, r0, c0, c0, 0
        0xE3A01005, // mov r1, #5
        0xE7F000F0, // an undefined instruction
        0xE12FFF1E, // bx lr
    };
    const ExeOutcome r = runExe(makeImage(undefined));
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, (std::vector<std::string>{
                         "brelk: FILE: undefined instruction at 00011008",
                         "r0   69054117  r1   00000005  r2   00001ffc  r3   00000005",
                         "r4   00000000  r5   00000000  r6   00000000  r7   00000000",
                         "r8   00000000  r9   00000000  r10  00000000  r11  00000000",
                         "r12  00000000  sp   01f21fc0  lr   00001000  pc   00011008",
                         "cpsr 00000010",
                     }));
}

// The platform's exception dispatch. The entry (optionally after
// SetKMode(TRUE)) calls a function whose one access or instruction faults;
// that function's row of the function table names the handler stored in the
// two words before it, or none. A handler that resumes copies what it was
// given into the context's registers and resumes at the context's lr with
// r0 = 1; the entry then meets an undefined instruction outside every row,
// whose report shows those registers:
//   r0 1, r1 the dispatcher context's ControlPc, r2 its FunctionEntry (the
//   row), r3 its LanguageHandler, r4 ExceptionCode, r5 ExceptionFlags, r6
//   ExceptionAddress, r7 NumberParameters, r8 and r9 ExceptionInformation,
//   r10 the establisher frame, r11 the handler's data (the dispatcher
//   context's HandlerData), r12 the context's ContextFlags.
// A handler that returns ExceptionContinueSearch, or a fault with no handler,
// ends the process with the fault's own report; a handler that faults, with
// the handler's.
TEST(ExeRun, TheExceptionDispatchCallsTheFaultingFunctionsHandler) {
    constexpr uint32_t kCode = 0x00011000;
    constexpr uint32_t kFaulting = kCode + 0x48, kResume = kCode + 0x60, kSearch = kCode + 0xE0;
    constexpr uint32_t kFaultingHandler = kCode + 0xE8;
    constexpr uint32_t kRows = kCode + 0x100, kAddress = 0x50000040, kData = 0x12345678;
    constexpr uint32_t kLoad = 0xE5901000;      // ldr r1, [r0]
    constexpr uint32_t kStore = 0xE5801000;     // str r1, [r0]
    constexpr uint32_t kUndefined = 0xE7F000F0; // an undefined instruction
    struct Case {
        const char* what;
        bool privileged;   // SetKMode(TRUE) first
        uint32_t access;   // the faulting function's first instruction
        uint32_t handler;  // in the words before the function
        uint32_t rowBegin; // the row's function
        bool handlerFlag;  // the row's exception flag
        std::vector<std::string> err;
    };
    auto at = [](uint32_t a) {
        char s[9];
        std::snprintf(s, sizeof s, "%08x", a);
        return std::string(s);
    };
    const std::string resumed = "r12  00000043  sp   01f21fbc  lr   ";
    const std::string fault = "brelk: FILE: data abort at " + at(kFaulting) + " (address 50000040)";
    const std::vector<std::string> notHandled = {
        fault,
        "r0   50000040  r1   00000000  r2   00001ffc  r3   00000005",
        "r4   00000000  r5   00000000  r6   00000000  r7   00000000",
        "r8   00000000  r9   00000000  r10  00000000  r11  00000000",
        "r12  00000000  sp   01f21fbc  lr   0001100c  pc   " + at(kFaulting),
        "cpsr 00000010"};
    // The report of the undefined instruction at pc behind the resuming
    // handler, which copied the records' fields into the registers.
    auto resumedAt = [&](const std::string& pc, const std::string& code, const std::string& r7,
                         const std::string& r8, const std::string& r9, const std::string& cpsr) {
        return std::vector<std::string>{
            "brelk: FILE: undefined instruction at " + pc,
            "r0   00000001  r1   " + at(kFaulting) + "  r2   " + at(kRows) + "  r3   " +
                at(kResume),
            "r4   " + code + "  r5   00000000  r6   " + at(kFaulting) + "  r7   " + r7,
            "r8   " + r8 + "  r9   " + r9 + "  r10  01f21fbc  r11  12345678",
            resumed + pc + "  pc   " + pc,
            "cpsr " + cpsr};
    };
    const Case cases[] = {
        {"a read in user mode, resumed", false, kLoad, kResume, kFaulting, true,
         resumedAt("0001100c", "c0000005", "00000002", "00000000", "50000040", "00000010")},
        {"a write after SetKMode(TRUE), resumed in the privileged mode", true, kStore, kResume,
         kFaulting, true,
         resumedAt("0001101c", "c0000005", "00000002", "00000001", "50000040", "0000001f")},
        {"an undefined instruction, resumed", false, kUndefined, kResume, kFaulting, true,
         resumedAt("0001100c", "c000001d", "00000000", "00000000", "00000000", "00000010")},
        {"a handler that returns ExceptionContinueSearch", false, kLoad, kSearch, kFaulting, true,
         notHandled},
        {"a row without the exception flag", false, kLoad, kResume, kFaulting, false, notHandled},
        {"a fault outside every row", false, kLoad, kResume, kResume, true, notHandled},
        // The handler's own registers: the records lie below the faulting
        // sp, the dispatcher context lowest; the handler returns to stub 0.
        {"a handler that faults",
         false,
         kLoad,
         kFaultingHandler,
         kFaulting,
         true,
         {"brelk: FILE: data abort at " + at(kFaultingHandler + 4) + " (address 00000000)",
          "r0   00000000  r1   01f21fbc  r2   01f21ec8  r3   01f21e60",
          "r4   00000000  r5   00000000  r6   00000000  r7   00000000",
          "r8   00000000  r9   00000000  r10  00000000  r11  00000000",
          "r12  00000000  sp   01f21e60  lr   00001000  pc   " + at(kFaultingHandler + 4),
          "cpsr 00000010"}},
    };
    auto bl = [](uint32_t from, uint32_t to) {
        return 0xEB000000 | (((to - from - 8) >> 2) & 0xFFFFFF);
    };
    auto ldrLiteral = [](unsigned rd, uint32_t from, uint32_t literal) {
        return 0xE59F0000 | rd << 12 | (literal - from - 8);
    };
    for (const Case& c : cases) {
        ImageSpec s;
        s.library = "coredll.dll";
        s.function = "SetKMode";
        s.code.assign(0x110 / 4, 0);
        auto put = [&s](uint32_t address, std::initializer_list<uint32_t> words) {
            uint32_t i = (address - kCode) / 4;
            for (uint32_t w : words)
                s.code[i++] = w;
        };
        uint32_t pc = kCode;
        put(pc, {0xE52DE004}); // str lr, [sp, #-4]!
        pc += 4;
        if (c.privileged) {
            put(pc, {0xE3A00001,                           // mov r0, #1
                     ldrLiteral(12, pc + 4, kCode + 0x30), // ldr ip, (the slot's address)
                     0xE59CC000,                           // ldr ip, [ip]
                     0xE12FFF3C});                         // blx ip
            pc += 16;
        }
        put(pc, {ldrLiteral(0, pc, kCode + 0x34), bl(pc + 4, kFaulting), kUndefined});
        put(kCode + 0x30, {0x00010000 + kSlotRva, kAddress});
        put(kFaulting - 8, {c.handler, kData});
        put(kFaulting, {c.access,
                        0xE3A00000,   // mov r0, #0
                        0xE12FFF1E}); // bx lr
        put(kResume, {
                         0xE593C000, 0xE582C008, // ControlPc -> R1
                         0xE593C004, 0xE582C00C, // FunctionEntry -> R2
                         0xE593C010, 0xE582C010, // LanguageHandler -> R3
                         0xE590C000, 0xE582C014, // ExceptionCode -> R4
                         0xE590C004, 0xE582C018, // ExceptionFlags -> R5
                         0xE590C00C, 0xE582C01C, // ExceptionAddress -> R6
                         0xE590C010, 0xE582C020, // NumberParameters -> R7
                         0xE590C014, 0xE582C024, // ExceptionInformation[0] -> R8
                         0xE590C018, 0xE582C028, // ExceptionInformation[1] -> R9
                         0xE582102C,             // the establisher frame -> R10
                         0xE593C014, 0xE582C030, // HandlerData -> R11
                         0xE592C000, 0xE582C034, // ContextFlags -> R12
                         0xE592C03C, 0xE582C040, // Pc = Lr
                         0xE3A0C001, 0xE582C004, // R0 = 1
                         0xE3A00000,             // mov r0, #0 (ExceptionContinueExecution)
                         0xE12FFF1E,             // bx lr
                     });
        put(kSearch, {0xE3A00001,            // mov r0, #1 (ExceptionContinueSearch)
                      0xE12FFF1E});          // bx lr
        put(kFaultingHandler, {0xE3A00000,   // mov r0, #0
                               0xE5900000}); // ldr r0, [r0]
        // The row: prolog of 0 instructions, 3 instructions, 32-bit code.
        put(kRows, {c.rowBegin, 3u << 8 | 1u << 30 | (c.handlerFlag ? 1u << 31 : 0)});
        s.functionTable = kRows - kCode;
        s.functionTableSize = 8;
        const ExeOutcome r = runExe(makeImage(s));
        EXPECT_EQ(r.status, 3) << c.what;
        EXPECT_EQ(r.err, c.err) << c.what;
    }
}

// The program's own output (standard output) and report (standard error)
// for a script run at start-up, by the Linux build or, with exe, by the
// handheld's executable on the simulated handheld.
struct ScriptOutcome {
    int status = -1;
    std::vector<std::string> out, err;
};

ScriptOutcome runScript(const std::string& script, bool exe) {
    testsupport::TempDir root("exe-script");
    root.write("s.txt", script);
    std::vector<std::string> args = {"--clock",     "fast",  "--root", root.str(),
                                     "--no-listen", "--run", "s.txt",  "--exit"};
    if (exe) args.insert(args.end(), {"--exe", BRELK_EXE_IMAGE});
    int out[2], err[2];
    if (::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) std::abort();
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    const pid_t pid = contest::spawnBrelk(args, devnull, out[1], err[1]);
    ::close(out[1]);
    ::close(err[1]);
    std::string text[2];
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    for (int open = 2; open > 0;) {
        if (::poll(fds, 2, -1) < 0) break;
        for (unsigned i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !fds[i].revents) continue;
            char buf[4096];
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                text[i].append(buf, size_t(n));
                continue;
            }
            ::close(fds[i].fd);
            fds[i].fd = -1;
            open--;
        }
    }
    ::close(devnull);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ScriptOutcome r;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    for (unsigned i = 0; i < 2; i++) {
        std::istringstream in(text[i]);
        for (std::string line; std::getline(in, line);)
            (i ? r.err : r.out).push_back(line);
    }
    return r;
}

// An access through the memory variables to an address no table maps is one
// of the executable's probes faulting: the exception dispatch makes it an
// access fault, reported as the Linux build reports it, and the script goes
// on; the program ends as one that reported errors, not as one that faulted. Reads and writes,
// aligned and not, and a write that crosses into the next page. It runs as
// the test exe.compare (BRELK_EXE_COMPARE set), after the executable is
// built, so that an image older than the program is never what it judges.
TEST(ExeRun, AMemoryAccessThatFaultsIsReportedAsByTheLinuxBuild) {
    if (!std::getenv("BRELK_EXE_COMPARE")) GTEST_SKIP() << "run by exe.compare";
    if (!std::filesystem::exists(BRELK_EXE_IMAGE)) GTEST_SKIP() << "no " BRELK_EXE_IMAGE;
    const std::string script = "PRINT \"%x\" VMW(0x50000040)\n"
                               "SET VMB(0x50000040) 1\n"
                               "PRINT \"%x\" VMW(0x50000042)\n"
                               "SET VMH(0x50000fff) 1\n"
                               "SET VMW(0x50000044) 2\n"
                               "PRINT \"next\"\n";
    const std::vector<std::string> expected = {
        "[dialog] Brelk Version gnu-200607101702",
        "[log] Detected CPU family: PXA2xx",
        "[Error] line 1: Access fault at address 50000040",
        "[Error] line 2: Access fault at address 50000040",
        "[Error] line 3: Access fault at address 50000042",
        "[Error] line 4: Access fault at address 50000fff",
        "[Error] line 5: Access fault at address 50000044",
        "[log] next",
    };
    const ScriptOutcome native = runScript(script, false);
    EXPECT_EQ(native.out, expected);
    EXPECT_EQ(native.err, std::vector<std::string>{});
    EXPECT_EQ(native.status, 1); // errors were reported
    const ScriptOutcome exe = runScript(script, true);
    EXPECT_EQ(exe.out, expected);
    EXPECT_EQ(exe.err, std::vector<std::string>{});
    EXPECT_EQ(exe.status, 1);
}

// The service table binds exactly the functions of the program's import
// table: each has a service, and no service is for a function the program
// does not import.
TEST(ExeServices, OneServiceForEachFunctionOfTheImportTable) {
    std::ifstream in(BRELK_SOURCE_DIR "/platform/wince/imports.tsv");
    ASSERT_TRUE(in);
    std::set<std::string> imports, services;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        imports.insert(line.substr(0, tab) + "!" + line.substr(tab + 1));
    }
    for (const sim::ExeServiceRow& row : sim::exeServices())
        EXPECT_TRUE(services.insert(std::string(row.library) + "!" + row.name).second)
            << row.name << " twice";
    EXPECT_EQ(services, imports);
}

} // namespace
