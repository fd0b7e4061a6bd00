// The handheld's RAM, flash and register blocks, built from the profile and
// attached to the bus. One class per block lives in sim/hw/devices/.
//
// After every block is reset, the state a running Windows CE leaves is
// applied from the profile (clocks, UARTs, LCD controller on the frame
// buffer, GPIO input levels, ASIC3 set-up, a board's extended GPIO word),
// then the profile's "registers" are written through the bus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "sim/handheld.h"

namespace sim {

class Device;
class IntController;
class Gpio;
class OsTimer;
class ClockManager;
class LcdController;
class Uart;
class Asic3;

// Host storage of a memory, unmapped with its owner, so that a profile
// refused halfway through building leaves nothing mapped behind.
struct HostUnmap {
    size_t size = 0;
    void operator()(uint8_t* p) const;
};
using HostStorage = std::unique_ptr<uint8_t, HostUnmap>;

class Devices {
  public:
    explicit Devices(Handheld& machine);
    ~Devices();
    Devices(const Devices&) = delete;
    Devices& operator=(const Devices&) = delete;

    // RAM: host storage (4 KB aligned) for the profile's RAM.
    uint8_t* ram() { return ram_.get(); }
    uint32_t ramBase() const { return ramBase_; }
    uint32_t ramSize() const { return ramSize_; }
    // Flash: host storage for the profile's flash (erased, 0xFF, but for a
    // small boot vector table at its start).
    uint8_t* flash() { return flash_.get(); }
    uint32_t flashBase() const { return flashBase_; }
    uint32_t flashSize() const { return flashSize_; }

    // Processor family: "pxa27x" or "pxa26x".
    bool pxa27x() const { return pxa27x_; }

    IntController& icu();
    Gpio& gpio();
    OsTimer& ost();
    ClockManager& clocks();
    LcdController& lcd();
    Uart& ffuart();
    Uart& btuart();
    Uart& stuart();
    // The ASIC3 companion chip, or null on a board without one.
    Asic3* asic3() { return asic3_; }
    uint32_t asic3Base() const { return asic3Base_; }
    uint32_t asic3SdioBase() const { return asic3SdioBase_; }

    // Frame buffer (physical) and the LCD frame descriptor that points at it.
    uint32_t frameBuffer() const { return frameBuffer_; }
    uint32_t frameDescriptor() const { return frameDescriptor_; }

    // Drives an input pin from outside (scenario, tests): GPLR follows, edges
    // latch in GEDR and raise the GPIO interrupt sources.
    void setPin(unsigned gpio, bool level);
    // The same for an ASIC3 GPIO (0..63, bank n / 16); false without an ASIC3
    // or for a pin number out of range.
    bool setAsic3Pin(unsigned n, bool level);
    // Holds an interrupt source asserted (or releases it) from outside, in
    // addition to the block that owns it; false for a source out of range.
    bool setInterrupt(unsigned source, bool asserted);

    // Battery and power status reported by the kernel services; starts as
    // the profile's "power" object, changed by scenario events. Without a
    // battery driver ("power": false) the status call fails.
    nlohmann::json& powerStatus() { return powerStatus_; }
    bool powerDriver() const { return powerDriver_; }

    // Time-driven state (OS timer matches) up to nowNs.
    void update(uint64_t nowNs);

    // Interrupt lines towards the core: ICIP / ICFP non-zero (both banks).
    bool irqPending();
    bool fiqPending();
    // Called whenever one of the two lines changes (the processor model).
    void setInterruptListener(std::function<void(bool irq, bool fiq)> listener);

  private:
    template <class T, class... Args>
    T& add(const std::string& name, uint32_t base, uint32_t size, Args&&... args);
    void buildPxa(const nlohmann::json& profile);
    void buildAsic3(const nlohmann::json& profile);
    void applyRunningState(const nlohmann::json& profile);
    void applyRegisters(const nlohmann::json& registers);

    Handheld& machine_;
    bool pxa27x_ = true;
    HostStorage ram_;
    HostStorage flash_;
    uint32_t ramBase_ = 0, ramSize_ = 0;
    uint32_t flashBase_ = 0, flashSize_ = 0;
    std::vector<std::unique_ptr<Device>> blocks_;
    IntController* icu_ = nullptr;
    Gpio* gpio_ = nullptr;
    OsTimer* ost_ = nullptr;
    ClockManager* clocks_ = nullptr;
    LcdController* lcd_ = nullptr;
    Uart* ffuart_ = nullptr;
    Uart* btuart_ = nullptr;
    Uart* stuart_ = nullptr;
    Asic3* asic3_ = nullptr;
    uint32_t asic3Base_ = 0, asic3SdioBase_ = 0;
    uint32_t frameBuffer_ = 0, frameDescriptor_ = 0;
    nlohmann::json powerStatus_;
    bool powerDriver_ = true;
};

} // namespace sim
