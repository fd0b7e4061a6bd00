// The processor part of the platform API on the simulated handheld: the
// program's ARM routines run on the emulated core of Handheld::current().
#include <cstdio>

#include "platform/cpu.h"
#include "platform/sim/cpu.h"
#include "platform/sim/handheld.h"
#include "platform/sim/kernel.h"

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

} // namespace cpu
