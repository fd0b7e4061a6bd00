// The processor part of the platform API on the handheld: the program's ARM
// routines (memory/lowlevel.S) are part of the image, in its code, and a
// routine is called where it lies, in the calling thread's mode.
#include <cstdlib>

#include "device/runtime.h"
#include "platform/cpu.h"

namespace cpu {

namespace {

// The arguments as deviceArmCall takes them: at least four words, the
// missing ones zero.
uint32_t call(uint32_t entry, std::initializer_list<uint32_t> args) {
    constexpr size_t kInline = 16;
    uint32_t inlineWords[kInline] = {};
    const size_t count = args.size() < 4 ? 4 : args.size();
    uint32_t* words = inlineWords;
    if (count > kInline) {
        words = static_cast<uint32_t*>(device::rawAlloc(count * sizeof(uint32_t)));
        if (!words) return 0xFFFFFFFF;
        for (size_t i = 0; i < count; i++)
            words[i] = 0;
    }
    size_t i = 0;
    for (uint32_t a : args)
        words[i++] = a;
    const uint32_t r = deviceArmCall(entry, words, uint32_t(count));
    if (words != inlineWords) device::rawFree(words);
    return r;
}

} // namespace

uint32_t armImageBase() {
    return uint32_t(reinterpret_cast<uintptr_t>(lowlevel_blob.code));
}

uint32_t armCall(uint32_t entry, std::initializer_list<uint32_t> args) {
    return call(entry, args);
}

void armEnter(uint32_t entry, std::initializer_list<uint32_t> args) {
    call(entry, args);
    // The routine came back: the hand-off did not happen, and nothing of the
    // program can go on from where it stood.
    std::_Exit(1);
}

} // namespace cpu
