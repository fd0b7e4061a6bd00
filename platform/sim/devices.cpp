/*
 * Keeps a device set without blocks, whose interrupt lines never rise.
 */
#include "platform/sim/devices.h"
#include "platform/sim/bus.h"
namespace sim {
Devices::Devices(Handheld& machine) : machine_(machine) {}
// Defined outside the header, where Device is still incomplete and blocks_ could not delete it.
Devices::~Devices() = default;
void Devices::setPin(unsigned, bool) {}
void Devices::update(uint64_t) {}
bool Devices::irqPending() { return false; }
bool Devices::fiqPending() { return false; }
}  // namespace sim
