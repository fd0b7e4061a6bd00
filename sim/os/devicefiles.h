// Device files and drivers of the simulated handheld: the device names the
// profile's "deviceFiles" lists ("COM6:", "RIL1:", "BKL1:", ...), the serial
// port state behind the COMn: files, the notification LEDs (profile "leds":
// their names, LED 0 first) and device power requirements.
//
// A name the profile does not list does not exist: opening it, or asking for
// its power, fails as on a handheld without that driver. A serial port keeps
// what was set (line settings, timeouts, event mask, modem lines) from one
// open to the next, as its driver does. LED changes and power requirements
// show in the transcript as the handheld's own lines, so that whoever runs
// the program sees them happen.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/wince/devio.h"
#include "sim/handheld.h"

namespace sim {

class DeviceFiles {
  public:
    struct SerialPort {
        DCB dcb{};
        COMMTIMEOUTS timeouts{};
        uint32_t eventMask = 0;
        bool dtr = false;
        bool rts = false;
        uint32_t purges = 0; // PurgeComm calls
    };
    struct Led {
        std::string name;
        NLED_SETTINGS_INFO settings{};
    };

    explicit DeviceFiles(Handheld& machine);
    ~DeviceFiles();
    DeviceFiles(const DeviceFiles&) = delete;
    DeviceFiles& operator=(const DeviceFiles&) = delete;

    // The device as the profile names it ("COM6:"), found without regard to
    // case; empty when there is none.
    std::string deviceName(const std::u16string& name) const;

    // CreateFileW of a device: a kernel handle (CloseHandle closes it), or
    // INVALID_HANDLE_VALUE.
    void* open(const std::u16string& name, uint32_t access, uint32_t share);
    // The device an open handle is for ("" when it is none).
    std::string deviceOf(void* handle) const;
    // Open handles of one device (all devices with "").
    size_t openCount(const std::string& device = "") const;

    // The serial calls on an open COMn: handle; false for any other handle.
    bool getCommState(void* handle, DCB* dcb);
    bool setCommState(void* handle, const DCB& dcb);
    bool escapeCommFunction(void* handle, uint32_t function);
    bool getCommTimeouts(void* handle, COMMTIMEOUTS* timeouts);
    bool setCommTimeouts(void* handle, const COMMTIMEOUTS& timeouts);
    bool setCommMask(void* handle, uint32_t mask);
    bool purgeComm(void* handle, uint32_t flags);
    // A port's state by device name (tests), null when it is none.
    std::optional<SerialPort> portState(const std::string& device) const;

    // NLedSetDevice with NLED_SETTINGS_INFO_ID.
    bool setLed(const NLED_SETTINGS_INFO& settings);
    std::vector<Led> leds() const;

    // SetPowerRequirement / ReleasePowerRequirement.
    void* requirePower(const std::u16string& device, int32_t state);
    bool releasePower(void* requirement);
    // The requirements held, as "BKL1:" -> state.
    std::vector<std::pair<std::string, int32_t>> powerRequirements() const;

  private:
    struct Open {
        std::string device;
        uint32_t access = 0;
        uint32_t share = 0;
    };
    struct Shared {
        std::mutex lock;
        std::map<void*, Open> open;
    };

    void announce(const std::string& tag, const std::string& text);
    // The port behind an open handle (lock_ held), null for none.
    SerialPort* portOf(void* handle);

    Handheld& machine_;
    std::vector<std::string> names_;
    std::shared_ptr<Shared> shared_; // also held by the handles' close routines
    mutable std::mutex lock_;
    std::map<std::string, SerialPort> ports_;
    std::vector<Led> leds_;
    std::map<void*, std::pair<std::string, int32_t>> power_;
    uintptr_t nextRequirement_ = 0x50570000;
};

} // namespace sim
