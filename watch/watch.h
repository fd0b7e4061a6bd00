// The watchers: commands that sample GPIOs, registers, the ASIC3 companion
// chip or the battery status once per system tick for a period of coarse
// clock units and report every change they see. Each holds the calling
// thread for its whole period; there is no early stop.
#pragma once

#include <cstdint>

// PXA GPIO levels (WGPIO); levels, directions and alternate functions of the
// PXA27x (WPXA27xGPIO, GPIO 0..120) and of the PXA26x (WPXA26xGPIO, banks
// 0..2, GPIO 0..84).
void watchGpioLevels(uint32_t seconds);
void watchPxa27xGpio(uint32_t seconds);
void watchPxa26xGpio(uint32_t seconds);

// One physical register: its value (WREG, WREG16, WREG8) or its bits
// (WADDR, WADDR16).
void watchReg32(uint32_t paddr, uint32_t seconds);
void watchReg16(uint32_t paddr, uint32_t seconds);
void watchReg8(uint32_t paddr, uint32_t seconds);
void watchBits32(uint32_t paddr, uint32_t seconds);
void watchBits16(uint32_t paddr, uint32_t seconds);

// The ASIC3's GPIO banks with the board's extended GPIO word, CKEN and the
// PXA levels (WASIC3GPIO); its SD and SDIO host registers (WASIC3SD,
// WASIC3SDIO).
void watchAsic3Gpio(uint32_t seconds);
void watchAsic3Sd(uint32_t seconds);
void watchAsic3Sdio(uint32_t seconds);

// The battery and power status once a second (POWERMON); no period limit.
void watchPower(uint32_t seconds);
