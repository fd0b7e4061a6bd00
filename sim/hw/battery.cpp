/*
 * Turns a JSON object of named power fields into the fixed-size status record, and validates such
 * an object. One table drives both paths: checking looks each given name up in it, while building
 * walks it and places every field at its offset. A bad entry makes checkPowerFields throw, but
 * powerStatusRecord quietly falls back to the field's unknown value, so a caller that wants errors
 * reported must check first.
 */
#include "sim/hw/battery.h"

#include <cstring>
#include <stdexcept>

namespace sim {

namespace {

struct PowerField {
    const char* name;
    unsigned offset;
    unsigned size; // bytes: 1 or 4
    uint32_t unknown;
};

// In record order. The reserved bytes are settable so that a profile can
// mimic a driver that leaves rubbish in them.
constexpr PowerField kFields[] = {
    {"acLineStatus", 0, 1, 0xFF},
    {"batteryFlag", 1, 1, 0xFF},
    {"batteryLifePercent", 2, 1, 0xFF},
    {"reserved1", 3, 1, 0},
    {"batteryLifeTime", 4, 4, 0xFFFFFFFF},
    {"batteryFullLifeTime", 8, 4, 0xFFFFFFFF},
    {"reserved2", 12, 1, 0},
    {"backupBatteryFlag", 13, 1, 0xFF},
    {"backupBatteryLifePercent", 14, 1, 0xFF},
    {"reserved3", 15, 1, 0},
    {"backupBatteryLifeTime", 16, 4, 0xFFFFFFFF},
    {"backupBatteryFullLifeTime", 20, 4, 0xFFFFFFFF},
    {"batteryVoltage", 24, 4, 0},
    {"batteryCurrent", 28, 4, 0},
    {"batteryAverageCurrent", 32, 4, 0},
    {"batteryAverageInterval", 36, 4, 0},
    {"batterymAHourConsumed", 40, 4, 0},
    {"batteryTemperature", 44, 4, 0},
    {"backupBatteryVoltage", 48, 4, 0},
    {"batteryChemistry", 52, 1, 0xFF},
};

const PowerField* findField(const std::string& name) {
    for (const PowerField& f : kFields)
        if (name == f.name) return &f;
    return nullptr;
}

// The value as the field's bits; negative values in two's complement.
bool fieldValue(const PowerField& f, const nlohmann::json& v, uint32_t* out) {
    int64_t n;
    // Tested first because is_number_integer also holds for unsigned values. Anything above 32
    // bits becomes -4294967296, which fails both ranges below; a plain cast would turn 2^64 - 1
    // into -1 and let it pass.
    if (v.is_number_unsigned())
        n = v.get<uint64_t>() > 0xFFFFFFFFull ? -1 - 0xFFFFFFFFll : int64_t(v.get<uint64_t>());
    else if (v.is_number_integer())
        n = v.get<int64_t>();
    else
        return false;
    // Signed and unsigned spellings are both accepted: for a one-byte field, -1 and 255 each store
    // 0xFF, while 256 and -129 are refused.
    const int64_t lo = f.size == 1 ? -128 : -2147483648ll;
    const int64_t hi = f.size == 1 ? 255 : 4294967295ll;
    if (n < lo || n > hi) return false;
    *out = uint32_t(n) & (f.size == 1 ? 0xFFu : 0xFFFFFFFFu);
    return true;
}

} // namespace

bool profileHasPowerDriver(const nlohmann::json& profile) {
    auto it = profile.find("power");
    if (it == profile.end()) return true;
    // Only null and false mean no driver; a missing key counts as having one.
    return !it->is_null() && !(it->is_boolean() && !it->get<bool>());
}

void checkPowerFields(const nlohmann::json& fields, const std::string& where) {
    const std::string prefix = where.empty() ? "" : where + ": ";
    if (!fields.is_object()) throw std::runtime_error(prefix + "power must be an object of fields");
    for (auto& [name, value] : fields.items()) {
        const PowerField* f = findField(name);
        if (!f) throw std::runtime_error(prefix + "no power field \"" + name + "\"");
        uint32_t bits;
        if (!fieldValue(*f, value, &bits))
            throw std::runtime_error(prefix + "power field \"" + name +
                                     "\" must be an integer of " + std::to_string(8 * f->size) +
                                     " bits, not " + value.dump());
    }
}

PowerStatusRecord powerStatusRecord(const nlohmann::json& fields) {
    // Zeroed because the table ends at offset 53, so the last three bytes are written by no field.
    PowerStatusRecord r{};
    for (const PowerField& f : kFields) {
        uint32_t bits = f.unknown;
        // Anything but an object, such as null, yields a record of unknown values.
        if (fields.is_object()) {
            auto it = fields.find(f.name);
            if (it != fields.end() && !fieldValue(f, *it, &bits)) bits = f.unknown;
        }
        std::memcpy(r.data() + f.offset, &bits, f.size); // little-endian host
    }
    return r;
}

} // namespace sim
