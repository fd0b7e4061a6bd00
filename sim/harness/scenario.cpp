/*
 * Queues timed events and applies them to the simulated machine once the time passed in reaches
 * them. Events from the profile, a file or a caller go through take(), which has validate() build
 * a normalised copy and expands repeats into a Batch. commit() moves a batch into events_, keyed
 * by due time, after the whole of it has passed. runNext() takes out the earliest moment and hands
 * its events to apply(), which relies on the earlier checks. Both change the queue under the
 * machine lock, and running_ keeps a side effect from starting a second run inside the first.
 */
#include "sim/harness/scenario.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "sim/hw/battery.h"
#include "sim/hw/bus.h"
#include "sim/hw/devices.h"
#include "sim/hw/devices/gpio.h"
#include "sim/hw/devices/irq.h"
#include "sim/hw/mmu.h"
#include "sim/json_reader.h"
#include "sim/profile.h"

namespace sim {

namespace {

// Bounds: a scenario file is read into memory whole, its events one by one
// with repeats expanded.
constexpr size_t kMaxFileBytes = 16 << 20;
constexpr unsigned kMaxDepth = 16;
// take() compares this with the events still queued plus the batch being read, so events already
// applied make room for new ones.
constexpr uint64_t kMaxEvents = 100000; // in all, repeats counted

// Thrown for a fault in a single event. take() catches just this type and puts the origin and the
// event's number in front, so a check that throws anything else reaches the caller without them.
struct EventError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const nlohmann::json& field(const nlohmann::json& e, const char* key) {
    auto it = e.find(key);
    if (it == e.end()) throw EventError(std::string("missing \"") + key + "\"");
    return *it;
}

// u32() does the conversion, and whatever it throws is replaced by an EventError that names the
// key and shows the value.
uint32_t number(const nlohmann::json& e, const char* key) {
    const nlohmann::json& v = field(e, key);
    try {
        return u32(v);
    } catch (const std::exception&) {
        throw EventError(std::string("\"") + key + "\" must be a number, not " + v.dump());
    }
}

// Accepts a JSON boolean or the integers 0 and 1. A 2, a 1.0 or the string "1" is refused rather
// than read as true.
bool flag(const nlohmann::json& e, const char* key) {
    const nlohmann::json& v = field(e, key);
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number_integer() || v.is_number_unsigned()) {
        const int64_t n = v.get<int64_t>();
        if (n == 0 || n == 1) return n == 1;
    }
    throw EventError(std::string("\"") + key + "\" must be 0, 1, true or false, not " + v.dump());
}

// A missing size means a 32-bit word; a size that is given must be a transfer width of the core.
unsigned accessSize(const nlohmann::json& e) {
    if (!e.contains("size")) return 4;
    const uint32_t size = number(e, "size");
    if (size != 1 && size != 2 && size != 4) throw EventError("\"size\" must be 1, 2 or 4");
    return size;
}

// Milliseconds (a JSON number, or a string) to nanoseconds.
uint64_t toNs(const nlohmann::json& v, double unitNs, const char* key) {
    double d;
    if (v.is_number()) {
        d = v.get<double>();
    } else {
        throw EventError(std::string("\"") + key + "\" must be a number, not " + v.dump());
    }
    if (!std::isfinite(d) || d < 0 || d * unitNs > 1.8e19)
        throw EventError(std::string("\"") + key + "\" must be a time from 0 on, not " + v.dump());
    return uint64_t(std::llround(d * unitNs));
}

// A driver's own load or store instruction: a single or halfword transfer,
// a swap or a block transfer, one that leaves pc alone (the routine around
// it must return).
uint32_t driverInstruction(uint32_t w) {
    const uint32_t kind = (w >> 25) & 7;
    const bool load = w & (1u << 20);
    const unsigned rd = (w >> 12) & 15, rn = (w >> 16) & 15;
    bool ok;
    // Condition 0xF is the unconditional instruction space, where the same bits below do not mean
    // an ordinary load or store.
    if ((w >> 28) == 0xF)
        ok = false;
    else if (kind == 2 || kind == 3) // ldr, str, ldrb, strb
        ok = (kind == 2 || !(w & 0x10)) && !(load && rd == 15);
    else if (kind == 0) // ldrh, strh, ldrsb, ldrsh, swp
        ok = ((w & 0x90) == 0x90 && (w & 0x60) != 0 && !(load && rd == 15)) ||
             (w & 0x0FB00FF0) == 0x01000090;
    else if (kind == 4) // ldm, stm
        ok = !(load && (w & 0x8000)) && (w & 0xFFFF) != 0;
    else
        ok = false;
    // A base register of 15 is refused for each kind: the address would then depend on where the
    // routine lies.
    if (!ok || rn == 15)
        throw EventError("\"insn\" must be a load or store that does not touch pc");
    return w;
}

} // namespace

uint64_t Scenario::nextDueNs() const {
    std::lock_guard lock(machine_.machineLock());
    return events_.empty() ? UINT64_MAX : events_.begin()->first;
}

Scenario::Scenario(Handheld& machine) : machine_(machine) {
    const nlohmann::json& profile = machine_.profile();
    // The key is tested first because operator[] on a const JSON object must not be given a
    // missing key. Profile events are committed before those of the file, so at equal times they
    // apply first.
    if (profile.contains("scenario")) add(profile["scenario"], "profile scenario");
    if (!machine_.options().scenarioFile.empty()) loadFile(machine_.options().scenarioFile);
}

void Scenario::loadFile(const std::filesystem::path& file) {
    const std::string origin = "scenario file '" + file.string() + "'";
    const std::string text = readBoundedFile(file.string(), origin, kMaxFileBytes);
    addText(text.data(), text.size(), origin);
}

void Scenario::addText(const char* text, size_t size, const std::string& origin) {
    // Events gather here and reach the queue only through commit() at the end, so an exception on
    // the way leaves events_ as it was. The first callback empties the batch, which also restarts
    // the event numbers at 1.
    Batch batch;
    // Each event is checked, and counted against the limit, as soon as it
    // has been read: a file over the limit is refused there, unread beyond.
    const nlohmann::json rest = readJsonList(
        text, size, origin, kMaxFileBytes, kMaxDepth, "events", [&] { batch = Batch{}; },
        [&](nlohmann::json&& e) { take(e, batch, origin); });
    // Called for its check alone: it throws unless the rest of the text is an array or an object
    // with an "events" array.
    listOf(rest, origin);
    commit(batch);
}

// Builds a new object with just the fields that apply() reads, numbers and flags already
// converted, so apply() can fetch them with plain get calls. The time and the repeat are left to
// take(). A new event type needs a branch both here and in apply().
nlohmann::json Scenario::validate(const nlohmann::json& e) const {
    if (!e.is_object()) throw EventError("an event must be an object");
    const nlohmann::json& t = field(e, "type");
    if (!t.is_string()) throw EventError("\"type\" must be a string");
    const std::string type = t.get<std::string>();
    Devices& d = machine_.devices();
    nlohmann::json out = {{"type", type}};
    if (type == "pin") {
        const uint32_t n = number(e, "gpio");
        if (n >= d.gpio().count())
            throw EventError("GPIO " + std::to_string(n) + " does not exist (0.." +
                             std::to_string(d.gpio().count() - 1) + ")");
        out["gpio"] = n;
        out["level"] = flag(e, "level");
    } else if (type == "asic3Pin") {
        if (!d.asic3()) throw EventError("this handheld has no ASIC3");
        const uint32_t n = number(e, "gpio");
        if (n >= 64)
            throw EventError("ASIC3 GPIO " + std::to_string(n) + " does not exist (0..63)");
        out["gpio"] = n;
        out["level"] = flag(e, "level");
    } else if (type == "write") {
        out["address"] = number(e, "address");
        out["value"] = number(e, "value");
        out["size"] = accessSize(e);
    } else if (type == "irq") {
        const uint32_t n = number(e, "source");
        if (n >= d.icu().sourceCount())
            throw EventError("interrupt source " + std::to_string(n) + " does not exist (0.." +
                             std::to_string(d.icu().sourceCount() - 1) + ")");
        out["source"] = n;
        out["asserted"] = flag(e, "asserted");
    } else if (type == "power") {
        if (!d.powerDriver()) throw EventError("this handheld has no battery driver");
        const nlohmann::json& set = field(e, "set");
        if (!set.is_object() || set.empty())
            throw EventError("\"set\" must be an object of power status fields");
        // Rethrown as EventError, since take() would let a plain runtime_error pass without the
        // event's number.
        try {
            checkPowerFields(set, "");
        } catch (const std::runtime_error& err) {
            throw EventError(err.what());
        }
        out["set"] = set;
    } else if (type == "driverAccess") {
        const uint32_t pc = number(e, "pc");
        out["address"] = number(e, "address");
        const nlohmann::json& a = field(e, "access");
        if (a != "read" && a != "write")
            throw EventError("\"access\" must be \"read\" or \"write\"");
        out["write"] = a == "write";
        // A read gets 0 as a placeholder, which the loaded value replaces when the access is
        // performed.
        out["value"] = a == "write" ? number(e, "value") : 0;
        out["size"] = accessSize(e);
        // 0 stands for no particular instruction, so the handler is free to use the plain one for
        // the size and direction.
        out["insn"] = e.contains("insn") ? driverInstruction(number(e, "insn")) : 0;
        // The driver's routine is placed at pc, two words that must be mapped
        // to RAM or flash: elsewhere no breakpoint could ever see the access.
        std::lock_guard lock(machine_.machineLock());
        const auto code = machine_.mmu().translate(pc), next = machine_.mmu().translate(pc + 4);
        const Bus::Region* r = code ? machine_.bus().find(*code) : nullptr;
        // Both words must also be adjacent in physical memory. If pc is the last word of a page,
        // pc + 4 is translated through the next page, which may be mapped somewhere else entirely.
        if ((pc & 3) || !r || !r->host || !next || *next != *code + 4) {
            char text[96];
            std::snprintf(text, sizeof text,
                          "\"pc\" 0x%08X is no word-aligned address mapped to RAM or flash", pc);
            throw EventError(text);
        }
        out["pc"] = pc;
    } else {
        throw EventError("unknown type \"" + type +
                         "\" (pin, asic3Pin, write, irq, power, driverAccess)");
    }
    return out;
}

// Returns a reference into the argument, not a copy, so the argument must outlive its use.
const nlohmann::json& Scenario::listOf(const nlohmann::json& events, const std::string& origin) {
    const nlohmann::json* list = &events;
    if (events.is_object() && events.contains("events")) list = &events["events"];
    if (!list->is_array())
        throw std::runtime_error(origin + ": expected an array of events (or {\"events\": [...]})");
    return *list;
}

void Scenario::add(const nlohmann::json& events, const std::string& origin) {
    Batch batch;
    for (const nlohmann::json& e : listOf(events, origin))
        take(e, batch, origin);
    commit(batch);
}

void Scenario::take(const nlohmann::json& e, Batch& batch, const std::string& origin) const {
    // Counted before the checks, so numbers in messages start at 1 and a faulty event is reported
    // under its own number.
    batch.index++;
    try {
        nlohmann::json what = validate(e);
        uint64_t at;
        // "atMs" wins when both times are given. An atMs of 1.5 becomes 1500000 ns.
        if (e.contains("atMs"))
            at = toNs(e["atMs"], 1e6, "atMs");
        else if (e.contains("atS"))
            at = toNs(e["atS"], 1e9, "atS");
        else
            throw EventError("missing \"atMs\" or \"atS\"");
        uint64_t every = 0, count = 1;
        if (e.contains("repeat")) {
            const nlohmann::json& r = e["repeat"];
            if (!r.is_object()) throw EventError("\"repeat\" must be an object");
            every = toNs(field(r, "everyMs"), 1e6, "everyMs");
            count = number(r, "count");
            if (count == 0 || count > 100000)
                throw EventError("\"repeat\" count must be 1..100000");
            // Tested after the conversion, because a tiny period such as 0.0000004 ms rounds to 0
            // ns and would put all copies at one moment.
            if (every == 0) throw EventError("\"repeat\" everyMs must be above 0");
        }
        if (pendingEvents() + batch.events.size() + count > kMaxEvents)
            throw EventError("more than " + std::to_string(kMaxEvents) +
                             " events in all (repeats counted)");
        // The last copy is due at at + (count - 1) * every, which must fit in 64 bits. Dividing
        // instead of multiplying keeps the test itself from overflowing, and every is non-zero by
        // the time it divides.
        if (every && count > 1 && (UINT64_MAX - at) / every < count - 1)
            throw EventError("\"repeat\" reaches beyond the end of time");
        // The count includes the first occurrence: 5 ms with everyMs 10 and count 3 gives 5, 15
        // and 25 ms.
        for (uint64_t i = 0; i < count; i++)
            batch.events.emplace_back(at + i * every, what);
    } catch (const EventError& err) {
        throw std::runtime_error(origin + ": event " + std::to_string(batch.index) + ": " +
                                 err.what());
    }
}

// Moves the events out, so the batch is spent afterwards. A due time already in the past is
// accepted, and the event is applied by the next run.
void Scenario::commit(Batch& batch) {
    std::lock_guard lock(machine_.machineLock());
    for (auto& [at, what] : batch.events) {
        // Events mostly come in time order: each then goes to the end at once.
        // Among events of the same time the later one goes last either way.
        if (events_.empty() || std::prev(events_.end())->first <= at)
            events_.emplace_hint(events_.end(), at, std::move(what));
        else
            events_.emplace(at, std::move(what));
    }
}

// The lock is taken anew for each moment, not held across the loop.
void Scenario::runUntil(uint64_t nowNs) {
    while (runNext(nowNs)) {
    }
}

// Due times at or before nowNs qualify, so late events are caught up one moment per call. The lock
// is recursive and does not stop the same thread from coming back in; running_ does.
bool Scenario::runNext(uint64_t nowNs) {
    std::lock_guard lock(machine_.machineLock());
    // An event's side effect that came back here: the outer call goes on.
    if (running_ || events_.empty() || events_.begin()->first > nowNs) return false;
    running_ = true;
    const uint64_t due = events_.begin()->first;
    try {
        // The front is looked up afresh each round because apply() may lead to new events being
        // added. One added for this same moment still runs in this loop, while an earlier one ends
        // it and waits for the next call.
        while (!events_.empty() && events_.begin()->first == due) {
            nlohmann::json what = std::move(events_.begin()->second);
            // Removed and counted before it is applied, so an event that throws is not tried
            // again. Others of the same moment stay queued.
            events_.erase(events_.begin());
            applied_++;
            apply(what);
        }
    } catch (...) {
        running_ = false;
        throw;
    }
    running_ = false;
    return true;
}

void Scenario::apply(const nlohmann::json& what) {
    Devices& d = machine_.devices();
    const std::string& type = what["type"].get_ref<const std::string&>();
    if (type == "pin") {
        d.setPin(what["gpio"].get<uint32_t>(), what["level"].get<bool>());
    } else if (type == "asic3Pin") {
        d.setAsic3Pin(what["gpio"].get<uint32_t>(), what["level"].get<bool>());
    } else if (type == "write") {
        machine_.bus().write(what["address"].get<uint32_t>(), what["value"].get<uint32_t>(),
                             what["size"].get<unsigned>());
    } else if (type == "irq") {
        d.setInterrupt(what["source"].get<uint32_t>(), what["asserted"].get<bool>());
    } else if (type == "power") {
        // A merge patch changes the fields named in "set" and leaves the other status fields
        // alone.
        d.powerStatus().merge_patch(what["set"]);
    } else if (type == "driverAccess") {
        DriverAccess a{what["pc"].get<uint32_t>(),    what["address"].get<uint32_t>(),
                       what["value"].get<uint32_t>(), what["size"].get<unsigned>(),
                       what["write"].get<bool>(),     what["insn"].get<uint32_t>()};
        // Runs with the machine lock held. The handler gets the access by reference, so a value it
        // loads ends up in lastDriverAccess_; with no handler set, the bus performs the access.
        const bool done = driverAccessHandler_ && driverAccessHandler_(a);
        if (!done) {
            if (a.write)
                machine_.bus().write(a.address, a.value, a.size);
            else
                a.value = machine_.bus().read(a.address, a.size);
        }
        lastDriverAccess_ = a;
    }
}

} // namespace sim
