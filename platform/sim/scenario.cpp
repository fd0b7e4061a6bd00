/*
 * Holds the machine reference; adding events or advancing time has no effect.
 */
#include "platform/sim/scenario.h"
namespace sim {
Scenario::Scenario(Handheld& machine) : machine_(machine) {}
void Scenario::add(const nlohmann::json&) {}
void Scenario::runUntil(uint64_t) {}
}  // namespace sim
