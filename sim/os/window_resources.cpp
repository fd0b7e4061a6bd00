// The program's resources in the window system: found by type and name
// (FindResource), loaded, and copied into the program's slot when the
// program reads one through device memory; dialog templates taken from them.
#include <algorithm>
#include <mutex>

#include "sim/hw/bus.h"
#include "sim/hw/mmu.h"
#include "sim/os/window.h"
#include "sim/os/windows.h"

namespace sim {

const ResourceEntry* WindowSystem::resourceOf(HGLOBAL loaded) const {
    for (const ResourceEntry& e : resources_)
        if (e.data == loaded) return &e;
    return nullptr;
}

bool WindowSystem::templateFrom(HGLOBAL dialogTemplate, DialogTemplate& out) const {
    if (!dialogTemplate) return false;
    // A template loaded from the program's resources is read within its
    // bounds; any other is the caller's memory, trusted as on the handheld
    // but never read beyond 64 KB.
    const ResourceEntry* e = resourceOf(dialogTemplate);
    size_t size = e ? e->size : 0x10000;
    return parseDialogTemplate(static_cast<const uint8_t*>(dialogTemplate), size, out);
}

HRSRC WindowSystem::findResource(const char16_t* name, const char16_t* type) {
    if (!name || !type) return nullptr;
    // A name is an ordinal, "#number", or a string matched without regard to case.
    auto matches = [](const char16_t* wanted, uint16_t id, const std::u16string& named) {
        if (windows::isOrdinal(wanted))
            return named.empty() && id == uint16_t(reinterpret_cast<uintptr_t>(wanted));
        std::u16string s(wanted);
        if (!s.empty() && s[0] == u'#') {
            uint32_t n = 0;
            for (size_t i = 1; i < s.size(); i++) {
                if (s[i] < u'0' || s[i] > u'9' || n > 0xFFFF) return false;
                n = n * 10 + (s[i] - u'0');
            }
            return s.size() > 1 && named.empty() && n == id;
        }
        return !named.empty() && windows::sameName(s, named);
    };
    for (size_t i = 0; i < resources_.size(); i++) {
        const ResourceEntry& e = resources_[i];
        if (matches(type, e.typeId, e.typeName) && matches(name, e.nameId, e.name))
            return reinterpret_cast<HRSRC>(uintptr_t(i + 1));
    }
    return nullptr;
}

void WindowSystem::useResources(std::vector<ResourceEntry> resources) {
    std::lock_guard lock(resourceMutex_);
    resources_ = std::move(resources);
    resourceAddresses_.clear();
}

HGLOBAL WindowSystem::loadResource(HRSRC resource) {
    uintptr_t i = reinterpret_cast<uintptr_t>(resource);
    if (i == 0 || i > resources_.size()) return nullptr;
    return resources_[i - 1].data;
}

uint32_t WindowSystem::sizeofResource(HRSRC resource) {
    uintptr_t i = reinterpret_cast<uintptr_t>(resource);
    if (i == 0 || i > resources_.size()) return 0;
    return resources_[i - 1].size;
}

uint32_t WindowSystem::resourceDeviceAddress(HGLOBAL loaded) {
    const ResourceEntry* e = resourceOf(loaded);
    if (!e) return 0;
    const size_t index = size_t(e - resources_.data());
    std::lock_guard lock(resourceMutex_);
    if (auto it = resourceAddresses_.find(index); it != resourceAddresses_.end()) return it->second;

    // The resources lie in the program's slot below its data pages, as the
    // module image would hold them: the first free run of pages from there.
    constexpr uint32_t kPage = Mmu::kPageSize;
    constexpr uint32_t kResourceArea = 0x00180000;
    constexpr uint32_t kResourceAreaEnd = Mmu::kProgramDataOffset;
    const uint32_t pages = std::max<uint32_t>(1, (e->size + kPage - 1) / kPage);
    std::lock_guard machineLock(machine_.machineLock());
    Mmu& mmu = machine_.mmu();
    uint32_t va = 0;
    for (uint32_t start = kResourceArea; start + pages * kPage <= kResourceAreaEnd;
         start += kPage) {
        uint32_t run = 0;
        while (run < pages && !mmu.pageMapped(start + run * kPage))
            run++;
        if (run == pages) {
            va = start;
            break;
        }
        start += run * kPage;
    }
    if (!va) return 0;
    const uint32_t pa = mmu.allocPages(pages);
    if (!pa) return 0;
    if (!mmu.mapRange(va, pa, pages, true, true)) {
        mmu.freePages(pa, pages);
        return 0;
    }
    Bus& bus = machine_.bus();
    for (uint32_t i = 0; i < pages * kPage; i++)
        bus.write8(pa + i, i < e->size ? e->data[i] : 0);
    resourceAddresses_[index] = va;
    return va;
}

} // namespace sim
