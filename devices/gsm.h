// The GSM modem port test: the modem's serial port and the radio interface
// layer driver opened, the port configured, both closed again.
#pragma once

#include "platform/wince.h"

class GsmDevice {
  public:
    GsmDevice() = default;
    // Closes what is open, whichever way the owner leaves.
    ~GsmDevice();
    GsmDevice(const GsmDevice&) = delete;
    GsmDevice& operator=(const GsmDevice&) = delete;

    // Opens "COM6:" and configures it, then opens "RIL1:"; true when all of
    // it worked. Stops at the first failure with its line on the console;
    // what was opened stays open until close.
    bool open();
    // Closes both handles; true.
    bool close();

  private:
    HANDLE port_ = nullptr;  // "COM6:", null when not open
    HANDLE radio_ = nullptr; // "RIL1:", null when not open
};

// TSTGSM.
void testGsmCommand();
