// Windows CE wave audio (COREDLL): the wave input and output devices.
#pragma once

#include "platform/wince/types.h"

using MMRESULT = UINT;
constexpr MMRESULT MMSYSERR_NOERROR = 0;
constexpr MMRESULT MMSYSERR_ERROR = 1;
constexpr MMRESULT MMSYSERR_BADDEVICEID = 2;
constexpr MMRESULT MMSYSERR_ALLOCATED = 4;
constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
constexpr MMRESULT MMSYSERR_NODRIVER = 6;
constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
constexpr MMRESULT WAVERR_BADFORMAT = 32;
constexpr MMRESULT WAVERR_STILLPLAYING = 33;
constexpr MMRESULT WAVERR_UNPREPARED = 34;

constexpr UINT WAVE_MAPPER = 0xFFFFFFFF;
constexpr WORD WAVE_FORMAT_PCM = 1;

struct HWAVEOUT__;
using HWAVEOUT = HWAVEOUT__*;

struct WAVEFORMATEX {
    WORD wFormatTag;
    WORD nChannels;
    DWORD nSamplesPerSec;
    DWORD nAvgBytesPerSec;
    WORD nBlockAlign;
    WORD wBitsPerSample;
    WORD cbSize;
};
// The documentation leaves open whether the record is packed; the fields lie
// at the same offsets either way, and a PCM format has no extra bytes.
static_assert(sizeof(WAVEFORMATEX) == 20);

// Header flags
constexpr DWORD WHDR_DONE = 0x01;
constexpr DWORD WHDR_PREPARED = 0x02;
constexpr DWORD WHDR_INQUEUE = 0x10;

// One buffer handed to the device. The device reads lpData (a device
// address) while it plays, and sets WHDR_DONE in dwFlags when it is done;
// until then the header and the buffer belong to the device.
struct WAVEHDR {
    DWORD lpData;
    DWORD dwBufferLength;
    DWORD dwBytesRecorded;
    DWORD dwUser;
    DWORD dwFlags;
    DWORD dwLoops;
    DWORD lpNext; // device address, the driver's
    DWORD reserved;
};
static_assert(sizeof(WAVEHDR) == 32);

UINT waveInGetNumDevs();
UINT waveOutGetNumDevs();
MMRESULT waveOutOpen(HWAVEOUT* waveOut, UINT deviceId, const WAVEFORMATEX* format, DWORD callback,
                     DWORD instance, DWORD flags);
MMRESULT waveOutPrepareHeader(HWAVEOUT waveOut, WAVEHDR* header, UINT size);
MMRESULT waveOutWrite(HWAVEOUT waveOut, WAVEHDR* header, UINT size);
MMRESULT waveOutUnprepareHeader(HWAVEOUT waveOut, WAVEHDR* header, UINT size);
// Stops playing; every queued buffer is marked done.
MMRESULT waveOutReset(HWAVEOUT waveOut);
MMRESULT waveOutClose(HWAVEOUT waveOut);
