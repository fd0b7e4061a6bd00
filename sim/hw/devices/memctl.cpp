#include "sim/hw/devices/memctl.h"

#include "platform/regs/memctl.h"

namespace sim {

using namespace pxa::memc;

// Values as the boot loader of a 64 MB board leaves them: SDRAM partition 0
// enabled (32-bit, 13 row x 9 column bits, 4 banks), refresh running, flash
// and companion chips on static chip selects 0..5.
MemoryController::MemoryController(bool pxa27x)
    : PlainBlock({{MDCNFG, 0x0B002BCD},
                  {MDREFR, pxa27x ? 0x2003A031u : 0x0009A01Eu},
                  {MSC0, 0x23F223F2},
                  {MSC1, 0x3FF1A441},
                  {MSC2, 0x7FF97FF1},
                  {MECR, 0x00000001},
                  {SXCNFG, 0x00000000},
                  {MCMEM0, 0x00014307},
                  {MCMEM1, 0x00014307},
                  {MCATT0, 0x0001C787},
                  {MCATT1, 0x0001C787},
                  {MCIO0, 0x0001430F},
                  {MCIO1, 0x0001430F},
                  {MDMRS, 0x00320032},
                  {BOOT_DEF, 0x00000008},
                  {ARB_CNTL, pxa27x ? 0x00000234u : 0u}}) {}

} // namespace sim
