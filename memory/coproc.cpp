// Coprocessor and status register access through the program's ARM routines
// (memory/lowlevel.S), the CP/MMU/PID/PSR variables and the CP dumper.
#include "memory/coproc.h"

#include "memory/physmap.h"
#include "output/output.h"
#include "platform/wince.h"

namespace {

// Runs one routine of the ARM module; a label the module lacks reads as 0
// rather than jumping to address 0.
uint32_t runRoutine(const char* label, std::initializer_list<uint32_t> args = {}) {
    uint32_t entry = cpu::routine(label);
    if (entry == 0) return 0;
    return cpu::armCall(entry, args);
}

} // namespace

uint32_t cp15_0() {
    return runRoutine("cp15_0");
}
uint32_t cp15_2() {
    return runRoutine("cp15_2");
}
uint32_t cp15_13() {
    return runRoutine("cp15_13");
}
uint32_t cp14_6() {
    return runRoutine("cp14_6");
}
void cli() {
    runRoutine("cli");
}
void sti() {
    runRoutine("sti");
}
uint32_t cpuGetPSR() {
    return runRoutine("cpuGetPSR");
}
void cpuFlushCache() {
    runRoutine("cpuFlushCache");
}
void pmuStart() {
    runRoutine("pmuStart");
}
void pmuStop() {
    runRoutine("pmuStop");
}
void setDataBreakpoints(uint32_t dbr0, uint32_t dbr1, uint32_t dbcon) {
    runRoutine("setDataBreakpoints", {dbr0, dbr1, dbcon});
}
void clearDataBreakpoints() {
    runRoutine("clearDataBreakpoints");
}
void setInsnBreakpoint0(uint32_t ibcr) {
    runRoutine("setInsnBreakpoint0", {ibcr});
}
void setInsnBreakpoint1(uint32_t ibcr) {
    runRoutine("setInsnBreakpoint1", {ibcr});
}
void linux_start(uint32_t machineType, uint32_t pages, uint32_t ramAddress, uint32_t preloaderPhys,
                 uint32_t kernelPages) {
    cpu::armEnter(cpu::routine("linux_start"),
                  {machineType, pages, ramAddress, preloaderPhys, kernelPages});
}

uint32_t cpRead(uint32_t cp, uint32_t reg) {
    if (cp > 15) return 0xFFFFFFFF;
    bool served = false;
    uint32_t value = 0xFFFFFFFF;
    if (cp == 15) {
        // Coprocessor 15 is readable only in a privileged mode; interrupts
        // stay masked for the moment of the read.
        CoprocAccess bracket;
        switch (reg) {
        case 0: value = cp15_0(), served = true; break;
        case 2: value = cp15_2(), served = true; break;
        case 13: value = cp15_13(), served = true; break;
        default: break;
        }
    }
    if (!served) {
        conPrintf(u"Invalid register read cp=%d regno=%d\n", cp, reg);
        return 0xFFFFFFFF;
    }
    return value;
}

bool cpWrite(uint32_t cp, uint32_t reg, uint32_t value) {
    if (cp > 15) return false;
    // The write table holds sixteen entries per coprocessor: a larger register
    // number would run into the entries of the next coprocessor (or past the
    // table), so it is refused.
    if (reg > 15) return false;
    uint32_t table = cpu::routine("cpWriteTable");
    if (table == 0) return false;
    // Each entry is "mcr pcp, 0, r2, c<reg>, c0, 0" followed by a return.
    cpu::armCall(table + 8 * (cp * 16 + reg), {0, 0, value});
    return true;
}

uint32_t varMmu(bool, const uint32_t*, uint32_t) {
    return cpRead(15, 2) & 0xFFFFC000;
}

uint32_t varPid(bool, const uint32_t*, uint32_t) {
    return cpRead(15, 13) >> 25;
}

uint32_t varPsr(bool, const uint32_t*, uint32_t) {
    return cpuGetPSR();
}

uint32_t varCp(bool write, const uint32_t* args, uint32_t value) {
    if (write) return cpWrite(args[0], args[1], value) ? 0 : 0xFFFFFFFF;
    return cpRead(args[0], args[1]);
}

int32_t dumpCp(dumpPrinter printer, void* stream, const uint32_t* args) {
    uint32_t cp = args[0];
    if (cp > 15) {
        conAlert(u"<0>Coprocessor number is a number in range 0..15");
        return 0;
    }
    for (uint32_t i = 0; i < 8; i++) {
        uint32_t low = cpRead(cp, i);
        uint32_t high = cpRead(cp, i + 8);
        printer(stream, "c%02d: %08x | c%02d: %08x\n", i, low, i + 8, high);
    }
    return 1;
}
