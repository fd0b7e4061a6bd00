// Command lines on a simulated handheld, as a script or the remote console
// gives them to executeLine: up to 16 lines per input, each cut at 199
// characters as the script reader cuts them.
//
// The commands may read RAM, flash and every register block, but they write
// only a scratch buffer of RAM and the plain register blocks, and each line
// may touch at most 64 KB: so an input cannot wreck the translation tables
// the next input relies on, nor spend minutes dumping the address space.
// Commands that end the program or that the handheld could not survive
// being given random arguments (the Linux boot, killing processes,
// coprocessor writes) are not run; neither are the watches and the
// interrupt trace, whose periods are minutes of simulated ticks.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "memory/physmap.h"
#include "output/output.h"
#include "platform/wince.h"
#include "script/script.h"
#include "script/tokenizer.h"
#include "sim/hw/bus.h"
#include "sim/hw/devices.h"

namespace {

constexpr uint64_t kBytesPerLine = 64 * 1024;
constexpr uint32_t kScratchSize = 256 * 1024;

struct Confinement {
    uint32_t scratchPa = 0;
    uint64_t budget = 0;
    std::vector<std::pair<uint32_t, uint32_t>> plainBlocks; // base, size
};

Confinement confinement;

bool allowed(uint32_t pa, uint32_t size, bool write) {
    if (size > confinement.budget) return false;
    confinement.budget -= size;
    if (!write) return true;
    if (pa - confinement.scratchPa < kScratchSize &&
        uint64_t(pa - confinement.scratchPa) + size <= kScratchSize)
        return true;
    for (auto [base, blockSize] : confinement.plainBlocks)
        if (pa - base < blockSize && uint64_t(pa - base) + size <= blockSize) return true;
    return false;
}

sim::Handheld& handheld() {
    static sim::Handheld* machine = [] {
        auto* m = new sim::Handheld(fuzzsupport::handheldOptions("hw6515"));
        // The plain register blocks: registers that only hold what is written.
        for (const sim::Bus::Region& r : m->bus().regions())
            for (const char* name : {"I2C", "AC97", "FICP", "RTC", "MMC", "KEYPAD"})
                if (r.name == name) confinement.plainBlocks.emplace_back(r.base, r.size);
        ULONG pa = 0;
        if (!AllocPhysMem(kScratchSize, PAGE_READWRITE, 0, 0, &pa)) std::abort();
        confinement.scratchPa = pa;
        m->setAccessFilter(allowed);
        physMapForget();
        outputHook = fuzzsupport::checkingConsole;
        return m;
    }();
    return *machine;
}

// Keywords not run (see above), in the keyword table's notation.
const char* const kNotRun[] = {
    "BOOT2",    "KILL", "WI|RQ",  "WGPIO", "WPXA27xGPIO", "WASIC3GPIO", "WASIC3SD", "WASIC3SDIO",
    "POWERMON", "WREG", "WREG16", "WREG8", "WADDR",       "WADDR16",    "TSTGSM",   "PWRBKL"};

bool runnable(const char* line) {
    Scan scan(line, 0);
    const std::string keyword = getToken(scan);
    for (const char* k : kNotRun)
        if (matchKeyword(keyword.c_str(), k)) return false;
    // SET CP(...): coprocessor writes change the core the next input runs on.
    if (matchKeyword(keyword.c_str(), "S|ET")) {
        const std::string name = getToken(scan);
        if (name.size() == 2 && (name[0] | 0x20) == 'c' && (name[1] | 0x20) == 'p') return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    handheld();
    const std::string input(reinterpret_cast<const char*>(data), size);
    size_t from = 0;
    for (int n = 1; n <= 16 && from < input.size(); n++) {
        size_t end = input.find('\n', from);
        if (end == std::string::npos) end = input.size();
        std::string line = input.substr(from, std::min<size_t>(end - from, 199));
        from = end + 1;
        line = line.c_str(); // a zero byte ends the line, as in a C string
        if (!runnable(line.c_str())) continue;
        confinement.budget = kBytesPerLine;
        executeLine(line.c_str(), n);
    }
    return 0;
}
