// The platform API: our own declarations of the Windows CE services, types and
// constants that the program calls, the device-memory access interface and the
// processor routines. Program code includes only these headers.
#pragma once

#include "platform/cpu.h"
#include "platform/crt.h"
#include "platform/devmem.h"
#include "platform/embedded.h"
#include "platform/wince/devio.h"
#include "platform/wince/gdi.h"
#include "platform/wince/kernel.h"
#include "platform/wince/process.h"
#include "platform/wince/toolhelp.h"
#include "platform/wince/types.h"
#include "platform/wince/wave.h"
#include "platform/wince/window.h"
#include "platform/wince/winsock.h"

// The program's compiled resources (.res), part of the program image.
extern const EmbeddedFile brelk_res_file;

// The program's entry point, called by the platform once the handheld runs.
int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPWSTR commandLine, int showMode);
