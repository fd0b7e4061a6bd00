// What the operating system knows: memory division, OEM and platform
// strings, machine type, audio devices, processes, modules, frame buffer and
// battery; the KILL command's work and the audio output test.
#pragma once

#include <cstdint>

#include "dumpers/dumpers.h"

// The WINCE, DEVICES and MEMORY rows.
int32_t dumpWinceInfo(dumpPrinter printer, void* stream, const uint32_t* args);
// The PS row.
int32_t dumpProcesses(dumpPrinter printer, void* stream, const uint32_t* args);
// The MODULES row.
int32_t dumpModules(dumpPrinter printer, void* stream, const uint32_t* args);
// The POWER row: 0 when the power status cannot be read.
int32_t dumpPowerStatus(dumpPrinter printer, void* stream, const uint32_t* args);

// KILL <pid>: ends a process (the pid is also its handle). The program's own
// process is not ended.
void killProcess(uint32_t handle);

// Eight seconds of silence on the wave output, reported to the dialog log.
// The sound of the previous test is stopped and its buffer released first,
// so that the test holds one device and one buffer at most.
void audioOutputTest();
// Gives back what the last audio output test holds (its sound stopped if it
// still plays); called when the program ends.
void audioOutputRelease();

// Memory figures in 4 KB pages.
uint32_t physMemoryPages();    // total program memory
uint32_t storeSizePages();     // the object store's size
uint32_t storeDivisionPages(); // object store pages of the memory division
uint32_t ramDivisionPages();   // program memory pages of the memory division
