// Address translation by walking the processor's ARM translation tables
// (level-1 sections, coarse and fine level-2 tables with large, small and
// tiny pages), the V2P/P2V variables and the MMU map dumper.
#include "memory/translate.h"

#include "memory/coproc.h"
#include "memory/physmap.h"

namespace {

// Descriptor kinds, bits 1..0.
constexpr uint32_t kFault = 0;
constexpr uint32_t kCoarse = 1; // level 1
constexpr uint32_t kSection = 2;
[[maybe_unused]] constexpr uint32_t kFine = 3;
constexpr uint32_t kLarge = 1; // level 2
constexpr uint32_t kSmall = 2;
constexpr uint32_t kTiny = 3;

constexpr uint32_t kUnmapped = 0xFFFFFFFF;

uint32_t tableBase() {
    return varMmu(false, nullptr, 0);
}

// Addresses below 32 MB belong to the running process: the processor
// relocates them into its slot before it looks at the tables.
uint32_t relocate(uint32_t va, uint32_t pid) {
    return va <= 0x01FFFFFF ? va | (pid << 25) : va;
}

struct Walk {
    uint32_t pa;   // kUnmapped when the tables do not map the address
    uint32_t span; // size of the aligned table entry covering the address
};

Walk walk(uint32_t ttb, uint32_t pid, uint32_t va) {
    const uint32_t a = relocate(va, pid);
    const uint32_t d1 = physReadWord(ttb + (a >> 20) * 4);
    uint32_t e, tableOffset, span;
    switch (d1 & 3) {
    case kFault: return {kUnmapped, 0x100000};
    case kSection: return {(d1 & 0xFFF00000) + (a & 0xFFFFF), 0x100000};
    case kCoarse:
        e = (d1 & 0xFFFFFC00) + ((a >> 12) & 0xFF) * 4;
        tableOffset = a & 0xFFF;
        span = 0x1000;
        break;
    default: // fine table
        e = (d1 & 0xFFFFF000) + ((a >> 10) & 0x3FF) * 4;
        tableOffset = a & 0x3FF;
        span = 0x400;
        break;
    }
    const uint32_t d2 = physReadWord(e);
    switch (d2 & 3) {
    case kFault: return {kUnmapped, span};
    case kLarge: return {(d2 & 0xFFFF0000) + (a & 0xFFFF), span};
    case kSmall: return {(d2 & 0xFFFFF000) + (a & 0xFFF), span};
    default: return {(d2 & 0xFFFFFC00) + tableOffset, span}; // tiny page
    }
}

// One static buffer for both flag texts, overwritten at each use.
char flagsText[8];

const char* sectionFlagsText(uint32_t d) {
    flagsText[0] = (d & 8) ? 'C' : ' ';
    flagsText[1] = (d & 4) ? 'B' : ' ';
    flagsText[2] = 0;
    return flagsText;
}

// C and B, then the access permissions of the page's slices from AP0 up,
// padded to seven characters. Large and small pages have four AP fields; a
// tiny page has one (bits 5..4).
const char* pageFlagsText(uint32_t d) {
    flagsText[0] = (d & 8) ? 'C' : ' ';
    flagsText[1] = (d & 4) ? 'B' : ' ';
    const unsigned slices = (d & 3) == kTiny ? 1 : 4;
    unsigned n = 2;
    for (unsigned i = 0; i < slices; i++)
        flagsText[n++] = char('0' + ((d >> (4 + 2 * i)) & 3));
    while (n < 7)
        flagsText[n++] = ' ';
    flagsText[7] = 0;
    return flagsText;
}

} // namespace

uint32_t virtToPhys(uint32_t va) {
    return walk(tableBase(), varPid(false, nullptr, 0), va).pa;
}

uint32_t kernelCachedAlias(uint32_t va) {
    const uint32_t view = physMap(tableBase());
    const uint32_t p = virtToPhys(va);
    // An unmapped address has no memory behind it, so no alias either.
    if (view == 0 || p == kUnmapped) return 0;
    const int32_t i = findSectionAlias(view, p >> 20, true);
    return i < 0 ? 0 : (uint32_t(i) << 20) | (p & 0xFFFFF);
}

bool rangeMapped(uint32_t va, uint64_t size, uint32_t* unmapped) {
    if (size == 0) return true;
    const uint32_t ttb = tableBase();
    const uint32_t pid = varPid(false, nullptr, 0);
    const uint64_t end = uint64_t(va) + size;
    uint64_t x = va;
    while (x < end) {
        const Walk w = walk(ttb, pid, uint32_t(x));
        if (w.pa == kUnmapped) {
            if (unmapped) *unmapped = uint32_t(x);
            return false;
        }
        x = (x & ~uint64_t(w.span - 1)) + w.span;
    }
    return true;
}

uint32_t varV2p(bool, const uint32_t* args, uint32_t) {
    return virtToPhys(args[0]);
}

uint32_t varP2v(bool, const uint32_t* args, uint32_t) {
    return physMap(args[0]);
}

int32_t dumpMmu(dumpPrinter printer, void* stream, const uint32_t*) {
    printer(stream, "----- Virtual address map -----\n\n");
    printer(stream, "Descriptor flags legend:\n C: Cacheable\n B: Bufferable\n 0..3: Access "
                    "Permissions (for up to 4 slices):\n       0: Supervisor mode Read\n       1: "
                    "Supervisor mode Read/Write\n       2: User mode Read\n       3: User mode "
                    "Read/Write\n\n");
    const uint32_t base = tableBase();
    printer(stream, " MMU 1st level descriptor table is at %p\n", base);
    printer(stream, "  Virtual | Physical |  Descr  | Description\n");
    printer(stream, "  address | address  |  flags  |\n");
    printer(stream, "----------+----------+---------+-----------------------------\n");

    // Both carry over: a run of unmapped entries prints one line at its start,
    // also when it continues from one level-2 table into the next.
    uint32_t prev1 = 0xFFFFFFFF, prev2 = 0xFFFFFFFF;
    for (uint32_t i = 0; i < 4096; i++) {
        const uint32_t d = physReadWord(base + 4 * i);
        const uint32_t v = i << 20;
        uint32_t table = 0, entries = 0, shift = 0;
        switch (d & 3) {
        case kFault:
            if ((prev1 & 3) != kFault)
                printer(stream, " %08x |          |         | L1 UNMAPPED\n", v);
            break;
        case kSection:
            printer(stream, " %08x | %08x | %s      | 1MB section\n", v, d & 0xFFF00000,
                    sectionFlagsText(d));
            break;
        case kCoarse: table = d & 0xFFFFFC00, entries = 256, shift = 12; break;
        default: table = d & 0xFFFFF000, entries = 1024, shift = 10; break;
        }
        for (uint32_t j = 0; j < entries; j++) {
            const uint32_t e = physReadWord(table + 4 * j);
            const uint32_t ev = v + (j << shift);
            switch (e & 3) {
            case kFault:
                if ((prev2 & 3) != kFault)
                    printer(stream, " %08x |          |         | L2 UNMAPPED\n", ev);
                break;
            case kLarge:
                printer(stream, " %08x | %08x | %s | Large page (64K)\n", ev, e & 0xFFFF0000,
                        pageFlagsText(e));
                break;
            case kSmall:
                printer(stream, " %08x | %08x | %s | Small page (4K)\n", ev, e & 0xFFFFF000,
                        pageFlagsText(e));
                break;
            default:
                printer(stream, " %08x | %08x | %s | Tiny page (1K)\n", ev, e & 0xFFFFFC00,
                        pageFlagsText(e));
                break;
            }
            prev2 = e;
        }
        prev1 = d;
    }
    printer(stream, " ffffffff |          |         | End of virtual address space\n");
    return 1;
}
