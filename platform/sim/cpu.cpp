#include "platform/sim/cpu.h"
namespace sim {
struct Cpu::Impl {};
Cpu::Cpu(Handheld& machine) : machine_(machine) {}
Cpu::~Cpu() = default;
uint32_t Cpu::loadProgramCode(const ArmBlob&) { return 0; }
uint32_t Cpu::call(uint32_t, std::initializer_list<uint32_t>, bool) { return 0; }
uint32_t Cpu::mainId() const { return 0; }
}  // namespace sim
