/*
 * Opens the modem's serial port, sets it up step by step, then opens the radio driver, printing
 * the outcome on the console. A failed step ends open at once with false, apart from the purge,
 * and the handles obtained so far stay in the members. close gives back whichever members are not
 * null, and the destructor calls it, so testGsmCommand only has to create a local GsmDevice and
 * let it go out of scope.
 */
#include "devices/gsm.h"

#include <cstring>

#include "output/output.h"

namespace {

bool valid(HANDLE h) {
    return h != nullptr && h != INVALID_HANDLE_VALUE;
}

} // namespace

GsmDevice::~GsmDevice() {
    try {
        close();
    } catch (...) {
        // The handles are closed before close prints; only its line is lost.
    }
}

bool GsmDevice::open() {
    port_ =
        CreateFileW(u"COM6:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (!valid(port_)) {
        // CreateFileW fails with INVALID_HANDLE_VALUE, which close would take for an open handle;
        // null makes it skip the port.
        port_ = nullptr;
        conPrintf(u"err: CreateFile('COM6:')");
        return false;
    }

    // The modem talks 115200 baud, 8 data bits, one stop bit, no parity
    // check; every other line setting stays as the driver has it.
    DCB dcb;
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    if (!GetCommState(port_, &dcb)) {
        conPrintf(u"err: GetCommState('COM6:')");
        return false;
    }
    dcb.BaudRate = 115200;
    dcb.ByteSize = 8;
    dcb.fParity = FALSE;
    dcb.StopBits = ONESTOPBIT;
    // Were this set, the driver would refuse further reads and writes after a line error until
    // ClearCommError is called.
    dcb.fAbortOnError = FALSE;
    if (!SetCommState(port_, &dcb)) {
        conPrintf(u"err: SetCommState('COM6:')");
        return false;
    }

    if (!EscapeCommFunction(port_, SETDTR)) {
        conPrintf(u"err: EscapeCommFunction('COM6:', SETDTR)");
        return false;
    }
    if (!EscapeCommFunction(port_, SETRTS)) {
        conPrintf(u"err: EscapeCommFunction('COM6:', SETRTS)");
        return false;
    }

    COMMTIMEOUTS timeouts;
    std::memset(&timeouts, 0, sizeof timeouts);
    if (!GetCommTimeouts(port_, &timeouts)) {
        conPrintf(u"err: GetCommTimeouts('COM6:')");
        return false;
    }
    // A read ends after a 100 ms gap between bytes, or after 2000 ms plus 20 ms per byte asked
    // for: 10 bytes get 2200 ms in all.
    timeouts.ReadIntervalTimeout = 100;
    timeouts.ReadTotalTimeoutMultiplier = 20;
    timeouts.ReadTotalTimeoutConstant = 2000;
    timeouts.WriteTotalTimeoutMultiplier = 20;
    timeouts.WriteTotalTimeoutConstant = 20000;
    if (!SetCommTimeouts(port_, &timeouts)) {
        conPrintf(u"err: SetCommTimeouts('COM6:')");
        return false;
    }

    if (!SetCommMask(port_, EV_RXCHAR)) {
        conPrintf(u"err: SetCommMask('COM6:')");
        return false;
    }
    if (!PurgeComm(port_, PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
        conPrintf(u"PurgeComm");
    // Speaks for the port alone; open can still fail at the radio driver.
    conPrintf(u"GsmDevice::open : OK\n");

    radio_ = CreateFileW(u"RIL1:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_SYSTEM, nullptr);
    if (!valid(radio_)) {
        radio_ = nullptr;
        conPrintf(u"err: CreateFile('RIL1:')");
        return false;
    }
    conPrintf(u"rildevice open OK\n");
    return true;
}

bool GsmDevice::close() {
    if (port_) {
        CloseHandle(port_);
        port_ = nullptr;
    }
    if (radio_) {
        CloseHandle(radio_);
        radio_ = nullptr;
    }
    conPrintf(u"GsmDevice::close : OK\n");
    return true;
}

void testGsmCommand() {
    conPrintf(u"test gsm:");
    GsmDevice gsm;
    gsm.open();
}
