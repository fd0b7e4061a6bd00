// The processor: running the program's own ARM routines.
//
// The program's ARM code (memory/lowlevel.S, assembled into an ArmBlob) is
// part of the program image. armImageBase() tells where the image's ARM code
// was loaded in the program's address space; armCall() runs the routine at a
// device virtual address with the standard ARM calling convention (r0..r3,
// further arguments on the stack) in the calling thread's processor mode
// (user, or a privileged mode after SetKMode(TRUE)) and returns r0.
// armEnter() enters code that never returns.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "platform/armblob.h"

// The program's ARM routines (generated from memory/lowlevel.S).
extern const ArmBlob lowlevel_blob;

namespace cpu {

uint32_t armImageBase();
uint32_t armCall(uint32_t entry, std::initializer_list<uint32_t> args = {});

// Enters the routine at entry for good (the hand-off to a loaded kernel),
// with the arguments and in the mode of armCall(), the interrupt masks as
// the program left them. Nothing of the program runs afterwards.
[[noreturn]] void armEnter(uint32_t entry, std::initializer_list<uint32_t> args = {});

// Address of a label of the program's ARM module, 0 if it has none.
inline uint32_t routine(const char* label) {
    long off = lowlevel_blob.offsetOf(label);
    return off < 0 ? 0 : armImageBase() + uint32_t(off);
}

} // namespace cpu
