/*
 * Keeps the machine reference and gives fixed answers: translation yields nullopt, no page counts
 * as mapped, and allocation returns 0, the value that means no pages. Mapping calls change
 * nothing.
 */
#include "platform/sim/mmu.h"
#include "platform/sim/bus.h"
namespace sim {
std::optional<uint32_t> walkTables(Bus&, uint32_t, uint32_t, uint32_t) { return std::nullopt; }
Mmu::Mmu(Handheld& machine) : machine_(machine) {}
std::optional<uint32_t> Mmu::translate(uint32_t) { return std::nullopt; }
void Mmu::mapPage(uint32_t, uint32_t, bool, bool) {}
void Mmu::unmapPage(uint32_t) {}
bool Mmu::pageMapped(uint32_t) { return false; }
uint32_t Mmu::allocPages(uint32_t) { return 0; }
void Mmu::freePages(uint32_t, uint32_t) {}
uint32_t Mmu::freePageCount() const { return 0; }
}  // namespace sim
