// The end of a Linux boot on the simulated handheld: the core has jumped into
// the kernel (RAM + 0x8000 with the MMU off) and the handheld has stopped.
// The front-end reports the hand-off in the transcript, writes the RAM image
// when asked (--handoff-image) and ends the process.
#pragma once

#include <string>
#include <vector>

#include "sim/handheld.h"
#include "sim/hw/cpu.h"

namespace host {

// The transcript lines (without their "[handoff] " tag) that describe how
// the core left: registers, processor mode, interrupt masks, MMU, caches and
// PID.
std::vector<std::string> handOffReport(const sim::Cpu::Departure& d);

// Writes the hand-off image: FILE holds the handheld's whole RAM as it is
// now, FILE.json the entry state (docs/simulated-handheld.md). Returns "" or
// what went wrong.
std::string writeHandOffImage(sim::Handheld& machine, const sim::Cpu::Departure& d,
                              const std::string& file);

} // namespace host
