/*
 * Reports kernel mode as off whatever was set, and maps device paths to an empty path.
 */
#include "platform/sim/kernel.h"
namespace sim {
Kernel::Kernel(Handheld&) {}
Kernel::~Kernel() = default;
bool Kernel::kernelMode() const { return false; }
void Kernel::setKernelMode(bool) {}
std::filesystem::path Kernel::hostPath(const std::string&) const { return {}; }
}  // namespace sim
