// The battery driver's status: what GetSystemPowerStatusEx2 reports.
//
// The profile's "power" object names the fields (acLineStatus, batteryFlag,
// batteryVoltage, ...); scenario "power" events change them. A field the
// profile leaves out reads as the driver's "unknown" value (255 for the
// 8-bit status fields, 0xFFFFFFFF for the life times, 0 otherwise).
// "power": false (or null) describes a handheld without a battery driver:
// the status call then fails.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace sim {

// The 56-byte record, little-endian, in the platform's field order.
constexpr size_t kPowerStatusSize = 56;
using PowerStatusRecord = std::array<uint8_t, kPowerStatusSize>;

// Whether the profile describes a battery driver.
bool profileHasPowerDriver(const nlohmann::json& profile);

// Throws std::runtime_error("<where>: ...", or without the prefix for an
// empty where) naming a field that does not exist or whose value is no
// integer of its field's width.
void checkPowerFields(const nlohmann::json& fields, const std::string& where);

// The record for the fields given (missing fields: their unknown values).
PowerStatusRecord powerStatusRecord(const nlohmann::json& fields);

} // namespace sim
