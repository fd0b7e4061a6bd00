// CPU identification: the text of the main ID register, the processor mode
// names, and the family chosen at start-up (variable CPU).

#include "memory/cpuid.h"

#include <cstring>
#include <string>

#include "memory/coproc.h"
#include "output/output.h"
#include "output/text_handle.h"
#include "platform/regs/psr.h"

namespace {

constexpr uint32_t IMPLEMENTER_ARM = 0x41;
constexpr uint32_t IMPLEMENTER_DEC = 0x44;
constexpr uint32_t IMPLEMENTER_INTEL = 0x69;

// Main ID register fields.
uint32_t implementer(uint32_t id) {
    return id >> 24;
}
uint32_t architecture(uint32_t id) {
    return (id >> 16) & 0xF;
}
// Intel XScale parts only:
uint32_t coreGeneration(uint32_t id) {
    return (id >> 13) & 7;
}
uint32_t coreRevision(uint32_t id) {
    return (id >> 10) & 7;
}
uint32_t productNumber(uint32_t id) {
    return (id >> 4) & 0x3F;
}
uint32_t stepping(uint32_t id) {
    return id & 0xF;
}

// XScale core generation 1 (PXA25x/PXA26x) or 2 (PXA27x).
bool isPxa2xx() {
    uint32_t id = cpRead(15, 0);
    return implementer(id) == IMPLEMENTER_INTEL &&
           (coreGeneration(id) == 1 || coreGeneration(id) == 2);
}

bool isAnyCpu() {
    return true;
}

} // namespace

// In detection order; the last family takes every processor.
const CpuFamily cpuFamilies[] = {
    {u"PXA2xx", isPxa2xx},
    {u"Unknown", isAnyCpu},
};
const size_t cpuFamilyCount = sizeof cpuFamilies / sizeof cpuFamilies[0];

const CpuFamily* currentCpuFamily = nullptr;

void detectCpuFamily() {
    for (const CpuFamily& family : cpuFamilies) {
        if (family.detect()) {
            currentCpuFamily = &family;
            logAppend(u"Detected CPU family: %s", family.name);
            return;
        }
    }
}

const char* cpuIdText(uint32_t id) {
    static char buffer[104];
    std::string t;
    switch (implementer(id)) {
    case IMPLEMENTER_ARM: t += "ARM "; break;
    case IMPLEMENTER_DEC: t += "DEC "; break;
    case IMPLEMENTER_INTEL: t += "Intel "; break;
    default: t += "Unknown "; break;
    }
    if (implementer(id) == IMPLEMENTER_INTEL && coreGeneration(id) == 1) t += "XScale ";
    t += "ARM arch ";
    switch (architecture(id)) {
    case 1: t += "4 "; break;
    case 2: t += "4T "; break;
    case 3: t += "5 "; break;
    case 4: t += "5T "; break;
    case 5: t += "5TE "; break;
    default: t.append("unknown(").append(std::to_string(architecture(id))).append(") "); break;
    }
    // Appended piece by piece: GCC 12 reports a false overlap (-Wrestrict)
    // for a chain of + at -O3 with the handheld's C++ library.
    if (implementer(id) == IMPLEMENTER_INTEL) {
        t.append("revision ").append(std::to_string(coreRevision(id))).append(" ");
        t.append("product ").append(std::to_string(productNumber(id))).append(" ");
    }
    t.append("stepping ").append(std::to_string(stepping(id)));
    size_t n = t.size() < sizeof buffer - 1 ? t.size() : sizeof buffer - 1;
    std::memcpy(buffer, t.data(), n);
    buffer[n] = '\0';
    return buffer;
}

const char* cpuModeName(uint32_t mode) {
    const char* name = psr::modeName(mode);
    return name ? name : "unknown";
}

// CPU: the family's name, as a text handle (printable with %s).
uint32_t varCpu(bool write, const uint32_t*, uint32_t) {
    if (write || !currentCpuFamily) return 0;
    return text::storeStatic(currentCpuFamily->name);
}
