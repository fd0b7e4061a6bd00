// The handheld's RAM, flash and register blocks, built from the profile and
// attached to the bus. One class per block lives in platform/sim/devices/.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/sim/handheld.h"

namespace sim {

class Device;
class IntController;
class Gpio;
class OsTimer;

class Devices {
  public:
    explicit Devices(Handheld& machine);
    ~Devices();

    // RAM: host storage (4 KB aligned) for the profile's RAM.
    uint8_t* ram() { return ram_; }
    uint32_t ramBase() const { return ramBase_; }
    uint32_t ramSize() const { return ramSize_; }

    IntController& icu();
    Gpio& gpio();
    OsTimer& ost();

    // Drives an input pin from outside (scenario, tests): GPLR follows, edges
    // latch in GEDR and raise the GPIO interrupt sources.
    void setPin(unsigned gpio, bool level);

    // Time-driven state (OS timer matches) up to nowNs.
    void update(uint64_t nowNs);

    // Interrupt lines towards the core: ICIP / ICFP non-zero (both banks).
    bool irqPending();
    bool fiqPending();

  private:
    Handheld& machine_;
    uint8_t* ram_ = nullptr;
    uint8_t* flash_ = nullptr;
    uint32_t ramBase_ = 0, ramSize_ = 0;
    std::vector<std::unique_ptr<Device>> blocks_;
    IntController* icu_ = nullptr;
    Gpio* gpio_ = nullptr;
    OsTimer* ost_ = nullptr;
};

}  // namespace sim
