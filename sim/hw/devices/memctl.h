// PXA memory controller: SDRAM configuration and refresh, static memory
// timing (MSC0..MSC2), expansion (PC Card) timing and the arbiter. The
// registers hold what is written; memory timing has no effect here.
#pragma once

#include "sim/hw/devices/block.h"

namespace sim {

class MemoryController : public PlainBlock {
  public:
    explicit MemoryController(bool pxa27x);
};

} // namespace sim
