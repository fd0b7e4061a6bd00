/*
 * A bus that keeps only its machine reference: attached regions are not recorded, reads give 0 and
 * writes are dropped.
 */
#include "platform/sim/bus.h"
namespace sim {
Bus::Bus(Handheld& machine) : machine_(machine) {}
void Bus::attachMemory(const std::string&, uint32_t, uint32_t, uint8_t*) {}
void Bus::attachDevice(const std::string&, uint32_t, uint32_t, Device&) {}
uint32_t Bus::read(uint32_t, unsigned) { return 0; }
void Bus::write(uint32_t, uint32_t, unsigned) {}
const Bus::Region* Bus::find(uint32_t) const { return nullptr; }
bool Bus::backed(uint32_t, uint32_t) const { return false; }
// Null sends the core's page mirroring through the register callbacks instead of direct memory.
uint8_t* Bus::hostPointer(uint32_t, uint32_t) const { return nullptr; }
}  // namespace sim
