/*
 * Answers device opens, serial line settings, LED changes and power requests for the names the
 * machine profile lists. An open checks the name and the sharing modes, then records the device
 * under a kernel handle; the serial calls go from handle to device name to port. Two locks divide
 * the state: the one in Shared guards the open handles, lock_ guards ports, LEDs and power
 * requirements. Where both are needed, lock_ is taken first. LED and power changes are written to
 * the transcript after lock_ is released.
 */
#include "sim/os/devicefiles.h"

#include <stdexcept>

#include "sim/os/codepage.h"
#include "sim/os/kernel.h"
#include "sim/os/windows.h"

namespace sim {

namespace {

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
}

// Expects an upper-case name. At least five characters are needed, so COM6: is a port while COM:
// alone is not.
bool isSerial(const std::string& device) {
    return device.size() > 4 && device.compare(0, 3, "COM") == 0;
}

// A serial driver's settings after power-on: 9600 baud, 8 data bits, no
// parity, one stop bit, DTR and RTS enabled, XON/XOFF characters set.
DeviceFiles::SerialPort powerOnPort() {
    DeviceFiles::SerialPort p;
    p.dcb.DCBlength = sizeof(DCB);
    p.dcb.BaudRate = 9600;
    p.dcb.fBinary = 1;
    p.dcb.fParity = 1;
    p.dcb.fDtrControl = 1;
    p.dcb.fTXContinueOnXoff = 1;
    p.dcb.fRtsControl = 1;
    p.dcb.fAbortOnError = 1;
    p.dcb.XonLim = 512;
    p.dcb.XoffLim = 128;
    p.dcb.ByteSize = 8;
    p.dcb.Parity = NOPARITY;
    p.dcb.StopBits = ONESTOPBIT;
    p.dcb.XonChar = 0x11;
    p.dcb.XoffChar = 0x13;
    // In milliseconds: the gap between bytes, then a per-byte and a constant part for reads, and
    // the same for writes. By these values a 20-byte read is allowed 20 * 10 + 1000 = 1200 ms.
    p.timeouts = {250, 10, 1000, 10, 1000};
    return p;
}

const char* stateName(int32_t state) {
    switch (state) {
    case 0: return "D0 (full power)";
    case 1: return "D1 (low power)";
    case 2: return "D2 (standby)";
    case 3: return "D3 (sleep)";
    case 4: return "D4 (off)";
    default: return "an unspecified state";
    }
}

} // namespace

// A list missing from the profile leaves its table empty; one of the wrong type throws, so no
// object is made.
DeviceFiles::DeviceFiles(Handheld& machine)
    : machine_(machine), shared_(std::make_shared<Shared>()) {
    const nlohmann::json& p = machine.profile();
    if (auto it = p.find("deviceFiles"); it != p.end()) {
        if (!it->is_array()) throw std::runtime_error("profile: deviceFiles: expected a list");
        for (const nlohmann::json& e : *it) {
            if (!e.is_string()) throw std::runtime_error("profile: deviceFiles: expected names");
            const std::string name = upper(e.get<std::string>());
            names_.push_back(name);
            if (isSerial(name)) ports_[name] = powerOnPort();
        }
    }
    if (auto it = p.find("leds"); it != p.end()) {
        if (!it->is_array()) throw std::runtime_error("profile: leds: expected a list of names");
        for (const nlohmann::json& e : *it) {
            if (!e.is_string()) throw std::runtime_error("profile: leds: expected names");
            Led led;
            led.name = e.get<std::string>();
            // The size before the push is the index of the new entry, so setLed can use LedNum
            // directly as an index.
            led.settings.LedNum = UINT(leds_.size());
            leds_.push_back(led);
        }
    }
}

// Kernel handles may outlive this object: their close routines hold their own reference to the
// Shared block and do not touch the object itself.
DeviceFiles::~DeviceFiles() = default;

void DeviceFiles::announce(const std::string& tag, const std::string& text) {
    machine_.windows().deviceLine(tag, codepage::utf8ToUtf16(text));
}

// One non-ASCII or zero character rejects the whole name. com6: is raised to COM6: before the
// comparison, as the constructor did with the listed names.
std::string DeviceFiles::deviceName(const std::u16string& name) const {
    std::string ascii;
    for (char16_t c : name) {
        if (c == 0 || c >= 0x80) return {};
        ascii += char(c);
    }
    ascii = upper(ascii);
    for (const std::string& n : names_)
        if (n == ascii) return n;
    return {};
}

void* DeviceFiles::open(const std::u16string& name, uint32_t access, uint32_t share) {
    const std::string device = deviceName(name);
    if (device.empty()) return INVALID_HANDLE_VALUE;
    std::shared_ptr<Shared> shared = shared_;
    std::lock_guard lock(shared->lock);
    // Every open so far must allow this one, and this one every open so far.
    for (const auto& [h, o] : shared->open) {
        if (o.device != device) continue;
        const bool wantRead = access & GENERIC_READ, wantWrite = access & GENERIC_WRITE;
        const bool hasRead = o.access & GENERIC_READ, hasWrite = o.access & GENERIC_WRITE;
        // Example: a port opened for reading and writing with share 0 refuses a second open that
        // asks to read or write. An open with no access rights still has to share what the earlier
        // ones use.
        if ((wantRead && !(o.share & FILE_SHARE_READ)) ||
            (wantWrite && !(o.share & FILE_SHARE_WRITE)) ||
            (hasRead && !(share & FILE_SHARE_READ)) || (hasWrite && !(share & FILE_SHARE_WRITE)))
            return INVALID_HANDLE_VALUE;
    }
    // The close routine needs the handle as its map key, but the handle exists only after
    // registration, so this shared cell is filled in afterwards. The lock is still held then, so a
    // close from another thread waits until the entry is in place.
    auto self = std::make_shared<void*>(nullptr);
    void* handle = machine_.kernel().registerHandle([shared, self] {
        std::lock_guard l(shared->lock);
        shared->open.erase(*self);
    });
    *self = handle;
    shared->open[handle] = {device, access, share};
    return handle;
}

std::string DeviceFiles::deviceOf(void* handle) const {
    std::lock_guard lock(shared_->lock);
    auto it = shared_->open.find(handle);
    return it == shared_->open.end() ? std::string() : it->second.device;
}

size_t DeviceFiles::openCount(const std::string& device) const {
    std::lock_guard lock(shared_->lock);
    size_t n = 0;
    for (const auto& [h, o] : shared_->open)
        if (device.empty() || o.device == upper(device)) n++;
    return n;
}

// Null for a closed handle and for a device without a serial port, such as BKL1:. The pointer
// stays valid because ports_ gets no entries after construction, but its contents may be used only
// under lock_.
DeviceFiles::SerialPort* DeviceFiles::portOf(void* handle) {
    const std::string device = deviceOf(handle);
    auto it = ports_.find(device);
    return it == ports_.end() ? nullptr : &it->second;
}

bool DeviceFiles::getCommState(void* handle, DCB* dcb) {
    std::lock_guard lock(lock_);
    SerialPort* p = portOf(handle);
    if (!p || !dcb) return false;
    *dcb = p->dcb;
    return true;
}

bool DeviceFiles::setCommState(void* handle, const DCB& dcb) {
    std::lock_guard lock(lock_);
    SerialPort* p = portOf(handle);
    // What the UART can do: 5 to 8 data bits, parity 0..4, stop bits 0..2.
    if (!p || dcb.BaudRate == 0 || dcb.BaudRate > 921600 || dcb.ByteSize < 5 || dcb.ByteSize > 8 ||
        dcb.Parity > 4 || dcb.StopBits > 2)
        return false;
    p->dcb = dcb;
    // The caller's length is not checked; the stored one is set so that getCommState reports the
    // real size.
    p->dcb.DCBlength = sizeof(DCB);
    return true;
}

bool DeviceFiles::escapeCommFunction(void* handle, uint32_t function) {
    std::lock_guard lock(lock_);
    SerialPort* p = portOf(handle);
    if (!p) return false;
    switch (function) {
    case SETRTS: p->rts = true; return true;
    case CLRRTS: p->rts = false; return true;
    case SETDTR: p->dtr = true; return true;
    case CLRDTR: p->dtr = false; return true;
    default: return false;
    }
}

bool DeviceFiles::getCommTimeouts(void* handle, COMMTIMEOUTS* timeouts) {
    std::lock_guard lock(lock_);
    SerialPort* p = portOf(handle);
    if (!p || !timeouts) return false;
    *timeouts = p->timeouts;
    return true;
}

bool DeviceFiles::setCommTimeouts(void* handle, const COMMTIMEOUTS& timeouts) {
    std::lock_guard lock(lock_);
    SerialPort* p = portOf(handle);
    if (!p) return false;
    p->timeouts = timeouts;
    return true;
}

bool DeviceFiles::setCommMask(void* handle, uint32_t mask) {
    std::lock_guard lock(lock_);
    SerialPort* p = portOf(handle);
    if (!p) return false;
    p->eventMask = mask;
    return true;
}

bool DeviceFiles::purgeComm(void* handle, uint32_t flags) {
    std::lock_guard lock(lock_);
    SerialPort* p = portOf(handle);
    // Four flag bits are accepted, so 0x10 is refused; zero passes and counts as a purge too.
    if (!p || (flags & ~0xFu)) return false;
    p->purges++;
    return true;
}

std::optional<DeviceFiles::SerialPort> DeviceFiles::portState(const std::string& device) const {
    std::lock_guard lock(lock_);
    auto it = ports_.find(upper(device));
    if (it == ports_.end()) return std::nullopt;
    return it->second;
}

// The range check on OffOnBlink also protects the index into modes: 0 off, 1 on, 2 blinking. A
// refused request changes nothing and writes no line.
bool DeviceFiles::setLed(const NLED_SETTINGS_INFO& settings) {
    std::string line;
    {
        std::lock_guard lock(lock_);
        if (settings.LedNum >= leds_.size() || settings.OffOnBlink < 0 || settings.OffOnBlink > 2)
            return false;
        Led& led = leds_[settings.LedNum];
        led.settings = settings;
        static const char* const modes[] = {"off", "on", "blinking"};
        line = "LED " + std::to_string(settings.LedNum) + " (" + led.name + ") " +
               modes[settings.OffOnBlink];
    }
    announce("led", line);
    return true;
}

std::vector<DeviceFiles::Led> DeviceFiles::leds() const {
    std::lock_guard lock(lock_);
    return leds_;
}

void* DeviceFiles::requirePower(const std::u16string& name, int32_t state) {
    const std::string device = deviceName(name);
    if (device.empty() || state < 0 || state > 4) return nullptr;
    void* handle;
    {
        std::lock_guard lock(lock_);
        // The number serves as an opaque key, not a kernel handle: the first is 0x50570000, the
        // next 0x50570004. Each call adds its own entry, so two requests for one device need two
        // releases.
        handle = reinterpret_cast<void*>(nextRequirement_);
        nextRequirement_ += 4;
        power_[handle] = {device, state};
    }
    announce("power", device + " held at " + stateName(state));
    return handle;
}

bool DeviceFiles::releasePower(void* requirement) {
    std::string device;
    {
        std::lock_guard lock(lock_);
        auto it = power_.find(requirement);
        if (it == power_.end()) return false;
        // Copied before the erase, since the line is written after the entry is gone.
        device = it->second.first;
        power_.erase(it);
    }
    announce("power", device + " released");
    return true;
}

std::vector<std::pair<std::string, int32_t>> DeviceFiles::powerRequirements() const {
    std::lock_guard lock(lock_);
    std::vector<std::pair<std::string, int32_t>> out;
    for (const auto& [h, r] : power_)
        out.push_back(r);
    return out;
}

} // namespace sim
