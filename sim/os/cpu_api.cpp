// The processor part of the platform API on the simulated handheld: the
// program's ARM routines run on the emulated core of Handheld::current().
#include <cstdio>
#include <cstdlib>

#include "platform/cpu.h"
#include "sim/handheld.h"
#include "sim/hw/cpu.h"
#include "sim/os/kernel.h"

namespace cpu {

uint32_t armImageBase() {
    sim::Handheld* machine = sim::Handheld::current();
    return machine ? machine->cpu().programCodeBase() : 0;
}

uint32_t armCall(uint32_t entry, std::initializer_list<uint32_t> args) {
    sim::Handheld* machine = sim::Handheld::current();
    if (!machine) {
        std::fprintf(stderr, "cpu: no handheld to run %08x on\n", entry);
        return 0xFFFFFFFF;
    }
    // The calling thread's mode: user, or privileged after SetKMode(TRUE).
    return machine->cpu().call(entry, args, machine->kernel().kernelMode());
}

void armEnter(uint32_t entry, std::initializer_list<uint32_t> args) {
    sim::Handheld* machine = sim::Handheld::current();
    if (!machine) {
        std::fprintf(stderr, "cpu: no handheld to enter %08x on\n", entry);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    sim::Cpu& core = machine->cpu();
    // In the mode of the calling thread, as a call would run.
    sim::Cpu::Departure d = core.enter(entry, args, 0, machine->kernel().kernelMode());
    if (core.handOverHandler()) core.handOverHandler()(d);
    // The simulation cannot follow the code any further: the process ends.
    using End = sim::Cpu::Departure::End;
    std::fprintf(stderr, "cpu: the machine was handed to the code at %08x; %s at pc %08x%s%s\n",
                 entry,
                 d.end == End::Running    ? "still running"
                 : d.end == End::Returned ? "it came back"
                 : d.end == End::Kernel   ? "it entered the kernel"
                                          : "it failed",
                 d.pc, d.detail.empty() ? "" : ": ", d.detail.c_str());
    std::fflush(nullptr);
    std::_Exit(d.end == End::Failed ? 1 : 0);
}

} // namespace cpu
