// The battery driver behind GetSystemPowerStatusEx2: the profile's status,
// scenario changes at their virtual times, and a handheld without a driver.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "platform/wince.h"
#include "sim/hw/devices.h"
#include "tests/sim/sim_test_util.h"

namespace {

// Reads the battery record through the platform call and compares it with the profile a handheld
// was built from. The call takes no handheld, so a test builds one first and keeps it alive in a
// local variable while it asks. Tests change the profile through a callback before the start,
// which covers set, missing and wrong fields, timed scenario events and a handheld without a
// driver. status() asks for the full record and expects its size, 56 bytes, as the result.
SYSTEM_POWER_STATUS_EX2 status() {
    SYSTEM_POWER_STATUS_EX2 s;
    // The pattern exposes bytes the call does not write; on a zeroed record the checks for cleared
    // fields could pass by chance.
    std::memset(&s, 0xAA, sizeof s);
    EXPECT_EQ(GetSystemPowerStatusEx2(&s, sizeof s, FALSE), 56u);
    return s;
}

TEST(PowerStatus, RecordCarriesTheProfilesFieldsInPlatformOrder) {
    auto m = simtest::buildHandheld("hw6515", [](nlohmann::json& p) {
        // A value other than zero tells a copied reserved field from one that is merely cleared,
        // as Reserved1 and Reserved3 are.
        p["power"]["reserved2"] = 7;
        p["power"]["backupBatteryLifeTime"] = 3600;
    });
    const SYSTEM_POWER_STATUS_EX2 s = status();
    EXPECT_EQ(s.ACLineStatus, 0);
    EXPECT_EQ(s.BatteryFlag, 1);
    EXPECT_EQ(s.BatteryLifePercent, 87);
    EXPECT_EQ(s.Reserved1, 0);
    EXPECT_EQ(s.BatteryLifeTime, 0xFFFFFFFFu);
    EXPECT_EQ(s.BatteryFullLifeTime, 0xFFFFFFFFu);
    EXPECT_EQ(s.Reserved2, 7);
    EXPECT_EQ(s.BackupBatteryFlag, 1);
    EXPECT_EQ(s.BackupBatteryLifePercent, 100);
    EXPECT_EQ(s.Reserved3, 0);
    EXPECT_EQ(s.BackupBatteryLifeTime, 3600u);
    EXPECT_EQ(s.BackupBatteryFullLifeTime, 0xFFFFFFFFu); // not in the profile: unknown
    EXPECT_EQ(s.BatteryVoltage, 4012u);
    EXPECT_EQ(s.BatteryCurrent, -210);
    EXPECT_EQ(s.BatteryAverageCurrent, -190);
    EXPECT_EQ(s.BatteryAverageInterval, 1000u);
    EXPECT_EQ(s.BatterymAHourConsumed, 0);
    EXPECT_EQ(s.BatteryTemperature, 27u);
    EXPECT_EQ(s.BackupBatteryVoltage, 3000u);
    EXPECT_EQ(s.BatteryChemistry, 4);
    // The filler behind the last field is cleared, the layout is the device's.
    const auto* bytes = reinterpret_cast<const uint8_t*>(&s);
    // The last field is one byte at offset 52, so three bytes fill the record up to 56. Their OR
    // is 0 only if each of them is 0.
    EXPECT_EQ(bytes[53] | bytes[54] | bytes[55], 0);
    EXPECT_EQ(offsetof(SYSTEM_POWER_STATUS_EX2, BatteryVoltage), 24u);
    EXPECT_EQ(offsetof(SYSTEM_POWER_STATUS_EX2, BatteryChemistry), 52u);
}

TEST(PowerStatus, ScenarioChangesShowAtTheirTime) {
    auto m = simtest::buildHandheld("universal", [](nlohmann::json& p) {
        p["scenario"] = nlohmann::json::parse(R"([
            {"atS": 2, "type": "power", "set": {"acLineStatus": 1, "batteryFlag": 8,
                                                 "batteryCurrent": 450}}
        ])");
    });
    EXPECT_EQ(status().ACLineStatus, 0);
    // One millisecond before the event the old status must still show; the next Sleep(1) reaches
    // exactly 2000 ms, and the change has to be visible at that moment, not after it.
    Sleep(1999);
    EXPECT_EQ(status().BatteryFlag, 1);
    Sleep(1);
    const SYSTEM_POWER_STATUS_EX2 s = status();
    EXPECT_EQ(s.ACLineStatus, 1);
    EXPECT_EQ(s.BatteryFlag, 8);
    EXPECT_EQ(s.BatteryCurrent, 450);
    EXPECT_EQ(s.BatteryLifePercent, 64); // untouched fields stay
}

TEST(PowerStatus, ShortBufferGetsThePartThatFits) {
    auto m = simtest::buildHandheld("hw6515");
    uint8_t buffer[8];
    std::memset(buffer, 0xAA, sizeof buffer);
    // With room for 4 bytes the call returns 4 and writes only the first four one-byte fields.
    // Byte 2 is the charge percentage, and byte 4 keeps its pattern, which shows that nothing was
    // written past the given size.
    EXPECT_EQ(GetSystemPowerStatusEx2(reinterpret_cast<SYSTEM_POWER_STATUS_EX2*>(buffer), 4, TRUE),
              4u);
    EXPECT_EQ(buffer[2], 87);
    EXPECT_EQ(buffer[4], 0xAA);
    EXPECT_EQ(GetSystemPowerStatusEx2(nullptr, 56, FALSE), 0u);
}

TEST(PowerStatus, MissingFieldsReadAsUnknown) {
    // Without the power object the driver still answers and reports unknown values; this differs
    // from an explicit false or null, which removes the driver.
    auto m = simtest::buildHandheld("hw6515", [](nlohmann::json& p) { p.erase("power"); });
    const SYSTEM_POWER_STATUS_EX2 s = status();
    EXPECT_EQ(s.ACLineStatus, AC_LINE_UNKNOWN);
    EXPECT_EQ(s.BatteryLifePercent, BATTERY_PERCENTAGE_UNKNOWN);
    EXPECT_EQ(s.BatteryLifeTime, BATTERY_LIFE_UNKNOWN);
    EXPECT_EQ(s.BatteryVoltage, 0u);
}

TEST(PowerStatus, NoBatteryDriverMakesTheCallFail) {
    for (const char* none : {"false", "null"}) {
        // The handheld lives inside the loop body, so the first one is gone before the second is
        // built.
        auto m = simtest::buildHandheld(
            "hw6515", [&](nlohmann::json& p) { p["power"] = nlohmann::json::parse(none); });
        SYSTEM_POWER_STATUS_EX2 s;
        EXPECT_EQ(GetSystemPowerStatusEx2(&s, sizeof s, FALSE), 0u) << none;
        EXPECT_FALSE(m->devices().powerDriver());
    }
}

TEST(PowerStatus, WrongFieldsStopTheStartNamingThem) {
    // The message is compared in full, while the first member only labels a failed comparison.
    // Scenario events are numbered from 1, and 256 is the smallest value that no longer fits in 8
    // bits.
    struct Case {
        const char* where;
        const char* json;
        const char* message;
    } cases[] = {
        {"profile", R"({"power": {"batteryVolts": 1}})",
         "profile: no power field \"batteryVolts\""},
        {"profile", R"({"power": {"batteryFlag": 256}})",
         "profile: power field \"batteryFlag\" must be an integer of 8 bits, not 256"},
        {"profile", R"({"power": {"batteryVoltage": 3.5}})",
         "profile: power field \"batteryVoltage\" must be an integer of 32 bits, not 3.5"},
        {"scenario", R"({"scenario": [{"atS": 1, "type": "power", "set": {"nope": 1}}]})",
         "profile scenario: event 1: no power field \"nope\""},
        {"scenario",
         R"({"power": false, "scenario": [{"atS": 1, "type": "power", "set": {"batteryFlag": 1}}]})",
         "profile scenario: event 1: this handheld has no battery driver"},
    };
    for (const Case& c : cases) {
        const nlohmann::json patch = nlohmann::json::parse(c.json);
        try {
            // A merge patch adds to the existing power object and keeps its other fields, but
            // replaces arrays and plain values whole. The error must come while the handheld is
            // being built, even for an event due a second later.
            simtest::buildHandheld("hw6515", [&](nlohmann::json& p) { p.merge_patch(patch); });
            // Reached only when the wrong profile was accepted; the loop then goes on with the
            // remaining cases.
            ADD_FAILURE() << c.json;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message) << c.where;
        }
    }
}

} // namespace
