// The machine type rules of BOOT2 and BOOT3, the frame buffer the boot draws
// on, and the VRAM variable.
#pragma once

#include <cstdint>

#include "board/frame_buffer.h"

// The frame buffer as the boot sees it: the geometry the display driver
// gave, and the physical address of its virtual address.
struct BootFrameBuffer {
    FrameBufferGeometry geometry;
    uint32_t phys;
};
// Asks the display driver. When it answers neither escape, the geometry it
// gave last stays (all zeros before its first answer), and the physical
// address is that of the remembered virtual address.
BootFrameBuffer queryFrameBuffer();
// Forgets the remembered geometry: for a freshly started machine.
void forgetFrameBuffer();

bool resolveBootMachineType();
void boot3Command();

// VRAM: the frame buffer's physical address.
uint32_t varVram(bool write, const uint32_t* args, uint32_t value);
