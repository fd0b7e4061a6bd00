// Machine type, RAM size, frame buffer and boot settings.
#pragma once

#include <cstdint>

struct FrameBufferInfo {
    uint32_t address; // virtual, in the program's space
    uint32_t width;
    uint32_t height;
    uint32_t bpp;
};
extern FrameBufferInfo frameBufferInfo;

uint32_t detectMachineType();
void detectRamSize();
void applyMachineDefaults(uint32_t machineType);
uint32_t queryFrameBuffer();
bool resolveBootMachineType();
void boot3Command();

// VRAM: the frame buffer's physical address.
uint32_t varVram(bool write, const uint32_t* args, uint32_t value);
