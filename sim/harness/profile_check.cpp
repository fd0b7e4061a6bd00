// The shape of a handheld profile, checked once when it is loaded.
//
// Every part of the simulated handheld reads its keys from the profile while
// it is built, and the kernel services read some of them again whenever the
// program asks (the OEM string, the version, the memory status). So that no
// part has to guard every read, a profile is checked here as a whole before
// anything is built from it: each key the handheld knows has the right JSON
// type, numbers fit their fields, and every list and size is bounded, so that
// no profile can make the start take minutes or memory without end. Keys the
// handheld does not know are left alone. The first fault found is the error,
// naming the key by its path ("ceVersion.major", "oemAddressTable[2].mb").
#include <climits>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/regs/blocks.h"
#include "platform/regs/gpio.h"
#include "platform/regs/irq.h"
#include "platform/regs/ostimer.h"
#include "sim/profile.h"

namespace sim {

namespace {

using Json = nlohmann::json;

constexpr int64_t kMax32 = 0xFFFFFFFFll;
constexpr uint64_t kAddressSpace = 1ull << 32;

// RAM where the profile does not say (the handheld's own defaults).
constexpr uint32_t kDefaultRamBase = 0xA0000000;
constexpr uint32_t kDefaultRamSize = 0x04000000;
// The kernel's cached window of the OEM address table.
constexpr uint64_t kCachedWindow = 0x80000000;
constexpr uint64_t kCachedWindowEnd = 0xA0000000;
// The register space and the part of it the kernel's handlers reach: its
// megabytes up to the GPIO block's (the OS timer and the interrupt
// controller lie below it).
constexpr uint32_t kRegisters = pxa::REGISTER_SPACE;
constexpr uint32_t kKernelRegisterSpan = (pxa::GPIO_BASE | 0xFFFFF) + 1 - pxa::REGISTER_SPACE;
static_assert(pxa::OST_BASE < pxa::GPIO_BASE && pxa::ICU_BASE < pxa::GPIO_BASE);

// Bounds of the lists and sizes.
constexpr uint32_t kMaxRam = 0x10000000;     // 256 MB of SDRAM
constexpr uint32_t kMinRam = 0x00400000;     // the kernel's 2 MB and room for the program
constexpr uint32_t kMaxFlash = 0x10000000;   // 256 MB
constexpr size_t kMaxSections = 4096;        // megabytes of the OEM address table in all
constexpr size_t kMaxTableEntries = 256;     // OEM address table rows
constexpr size_t kMaxRegisterWrites = 65536; // "registers", "asic3.registers"
constexpr size_t kMaxProcesses = 128;
constexpr size_t kMaxModules = 1024;
constexpr size_t kMaxDeviceFiles = 256;
constexpr uint32_t kMaxWaveDevices = 16;
constexpr size_t kMaxLeds = 32;
constexpr size_t kMaxListEntries = 4096; // ramCachedOnlyMb, pin tables
constexpr uint32_t kMaxSlot = 63;        // process slots below the kernel's addresses
constexpr uint32_t kMaxScreenSide = 1024;
constexpr size_t kMaxTextBytes = 4096;

struct ProfileError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A value in an error message, shortened so that a huge value cannot flood it.
std::string shown(const Json& v) {
    std::string s = v.dump(-1, ' ', true, Json::error_handler_t::replace);
    if (s.size() > 60) s = s.substr(0, 57) + "...";
    return s;
}

// An address as the messages show it.
std::string hex(uint64_t v) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%08llX", (unsigned long long)v);
    return buf;
}

// Bounds of sizes and addresses read better in hexadecimal.
std::string shownBound(int64_t v, int64_t max) {
    if (max <= 0xFFFF || v <= 0) return std::to_string(v);
    char buf[24];
    std::snprintf(buf, sizeof buf, "0x%llX", (unsigned long long)v);
    return buf;
}

class Checker {
  public:
    explicit Checker(const Json& profile) : root_(profile) {}

    void run();

  private:
    [[noreturn]] void fail(const std::string& key, const std::string& what) const {
        throw ProfileError("key '" + key + "': " + what);
    }
    [[noreturn]] void wrong(const std::string& key, const std::string& expected,
                            const Json& v) const {
        fail(key, "expected " + expected + ", not " + shown(v));
    }

    static std::string member(const std::string& path, const std::string& key) {
        return path.empty() ? key : path + "." + key;
    }
    static std::string element(const std::string& path, size_t i) {
        return path + "[" + std::to_string(i) + "]";
    }

    // The member key of obj, or null when it is absent.
    static const Json* find(const Json& obj, const char* key) {
        auto it = obj.find(key);
        return it == obj.end() ? nullptr : &*it;
    }

    // An integer from min to max, as a JSON number or a string in C notation.
    uint32_t number(const Json& v, const std::string& key, int64_t min = 0,
                    int64_t max = kMax32) const {
        const std::optional<int64_t> n = profileNumber(v);
        const std::string range =
            min == 0 && max == kMax32
                ? "a 32-bit number"
                : "a number from " + shownBound(min, max) + " to " + shownBound(max, max);
        if (!n || *n < min || *n > max) wrong(key, range, v);
        return uint32_t(*n);
    }
    // Same for a member that may be absent; fallback then.
    uint32_t field(const Json& obj, const std::string& path, const char* key, uint32_t fallback,
                   int64_t min = 0, int64_t max = kMax32) const {
        const Json* v = find(obj, key);
        return v ? number(*v, member(path, key), min, max) : fallback;
    }
    void numbers(const Json& obj, const std::string& path,
                 std::initializer_list<const char*> keys) const {
        for (const char* key : keys)
            field(obj, path, key, 0);
    }

    void text(const Json& v, const std::string& key) const {
        if (!v.is_string()) wrong(key, "a string", v);
        if (v.get_ref<const std::string&>().size() > kMaxTextBytes)
            fail(key, "longer than " + std::to_string(kMaxTextBytes) + " bytes");
    }
    void text(const Json& obj, const std::string& path, const char* key) const {
        if (const Json* v = find(obj, key)) text(*v, member(path, key));
    }

    // A member object; null when absent.
    const Json* object(const Json& obj, const std::string& path, const char* key) const {
        const Json* v = find(obj, key);
        if (v && !v->is_object()) wrong(member(path, key), "an object", *v);
        return v;
    }
    const Json* array(const Json& obj, const std::string& path, const char* key,
                      size_t maxEntries) const {
        const Json* v = find(obj, key);
        if (!v) return nullptr;
        if (!v->is_array()) wrong(member(path, key), "an array", *v);
        if (v->size() > maxEntries)
            fail(member(path, key), "more than " + std::to_string(maxEntries) + " entries");
        return v;
    }
    // A member that may be absent, true or false.
    void flag(const Json& obj, const std::string& path, const char* key) const {
        const Json* v = find(obj, key);
        if (v && !v->is_boolean()) wrong(member(path, key), "true or false", *v);
    }
    void needObject(const Json& v, const std::string& key) const {
        if (!v.is_object()) wrong(key, "an object", v);
    }

    // An object whose member names are numbers (pins, register offsets).
    template <class Each>
    void numberedMembers(const Json& obj, const std::string& key, int64_t maxName,
                         Each each) const {
        needObject(obj, key);
        if (obj.size() > kMaxListEntries)
            fail(key, "more than " + std::to_string(kMaxListEntries) + " entries");
        for (auto& [name, value] : obj.items()) {
            const std::optional<int64_t> n = profileNumber(Json(name));
            if (!n || *n < 0 || *n > maxName)
                fail(key, "member name '" + name + "' is not a number from 0 to " +
                              std::to_string(maxName));
            each(member(key, name), value);
        }
    }
    void level(const Json& v, const std::string& key) const {
        if (!v.is_boolean()) number(v, key, 0, 1);
    }

    // A range [base, base + size) inside the address space.
    void inAddressSpace(const std::string& key, uint64_t base, uint64_t size) const {
        if (base + size > kAddressSpace) fail(key, "runs past the end of the address space");
    }

    // One row of the OEM address table: its megabytes at va and pa.
    struct Section {
        uint64_t va, pa, bytes;
        bool unaligned; // va or pa not on a megabyte
    };

    void cpu(unsigned& gpioCount);
    void memories();
    void addressTable();
    void kernelMap(const std::vector<Section>& sections) const;
    void screen();
    void peripherals(unsigned gpioCount);
    void asic3(unsigned gpioCount);
    void registers();
    void system();

    const Json& root_;
    uint32_t ramBase_ = kDefaultRamBase;
    uint32_t ramSize_ = kDefaultRamSize;
};

void Checker::run() {
    if (!root_.is_object()) wrong("(profile)", "a JSON object", root_);
    for (const char* key : {"name", "description", "oemInfo", "platformType"})
        text(root_, "", key);
    if (const Json* t = find(root_, "bootTime")) {
        text(*t, "bootTime");
        int y, mo, d, h, mi, s;
        char z = 0;
        const std::string& v = t->get_ref<const std::string&>();
        if (std::sscanf(v.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &z) < 6 ||
            y < 1970 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 ||
            s > 59 || h < 0 || mi < 0 || s < 0 || (z != 0 && z != 'Z'))
            wrong("bootTime", "a time such as \"2006-07-10T17:02:00Z\"", *t);
    }
    if (const Json* v = object(root_, "", "ceVersion"))
        numbers(*v, "ceVersion", {"major", "minor", "build", "platformId"});
    flag(root_, "", "systemTick");

    unsigned gpioCount = 121;
    cpu(gpioCount);
    memories();
    addressTable();
    screen();
    peripherals(gpioCount);
    asic3(gpioCount);
    registers();
    system();
}

void Checker::cpu(unsigned& gpioCount) {
    const Json* c = object(root_, "", "cpu");
    if (!c) return;
    text(*c, "cpu", "model");
    if (const Json* f = find(*c, "family")) {
        if (*f != "pxa27x" && *f != "pxa26x") wrong("cpu.family", "\"pxa27x\" or \"pxa26x\"", *f);
        if (*f == "pxa26x") gpioCount = 85;
    }
    field(*c, "cpu", "mhz", 416, 1, 10000);
    if (const Json* cp = object(root_, "", "cp14")) field(*cp, "cp14", "cclkcfg", 0);
}

void Checker::memories() {
    if (const Json* r = object(root_, "", "ram")) {
        const uint32_t base = field(*r, "ram", "base", kDefaultRamBase);
        const uint32_t size = field(*r, "ram", "size", kDefaultRamSize, kMinRam, kMaxRam);
        inAddressSpace("ram.size", base & ~0xFFFu, size);
        ramBase_ = base & ~0xFFFu;
        ramSize_ = size;
    }
    if (const Json* f = object(root_, "", "flash")) {
        const uint32_t base = field(*f, "flash", "base", 0);
        const uint32_t size = field(*f, "flash", "size", 0, 0, kMaxFlash);
        inAddressSpace("flash.size", base & ~0xFFFu, size);
    }
    if (const Json* m = object(root_, "", "memory"))
        numbers(*m, "memory",
                {"totalPhys", "availPhys", "storeSize", "storeFree", "divisionStorePages",
                 "divisionRamPages", "pageSize"});
}

void Checker::addressTable() {
    size_t megabytes = 0;
    const Json* t = array(root_, "", "oemAddressTable", kMaxTableEntries);
    if (!t) fail("oemAddressTable", "missing (the kernel's map of RAM and the registers)");
    std::vector<Section> sections;
    {
        for (size_t i = 0; i < t->size(); i++) {
            const Json& e = (*t)[i];
            const std::string key = element("oemAddressTable", i);
            needObject(e, key);
            text(e, key, "name");
            uint32_t at[2], raw[2];
            const char* names[2] = {"va", "pa"};
            for (int k = 0; k < 2; k++) {
                const Json* v = find(e, names[k]);
                if (!v) fail(member(key, names[k]), "missing");
                raw[k] = number(*v, member(key, names[k]));
                at[k] = raw[k] & 0xFFF00000;
            }
            const Json* mb = find(e, "mb");
            if (!mb) fail(member(key, "mb"), "missing");
            const uint32_t n = number(*mb, member(key, "mb"), 0, 4096);
            inAddressSpace(member(key, "mb"), at[0], uint64_t(n) << 20);
            inAddressSpace(member(key, "mb"), at[1], uint64_t(n) << 20);
            megabytes += n;
            if (megabytes > kMaxSections)
                fail(member(key, "mb"),
                     "the table maps more than " + std::to_string(kMaxSections) + " MB in all");
            sections.push_back(
                {at[0], at[1], uint64_t(n) << 20, raw[0] != at[0] || raw[1] != at[1]});
        }
    }
    kernelMap(sections);
    if (const Json* c = array(root_, "", "ramCachedOnlyMb", kMaxListEntries))
        for (size_t i = 0; i < c->size(); i++) {
            const uint32_t mb = number((*c)[i], element("ramCachedOnlyMb", i)) & 0xFFF00000;
            // The registers' window, for one, must keep its uncached alias.
            if (mb + uint64_t(0x100000) <= ramBase_ || mb >= uint64_t(ramBase_) + ramSize_)
                wrong(element("ramCachedOnlyMb", i),
                      "a megabyte of RAM (" + hex(ramBase_ & 0xFFF00000) + " to " +
                          hex((ramBase_ + ramSize_ - 1) & 0xFFF00000) + ")",
                      (*c)[i]);
        }
    if (find(root_, "programSlot")) field(root_, "", "programSlot", 1, 1, kMaxSlot);
}

// What the handheld needs of the OEM address table: its sections in the
// kernel's cached window (the uncached aliases lie 512 MB above), none over
// another, all of RAM (the kernel's code, tables and stacks, and every page
// it hands out), and the registers that the kernel's own interrupt handlers
// reach through one entry that begins at the register space (OS timer,
// interrupt controller, GPIO). Its rows are on megabytes.
void Checker::kernelMap(const std::vector<Section>& sections) const {
    for (size_t i = 0; i < sections.size(); i++) {
        const Section& s = sections[i];
        if (s.bytes == 0) continue;
        const std::string key = element("oemAddressTable", i);
        if (s.unaligned) fail(key, "va and pa must be multiples of 0x00100000 (a megabyte)");
        if (s.va < kCachedWindow || s.va >= kCachedWindowEnd)
            wrong(member(key, "va"),
                  "an address from " + hex(kCachedWindow) + " to " + hex(kCachedWindowEnd - 1) +
                      " (the kernel's cached window)",
                  root_["oemAddressTable"][i]["va"]);
        if (s.va + s.bytes > kCachedWindowEnd)
            fail(member(key, "mb"),
                 "runs past the end of the kernel's cached window at " + hex(kCachedWindowEnd));
        for (size_t j = 0; j < i; j++) {
            const Section& o = sections[j];
            if (o.bytes && s.va < o.va + o.bytes && o.va < s.va + s.bytes)
                fail(member(key, "va"), "overlaps " + element("oemAddressTable", j));
        }
    }
    auto mapped = [&](uint64_t pa, uint64_t bytes) {
        for (const Section& s : sections)
            if (s.pa <= pa && pa + bytes <= s.pa + s.bytes) return true;
        return false;
    };
    for (uint64_t mb = ramBase_ & 0xFFF00000; mb < uint64_t(ramBase_) + ramSize_; mb += 0x100000)
        if (!mapped(mb, 0x100000))
            fail("oemAddressTable", "does not map the RAM megabyte at " + hex(uint32_t(mb)) +
                                        " (all of RAM, " + hex(ramBase_) + " to " +
                                        hex(ramBase_ + ramSize_ - 1) + ", must be mapped)");
    bool registers = false;
    for (const Section& s : sections)
        registers = registers || (s.pa == kRegisters && s.bytes >= kKernelRegisterSpan);
    if (!registers)
        fail("oemAddressTable", "does not map the registers from " + hex(kRegisters) + " to " +
                                    hex(kRegisters + kKernelRegisterSpan - 1) +
                                    " in one entry that begins there (the kernel's interrupt "
                                    "handlers reach the OS timer, the interrupt controller and "
                                    "the GPIO through it)");
}

void Checker::screen() {
    if (const Json* s = object(root_, "", "screen")) {
        field(*s, "screen", "width", 0, 0, kMaxScreenSide);
        field(*s, "screen", "height", 0, 0, kMaxScreenSide);
        const uint32_t bpp = field(*s, "screen", "bpp", 16, 1, 32);
        if (bpp != 1 && bpp != 2 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 18 && bpp != 24 &&
            bpp != 32)
            wrong("screen.bpp", "1, 2, 4, 8, 16, 18, 24 or 32", (*s)["bpp"]);
        numbers(*s, "screen", {"format", "framebuffer", "gxFormat"});
    }
    if (const Json* l = object(root_, "", "lcd"))
        numbers(*l, "lcd",
                {"pcd", "hsync", "leftMargin", "rightMargin", "vsync", "upperMargin", "lowerMargin",
                 "descriptor"});
}

void Checker::peripherals(unsigned gpioCount) {
    if (const Json* c = object(root_, "", "clocks"))
        numbers(*c, "clocks", {"cccr", "cken", "oscc", "ccsr"});
    if (const Json* u = object(root_, "", "uarts")) {
        for (const char* port : {"ffuart", "btuart", "stuart"}) {
            const std::string key = member("uarts", port);
            if (const Json* p = object(*u, "uarts", port)) {
                field(*p, key, "divisor", 0, 0, 0xFFFF);
                field(*p, key, "lcr", 0, 0, 0xFF);
            }
        }
    }
    if (const Json* g = find(root_, "gpioInputs"))
        numberedMembers(*g, "gpioInputs", gpioCount - 1,
                        [this](const std::string& key, const Json& v) { level(v, key); });
    if (const Json* e = object(root_, "", "egpio")) numbers(*e, "egpio", {"address", "value"});
}

void Checker::asic3(unsigned gpioCount) {
    const Json* a = object(root_, "", "asic3");
    if (!a) return;
    numbers(*a, "asic3", {"base", "sdioBase"});
    field(*a, "asic3", "busShift", 2, 0, 2);
    text(*a, "asic3", "hwprotect");
    field(*a, "asic3", "irqGpio", 0, 0, gpioCount - 1);
    if (const Json* r = find(*a, "registers"))
        numberedMembers(
            *r, "asic3.registers", 0xFFFF,
            [this](const std::string& key, const Json& v) { number(v, key, 0, 0xFFFF); });
    if (const Json* g = find(*a, "gpioInputs"))
        numberedMembers(*g, "asic3.gpioInputs", 63,
                        [this](const std::string& key, const Json& v) { level(v, key); });
}

void Checker::registers() {
    const Json* r = find(root_, "registers");
    if (!r) return;
    if (r->size() > kMaxRegisterWrites)
        fail("registers", "more than " + std::to_string(kMaxRegisterWrites) + " entries");
    if (r->is_object()) {
        for (auto& [address, value] : r->items()) {
            const std::optional<int64_t> at = profileNumber(Json(address));
            if (!at || *at < 0 || *at > kMax32)
                fail("registers", "member name '" + address + "' is not an address");
            number(value, member("registers", address));
        }
        return;
    }
    if (!r->is_array()) wrong("registers", "an object or an array", *r);
    for (size_t i = 0; i < r->size(); i++) {
        const Json& w = (*r)[i];
        const std::string key = element("registers", i);
        needObject(w, key);
        for (const char* k : {"address", "value"}) {
            const Json* v = find(w, k);
            if (!v) fail(member(key, k), "missing");
            number(*v, member(key, k));
        }
        if (const Json* size = find(w, "size"))
            if (number(*size, member(key, "size"), 1, 4) == 3)
                wrong(member(key, "size"), "1, 2 or 4", *size);
    }
}

void Checker::system() {
    if (const Json* p = array(root_, "", "processes", kMaxProcesses)) {
        for (size_t i = 0; i < p->size(); i++) {
            const std::string key = element("processes", i);
            needObject((*p)[i], key);
            text((*p)[i], key, "name");
            field((*p)[i], key, "slot", 0, 0, kMaxSlot);
            numbers((*p)[i], key, {"pid", "parent"});
            flag((*p)[i], key, "essential");
        }
    }
    if (const Json* m = array(root_, "", "modules", kMaxModules)) {
        for (size_t i = 0; i < m->size(); i++) {
            const std::string key = element("modules", i);
            needObject((*m)[i], key);
            text((*m)[i], key, "name");
            numbers((*m)[i], key, {"base", "size", "id", "usage"});
        }
    }
    flag(root_, "", "toolhelp");
    if (const Json* w = object(root_, "", "wave")) {
        field(*w, "wave", "in", 0, 0, kMaxWaveDevices);
        field(*w, "wave", "out", 0, 0, kMaxWaveDevices);
    }
    if (const Json* l = array(root_, "", "leds", kMaxLeds))
        for (size_t i = 0; i < l->size(); i++)
            text((*l)[i], element("leds", i));
    // "power" is the battery driver's, which checks its fields itself.
    if (const Json* d = array(root_, "", "deviceFiles", kMaxDeviceFiles))
        for (size_t i = 0; i < d->size(); i++)
            text((*d)[i], element("deviceFiles", i));
    const Json* s = find(root_, "scenario");
    if (s && !s->is_array() && !s->is_object())
        wrong("scenario", "an array of events (or {\"events\": [...]})", *s);
}

} // namespace

void checkProfile(const nlohmann::json& profile) {
    Checker(profile).run();
}

} // namespace sim
