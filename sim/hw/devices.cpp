/*
 * Turns a JSON profile into a working set of memories and register blocks, all within the Devices
 * constructor. Host memory is mapped and attached to the bus first, the blocks are built next, and
 * applyRunningState then programs them largely through bus writes, as guest software would; its
 * writes into RAM rely on that order. blocks_ owns the blocks, while the typed pointers beside it
 * only borrow them. A profile error leaves the constructor as an exception, and the members built
 * so far release themselves. Later, the outside inputs take the machine lock, whereas update and
 * the pending queries do not.
 */
#include "sim/hw/devices.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/regs/asic3.h"
#include "platform/regs/pxa.h"
#include "sim/hw/battery.h"
#include "sim/hw/bus.h"
#include "sim/hw/clock.h"
#include "sim/hw/devices/asic3.h"
#include "sim/hw/devices/clocks.h"
#include "sim/hw/devices/dma.h"
#include "sim/hw/devices/gpio.h"
#include "sim/hw/devices/i2s.h"
#include "sim/hw/devices/irq.h"
#include "sim/hw/devices/lcd.h"
#include "sim/hw/devices/memctl.h"
#include "sim/hw/devices/ostimer.h"
#include "sim/hw/devices/power.h"
#include "sim/hw/devices/pwm.h"
#include "sim/hw/devices/ssp.h"
#include "sim/hw/devices/uart.h"
#include "sim/hw/devices/udc.h"
#include "sim/hw/devices/usbhost.h"
#include "sim/profile.h"

namespace sim {

namespace {

constexpr uint32_t kPage = 4096;

// Adds in 64 bits so that the sum cannot wrap: 0x1001 gives 0x2000. A size above 0xFFFFF000 rounds
// to 4 GB, which the cast turns into 0; the constructor refuses that for RAM and takes it as no
// flash.
uint32_t roundUpPage(uint32_t v) {
    return uint32_t((uint64_t(v) + kPage - 1) & ~uint64_t(kPage - 1));
}

// Anonymous mappings: page aligned and zero-filled by the host, which only
// commits the pages that are touched.
HostStorage allocateStorage(uint32_t size, const char* what) {
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        throw std::runtime_error(std::string("cannot allocate host storage for the ") + what);
    return HostStorage(static_cast<uint8_t*>(p), HostUnmap{size});
}

// Erased flash reads 0xFF. Filling megabytes of it at power-on would cost
// the time and the resident memory of an image that is mostly never read, so
// the storage is one small erased image (a memory file, written once per
// process without being mapped) mapped privately again and again over the
// whole range: a page that is read shares the image's page, a page that is
// written becomes a copy of its own. Nothing is touched before it is used.
constexpr uint32_t kErasedImageSize = 1u << 20;

// Returns the shared image's descriptor, or -1 if there is none. The first call decides for the
// whole process, as fd remembers failure as well as success, and the mutex keeps two threads from
// filling the image twice. The descriptor stays open for later flash mappings.
int erasedImage() {
    static std::mutex lock;
    static int fd = -2; // -2: not tried yet; -1: the host has no memory files
    std::lock_guard guard(lock);
    if (fd != -2) return fd;
    fd = memfd_create("brelk-flash", MFD_CLOEXEC);
    if (fd < 0) return fd = -1;
    static const std::vector<uint8_t> erased(64 * 1024, 0xFF);
    // Sixteen writes of 64 KB make up the image. pwrite past the end grows the file; a short write
    // gives the image up, since touching a mapped page beyond the end of the file would fault.
    for (uint32_t off = 0; off < kErasedImageSize; off += uint32_t(erased.size())) {
        if (pwrite(fd, erased.data(), erased.size(), off) != ssize_t(erased.size())) {
            close(fd);
            return fd = -1;
        }
    }
    return fd;
}

// Reserves the full range first and then lays the image over it piece by piece, so that the flash
// is contiguous and one munmap releases it. If a step fails, ordinary storage filled with 0xFF
// gives the same contents at the cost of committing its pages at once.
HostStorage allocateErasedFlash(uint32_t size) {
    const int fd = erasedImage();
    if (fd >= 0) {
        void* range =
            mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (range != MAP_FAILED) {
            // Owned from here on, so that a failed step unmaps the range, pieces included, before
            // the fallback allocates its own.
            HostStorage storage(static_cast<uint8_t*>(range), HostUnmap{size});
            bool mapped = true;
            for (uint32_t off = 0; off < size && mapped; off += kErasedImageSize) {
                // The last piece may be short: 2.5 MB takes two full pieces and one of 512 KB.
                // MAP_FIXED replaces whatever lies at its address, so a piece must not run past
                // the reservation.
                const uint32_t n = std::min(kErasedImageSize, size - off);
                mapped = mmap(storage.get() + off, n, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_FIXED, fd, 0) != MAP_FAILED;
            }
            if (mapped) return storage;
        }
    }
    HostStorage storage = allocateStorage(size, "flash");
    std::memset(storage.get(), 0xFF, size);
    return storage;
}

// Encodes a pixel depth for LCCR3, where the caller puts the low three bits in one field and the
// fourth at bit 29: 24 gives 9, that is 1 in the low field plus the upper bit. A depth not listed
// is encoded as 16 bits per pixel.
unsigned bppField(uint32_t bpp) {
    switch (bpp) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    case 18: return 6;
    case 24: return 9;
    default: return pxa::lcd::BPP_16;
    }
}

} // namespace

Devices::Devices(Handheld& machine) : machine_(machine) {
    const nlohmann::json& profile = machine_.profile();
    const nlohmann::json& cpu = objectOrEmpty(profile, "cpu");
    const std::string family = cpu.value("family", "pxa27x");
    if (family != "pxa27x" && family != "pxa26x")
        throw std::runtime_error("profile: cpu.family must be \"pxa27x\" or \"pxa26x\", not \"" +
                                 family + "\"");
    pxa27x_ = family == "pxa27x";

    const nlohmann::json& ram = objectOrEmpty(profile, "ram");
    ramBase_ = u32(ram, "base", 0xA0000000) & ~(kPage - 1);
    ramSize_ = roundUpPage(u32(ram, "size", 0x04000000));
    if (ramSize_ == 0) throw std::runtime_error("profile: ram.size must not be 0");
    ram_ = allocateStorage(ramSize_, "RAM");
    machine_.bus().attachMemory("ram", ramBase_, ramSize_, ram_.get(), true);

    const nlohmann::json& flash = objectOrEmpty(profile, "flash");
    flashBase_ = u32(flash, "base", 0x00000000) & ~(kPage - 1);
    // Flash is optional: with a size of 0 nothing is mapped or attached, and flash() returns null.
    flashSize_ = roundUpPage(u32(flash, "size", 0));
    if (flashSize_) {
        flash_ = allocateErasedFlash(flashSize_);
        uint8_t* const storage = flash_.get();
        // A boot image's vector table: eight "ldr pc, [pc, #24]" loading
        // handler addresses that all point at an idle loop at 0x40.
        for (unsigned i = 0; i < 8 && flashSize_ >= 0x44; i++) {
            // An ARM instruction sees pc 8 bytes ahead, so the load at 4 * i reads from 4 * i + 8
            // + 24: the vector at 0x08 takes its handler from 0x28. Handlers are absolute
            // addresses, hence the flash base.
            const uint32_t ldr = 0xE59FF018, handler = flashBase_ + 0x40;
            std::memcpy(storage + 4 * i, &ldr, 4);
            std::memcpy(storage + 0x20 + 4 * i, &handler, 4);
        }
        const uint32_t idle = 0xEAFFFFFE; // b .
        if (flashSize_ >= 0x44) std::memcpy(storage + 0x40, &idle, 4);
        machine_.bus().attachMemory("flash", flashBase_, flashSize_, storage);
    }

    buildPxa(profile);
    buildAsic3(profile);
    applyRunningState(profile);
    // Settled before the fields are checked, because "power" may be false instead of an object;
    // powerStatus_ then stays an empty object.
    powerDriver_ = profileHasPowerDriver(profile);
    powerStatus_ = nlohmann::json::object();
    if (powerDriver_ && profile.contains("power")) {
        checkPowerFields(profile["power"], "profile");
        powerStatus_ = profile["power"];
    }
}

// Defined here because the header only declares Device, and destroying blocks_ needs the complete
// type.
Devices::~Devices() = default;

void HostUnmap::operator()(uint8_t* p) const {
    munmap(p, size);
}

// Builds a block, gives it to blocks_ and attaches it to the bus. The returned reference stays
// good as blocks_ grows, because the vector moves the owning pointers and not the blocks. Storing
// comes before attaching, so the block has its owner even if attaching throws.
template <class T, class... Args>
T& Devices::add(const std::string& name, uint32_t base, uint32_t size, Args&&... args) {
    auto block = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *block;
    blocks_.push_back(std::move(block));
    machine_.bus().attachDevice(name, base, size, ref);
    return ref;
}

// The interrupt controller has to come first: the GPIO, timer, UART and DMA constructors take a
// reference to it.
void Devices::buildPxa(const nlohmann::json&) {
    using namespace pxa;
    const bool p27 = pxa27x_;
    // Reads the clock at each call, not once here. Capturing this is sound because Devices can be
    // neither copied nor moved.
    auto now = [this] { return machine_.clock().nowNs(); };

    icu_ = &add<IntController>("ICU", ICU_BASE, BLOCK_WINDOW, p27);
    gpio_ = &add<Gpio>("GPIO", GPIO_BASE, BLOCK_WINDOW, *icu_, p27);
    clocks_ = &add<ClockManager>("CLKMGR", CLKMGR_BASE, BLOCK_WINDOW, p27);
    ost_ = &add<OsTimer>("OST", OST_BASE, BLOCK_WINDOW, *icu_, p27, now);
    lcd_ = &add<LcdController>("LCD", LCD_BASE, BLOCK_WINDOW, machine_.bus(), p27);
    ffuart_ = &add<Uart>("FFUART", FFUART_BASE, BLOCK_WINDOW, *icu_, irq::FFUART);
    btuart_ = &add<Uart>("BTUART", BTUART_BASE, BLOCK_WINDOW, *icu_, irq::BTUART);
    stuart_ = &add<Uart>("STUART", STUART_BASE, BLOCK_WINDOW, *icu_, irq::STUART);
    add<DmaController>("DMAC", DMAC_BASE, BLOCK_WINDOW, *icu_, p27);
    add<PowerManager>("PWRMGR", PWR_BASE, BLOCK_WINDOW, p27);
    add<MemoryController>("MEMCTL", MEMCTL_BASE, BLOCK_WINDOW, p27);
    add<UsbDevice>("UDC", UDC_BASE, BLOCK_WINDOW);
    add<I2s>("I2S", I2S_BASE, BLOCK_WINDOW);
    add<Pwm>("PWM0", PWM0_BASE, BLOCK_WINDOW, p27);
    add<Pwm>("PWM1", PWM1_BASE, BLOCK_WINDOW, p27);
    add<Ssp>(p27 ? "SSP1" : "SSP", SSP1_BASE, BLOCK_WINDOW);
    add<PlainBlock>("I2C", I2C_BASE, BLOCK_WINDOW);
    add<PlainBlock>("AC97", AC97_BASE, BLOCK_WINDOW);
    add<PlainBlock>("FICP", FICP_BASE, BLOCK_WINDOW);
    add<PlainBlock>("RTC", RTC_BASE, BLOCK_WINDOW);
    add<PlainBlock>("MMC", MMC_BASE, BLOCK_WINDOW);
    if (p27) {
        add<Ssp>("SSP2", SSP2_BASE, BLOCK_WINDOW);
        add<Ssp>("SSP3", SSP3_BASE, BLOCK_WINDOW);
        add<UsbHost>("USBH", USBH_BASE, BLOCK_WINDOW, now);
        add<PlainBlock>("KEYPAD", KEYPAD_BASE, BLOCK_WINDOW);
    } else {
        add<Ssp>("NSSP", NSSP_BASE, BLOCK_WINDOW);
        add<Ssp>("ASSP", ASSP_BASE, BLOCK_WINDOW);
        add<Uart>("HWUART", HWUART_BASE, BLOCK_WINDOW, *icu_, irq::HWUART_26X);
    }
}

// Without an "asic3" object in the profile asic3_ stays null, which the rest of the class tests
// for.
void Devices::buildAsic3(const nlohmann::json& profile) {
    auto it = profile.find("asic3");
    if (it == profile.end() || !it->is_object()) return;
    const nlohmann::json& a = *it;
    asic3Base_ = u32(a, "base", 0);
    asic3SdioBase_ = u32(a, "sdioBase", 0);
    const uint32_t shift = u32(a, "busShift", 2);
    if (shift > 2) throw std::runtime_error("profile: asic3.busShift must be 0, 1 or 2");
    // Not built with add, because the window size depends on the bus shift and is asked of the
    // finished chip.
    auto chip = std::make_unique<Asic3>(shift);
    asic3_ = chip.get();
    blocks_.push_back(std::move(chip));
    machine_.bus().attachDevice("ASIC3", asic3Base_, asic3_->windowSize(), *asic3_);
    if (a.contains("sdioBase")) add<Asic3Sdio>("ASIC3-SDIO", asic3SdioBase_, Asic3Sdio::WINDOW);
}

void Devices::applyRunningState(const nlohmann::json& profile) {
    Bus& bus = machine_.bus();
    using namespace pxa;

    // Clocks as the boot loader left them.
    const nlohmann::json& clk = objectOrEmpty(profile, "clocks");
    if (pxa27x_) {
        bus.write32(CCCR, u32(clk, "cccr", 0x02000210)); // L 16, 2N 4, A
        bus.write32(CKEN, u32(clk, "cken", 0x00D9D9C1));
        bus.write32(OSCC, u32(clk, "oscc", clk::OSCC_OON));
        // The status is set directly, not by a bus write. Its default repeats the 0x210 of the
        // default CCCR and does not follow a "cccr" from the profile, which therefore needs a
        // matching "ccsr".
        clocks_->setStatus(u32(clk, "ccsr", clk::CCSR_CPLCK | clk::CCSR_PPLCK | 0x210));
    } else {
        bus.write32(CCCR, u32(clk, "cccr", 0x00000241)); // L 27, M 2, N 2.0
        bus.write32(CKEN, u32(clk, "cken", 0x000159C1));
        bus.write32(OSCC, u32(clk, "oscc", clk::OSCC_OON));
    }

    // Interrupt priorities in source order, as the kernel sets them.
    if (pxa27x_)
        for (uint32_t n = 0; n < 40; n++)
            bus.write32(IPR(n), icu::IPR_VAL | n);

    // Serial ports programmed by their drivers.
    const nlohmann::json& uarts = objectOrEmpty(profile, "uarts");
    struct {
        const char* name;
        Uart* port;
        uint32_t divisor;
    } ports[] = {{"ffuart", ffuart_, 8}, {"btuart", btuart_, 96}, {"stuart", stuart_, 8}};
    for (auto& p : ports) {
        const nlohmann::json& u = objectOrEmpty(uarts, p.name);
        p.port->configure(uint16_t(u32(u, "divisor", p.divisor)), uint8_t(u32(u, "lcr", 0x03)));
    }

    // External pin levels.
    auto pinsFrom = [](const nlohmann::json& j, const char* key,
                       const std::function<void(uint32_t, bool)>& set) {
        auto it = j.find(key);
        if (it == j.end()) return;
        if (!it->is_object())
            throw std::runtime_error(std::string("profile: ") + key +
                                     " must be an object of pin: level");
        for (auto& [pin, level] : it->items()) {
            uint32_t n;
            try {
                // JSON object keys are strings, so the pin is wrapped in a JSON value again for
                // the number parser. What that throws is reworded to name the key and the pin.
                n = u32(nlohmann::json(pin));
            } catch (const std::exception&) {
                throw std::runtime_error(std::string("profile: ") + key + ": bad pin number '" +
                                         pin + "'");
            }
            set(n, level.is_boolean() ? level.get<bool>() : u32(level) != 0);
        }
    };
    pinsFrom(profile, "gpioInputs", [this](uint32_t n, bool l) { gpio_->setPin(n, l); });

    // The display driver's frame buffer, scanned by LCD DMA channel 0.
    const nlohmann::json& screen = objectOrEmpty(profile, "screen");
    const uint32_t fb = u32(screen, "framebuffer", 0);
    const uint32_t width = u32(screen, "width", 0), height = u32(screen, "height", 0);
    const uint32_t bpp = u32(screen, "bpp", 16);
    const uint64_t bytes = uint64_t(width) * height * bpp / 8;
    // Without a frame buffer that fits in RAM this set-up is skipped, not refused, and
    // frameBuffer_ and frameDescriptor_ stay 0. The subtraction is unsigned, so an address below
    // ramBase_ wraps to a large offset and fails the test. 1024 is the largest size whose value
    // less one fits the 10-bit fields below.
    if (fb && width && height && width <= 1024 && height <= 1024 && fb - ramBase_ < ramSize_ &&
        fb - ramBase_ + bytes <= ramSize_) {
        frameBuffer_ = fb;
        const nlohmann::json& l = objectOrEmpty(profile, "lcd");
        // By default the descriptor follows the pixels at the next multiple of 16: 240 x 320 at 16
        // bits takes 0x25800 bytes, so a buffer at 0xA0100008 ends at 0xA0125808 and the
        // descriptor goes to 0xA0125810.
        frameDescriptor_ = u32(l, "descriptor", uint32_t((fb + bytes + 15) & ~uint64_t(15)));
        // All four words must fit. The default address can fail this too, when the pixels reach
        // the end of RAM.
        if (frameDescriptor_ - ramBase_ > ramSize_ - 16)
            throw std::runtime_error("profile: lcd.descriptor must lie in RAM");
        bus.write32(frameDescriptor_ + 0, frameDescriptor_);            // next: itself
        bus.write32(frameDescriptor_ + 4, fb);                          // source
        bus.write32(frameDescriptor_ + 8, 0);                           // frame id
        bus.write32(frameDescriptor_ + 12, uint32_t(bytes) & 0x1FFFFF); // length
        const uint32_t hsw = u32(l, "hsync", 4), elw = u32(l, "rightMargin", 8),
                       blw = u32(l, "leftMargin", 16), vsw = u32(l, "vsync", 2),
                       efw = u32(l, "lowerMargin", 4), bfw = u32(l, "upperMargin", 4),
                       pcd = u32(l, "pcd", 4);
        // These fields hold a count less one, with 0 kept at 0: a width of 240 is stored as 239.
        // The vertical margins in LCCR2 do not go through here and are stored as they are.
        auto field = [](uint32_t v, uint32_t bits) { return (v ? v - 1 : 0) & ((1u << bits) - 1); };
        bus.write32(LCCR1, field(width, 10) | field(hsw, 6) << 10 | field(elw, 8) << 16 |
                               field(blw, 8) << 24);
        bus.write32(LCCR2, field(height, 10) | field(vsw, 6) << 10 | (efw & 0xFF) << 16 |
                               (bfw & 0xFF) << 24);
        const unsigned bf = bppField(bpp);
        bus.write32(LCCR3, (pcd & 0xFF) | 0xFFu << 8 | lcd::LCCR3_VSP | lcd::LCCR3_HSP |
                               (bf & 7) << lcd::LCCR3_BPP_SHIFT | (bf >> 3) << 29);
        bus.write32(FDADR(0), frameDescriptor_);
        uint32_t lccr0 = lcd::LCCR0_ENB | lcd::LCCR0_LDM | lcd::LCCR0_SFM | lcd::LCCR0_IUM |
                         lcd::LCCR0_EFM | lcd::LCCR0_PAS | lcd::LCCR0_QDM;
        if (pxa27x_) lccr0 |= lcd::LCCR0_BM | lcd::LCCR0_OUM;
        // Enabled last, once descriptor, timings and pixel format are in place for the first scan.
        bus.write32(LCCR0, lccr0);
    }

    // The companion chip as its drivers leave it.
    if (asic3_) {
        const nlohmann::json& a = profile["asic3"];
        asic3_->setProtectText(a.value("hwprotect", std::string()));
        // Despite its name the bit works as an enable: while it is clear, irqActive is false
        // whatever the banks have latched.
        asic3_->writeReg(asic3::INTR_INT_MASK, asic3::INTMASK_GINTMASK);
        if (a.contains("registers")) {
            if (!a["registers"].is_object())
                throw std::runtime_error("profile: asic3.registers must be an object");
            // The keys are the chip's own register offsets, before any bus shift; writeReg ignores
            // one that is out of range or not a multiple of 4.
            for (auto& [off, value] : a["registers"].items())
                asic3_->writeReg(u32(nlohmann::json(off)), uint16_t(u32(value)));
        }
        // Pins come after the registers, so that the profile's direction and trigger settings
        // decide what they show and latch.
        pinsFrom(a, "gpioInputs", [this](uint32_t n, bool l) { asic3_->setPin(n, l); });
        // What the set-up itself latched, the drivers acknowledge.
        for (uint32_t b = 0; b < 4; b++)
            asic3_->writeReg(asic3::GPIO(b, asic3::GPIO_INT_STATUS), 0);
        if (a.contains("irqGpio")) {
            const unsigned pin = u32(a["irqGpio"]);
            // Feeds the chip's interrupt output into a processor GPIO. The chip reports only
            // changes, so the present level is driven by hand right after.
            asic3_->setIrqListener([this, pin](bool active) { gpio_->setPin(pin, active); });
            gpio_->setPin(pin, asic3_->irqActive());
        }
    }

    // A board's extended GPIO latch, kept in RAM by its drivers.
    if (profile.contains("egpio")) {
        const nlohmann::json& e = profile["egpio"];
        const uint32_t addr = u32(e, "address", 0);
        if (addr - ramBase_ > ramSize_ - 4)
            throw std::runtime_error("profile: egpio.address must lie in RAM");
        bus.write32(addr, u32(e, "value", 0));
    }

    // Last, so that the profile can override what the steps above have set.
    if (profile.contains("registers")) applyRegisters(profile["registers"]);
}

// "registers": {"0xADDR": "0xVALUE", ...} (32-bit writes in address order)
// or [{"address": ..., "value": ..., "size": 1|2|4}, ...] (in list order).
void Devices::applyRegisters(const nlohmann::json& registers) {
    Bus& bus = machine_.bus();
    if (registers.is_object()) {
        for (auto& [addr, value] : registers.items())
            bus.write32(u32(nlohmann::json(addr)), u32(value));
        return;
    }
    if (!registers.is_array())
        throw std::runtime_error("profile: registers must be an object or an array");
    // Unlike the object form, the list can write 8 or 16 bits and repeat an address. A bad entry
    // throws after the earlier ones were written, which ends the construction.
    for (const nlohmann::json& r : registers) {
        if (!r.is_object() || !r.contains("address") || !r.contains("value"))
            throw std::runtime_error("profile: registers entry needs address and value: " +
                                     r.dump());
        const uint32_t size = u32(r, "size", 4);
        if (size != 1 && size != 2 && size != 4)
            throw std::runtime_error("profile: registers entry size must be 1, 2 or 4: " +
                                     r.dump());
        bus.write(u32(r["address"]), u32(r["value"]), size);
    }
}

// This and the accessors below need no null check: buildPxa creates these blocks for both
// families.
IntController& Devices::icu() {
    return *icu_;
}
Gpio& Devices::gpio() {
    return *gpio_;
}
OsTimer& Devices::ost() {
    return *ost_;
}
ClockManager& Devices::clocks() {
    return *clocks_;
}
LcdController& Devices::lcd() {
    return *lcd_;
}
Uart& Devices::ffuart() {
    return *ffuart_;
}
Uart& Devices::btuart() {
    return *btuart_;
}
Uart& Devices::stuart() {
    return *stuart_;
}

void Devices::setPin(unsigned gpio, bool level) {
    std::lock_guard lock(machine_.machineLock());
    gpio_->setPin(gpio, level);
}

// The chip would ignore a bad pin number silently; testing it here lets the caller know.
bool Devices::setAsic3Pin(unsigned n, bool level) {
    std::lock_guard lock(machine_.machineLock());
    if (!asic3_ || n >= asic3::GPIO_COUNT) return false;
    asic3_->setPin(n, level);
    return true;
}

bool Devices::setInterrupt(unsigned source, bool asserted) {
    std::lock_guard lock(machine_.machineLock());
    if (source >= icu_->sourceCount()) return false;
    icu_->setForced(source, asserted);
    return true;
}

// Advances the OS timer alone; the USB host block was given the clock to read for itself.
void Devices::update(uint64_t nowNs) {
    ost_->update(nowNs);
}

bool Devices::irqPending() {
    return icu_->irqPending() != 0;
}
bool Devices::fiqPending() {
    return icu_->fiqPending() != 0;
}

void Devices::setInterruptListener(std::function<void(bool irq, bool fiq)> listener) {
    icu_->setLineListener(std::move(listener));
}

} // namespace sim
