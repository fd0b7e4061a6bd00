/*
 * Builds simulated handhelds with lists of timed events and checks what the events do to
 * registers, pins and power status as the virtual clock is moved by hand. Events come from the
 * profile's "scenario" key, from a file named in the options, or from add() on a running machine.
 * They wait as pending until the clock reaches their time or update() finds them due, so the
 * checks stand between clock steps. The later tests give bad or oversized event lists, where
 * building the handheld must throw a std::runtime_error that names the source and, where one is at
 * fault, the event.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/harness/scenario.h"
#include "sim/hw/devices.h"
#include "sim/hw/devices/gpio.h"
#include "tests/sim/sim_test_util.h"

namespace {

// The tests look at events from the processor's side, through the bus. GPLR0 holds the levels of
// pins 0 to 31, GEDR0 the edges detected on them and ICPR the pending interrupt sources, one bit
// for each.
constexpr uint32_t GPLR0 = 0x40E00000, GEDR0 = 0x40E00048, ICPR = 0x40D00010, GPDR0 = 0x40E0000C,
                   GPSR0 = 0x40E00018;

// Builds an hw6515 with the given events. An empty file name means that the events come from the
// profile alone.
std::unique_ptr<sim::Handheld> withScenario(const nlohmann::json& events,
                                            const std::string& file = {}) {
    return simtest::buildHandheld(
        "hw6515",
        [&](nlohmann::json& p) {
            p["systemTick"] = false; // source 26 is the events' alone
            // Register values and pin levels set at the start are emptied too, so that what the
            // tests read later was caused by an event and not by the profile.
            p["registers"] = nlohmann::json::object();
            p["gpioInputs"] = nlohmann::json::object();
            p["scenario"] = events;
        },
        file);
}

TEST(Scenario, EventsApplyInTimeOrderOnTheFastClock) {
    // The list is out of order on purpose, with the 30 ms event first. The write at 10 ms turns on
    // rising-edge detection for pin 7 (0x80 is 1 << 7), and it must come before the rise at 20 ms
    // or no edge is latched.
    auto m = withScenario(nlohmann::json::parse(R"([
        {"atMs": 30, "type": "pin", "gpio": 7, "level": 0},
        {"atMs": 10, "type": "write", "address": "0x40E00030", "value": "0x80"},
        {"atMs": 20, "type": "pin", "gpio": 7, "level": 1},
        {"atS": 0.04, "type": "irq", "source": 26, "asserted": true},
        {"atMs": 50, "type": "irq", "source": 26, "asserted": false}
    ])"));
    sim::Bus& bus = m->bus();
    sim::Scenario& s = m->scenario();
    EXPECT_EQ(s.pendingEvents(), 5u);
    // One millisecond short of the first event: nothing may have happened yet.
    m->clock().advanceNs(9000000);
    EXPECT_EQ(bus.read32(0x40E00030), 0u);
    m->clock().advanceNs(1000000); // 10 ms: GRER0 bit 7
    EXPECT_EQ(bus.read32(0x40E00030), 0x80u);
    EXPECT_EQ(bus.read32(GEDR0), 0u);
    m->clock().advanceNs(10000000); // 20 ms: the rise latches because GRER came first
    EXPECT_EQ(bus.read32(GPLR0) & 0x80, 0x80u);
    EXPECT_EQ(bus.read32(GEDR0), 0x80u);
    // The latched edge goes on to the interrupt controller as source 10.
    EXPECT_EQ((bus.read32(ICPR) >> 10) & 1, 1u);
    m->clock().advanceNs(10000000); // 30 ms
    EXPECT_EQ(bus.read32(GPLR0) & 0x80, 0u);
    m->clock().advanceNs(10000000); // 40 ms
    // "atS" is in seconds, so 0.04 falls at 40 ms on the same time line as the "atMs" events.
    EXPECT_EQ((bus.read32(ICPR) >> 26) & 1, 1u);
    EXPECT_EQ(s.appliedEvents(), 4u);
    // Goes far past the last event at 50 ms. The pending bit follows the source's level, so it
    // clears when the event takes the source away.
    m->clock().advanceNs(100000000);
    EXPECT_EQ((bus.read32(ICPR) >> 26) & 1, 0u);
    EXPECT_EQ(s.pendingEvents(), 0u);
}

TEST(Scenario, OneLongJumpAppliesEveryDueEventInOrder) {
    // Due in the order 3, 5, 5, then 7, 9 and 11 ms. The repeat count includes the first
    // occurrence, so the four entries make 3 + 3 = 6 applied events.
    auto m = withScenario(nlohmann::json::parse(R"([
        {"atMs": 5, "type": "write", "address": "0xA0500000", "value": 1},
        {"atMs": 5, "type": "write", "address": "0xA0500000", "value": 2},
        {"atMs": 3, "type": "write", "address": "0xA0500004", "value": 3, "size": 2},
        {"atMs": 7, "type": "pin", "gpio": 3, "level": 1, "repeat": {"everyMs": 2, "count": 3}}
    ])"));
    // One minute in a single step. The ull suffix keeps the product, 60000000000, from overflowing
    // a 32-bit int.
    m->clock().advanceNs(60ull * 1000000000);
    EXPECT_EQ(m->bus().read32(0xA0500000), 2u); // same time: the order given
    // The event stored two bytes; reading four gives 3 because the upper half is still zero.
    EXPECT_EQ(m->bus().read32(0xA0500004), 3u);
    EXPECT_EQ(m->scenario().appliedEvents(), 6u);
}

TEST(Scenario, PowerStatusChanges) {
    auto m = withScenario(nlohmann::json::parse(R"([
        {"atMs": 100, "type": "power", "set": {"acLineStatus": 1, "batteryLifePercent": 90}}
    ])"));
    // A reference to the live status, so the checks after the clock step see the change without
    // fetching it again.
    nlohmann::json& power = m->devices().powerStatus();
    EXPECT_EQ(power["acLineStatus"], 0);
    EXPECT_EQ(power["batteryVoltage"], 4012);
    m->clock().advanceNs(100000000);
    EXPECT_EQ(power["acLineStatus"], 1);
    EXPECT_EQ(power["batteryLifePercent"], 90);
    // "set" changes the fields it names and leaves the others as the profile gave them.
    EXPECT_EQ(power["batteryVoltage"], 4012);
}

TEST(Scenario, Asic3PinChangesGoThroughTheChip) {
    auto m = withScenario(nlohmann::json::parse(R"([
        {"atMs": 1, "type": "asic3Pin", "gpio": 20, "level": 1}
    ])"));
    m->clock().advanceNs(1000000);
    // The chip's pins come in banks of 16, so pin 20 is bit 4 of the second bank, mask 0x10.
    // Register offsets are halved on this board's bus: 0x130 is read at 0x10000098.
    EXPECT_EQ(m->bus().read16(0x10000000 + (0x130 >> 1)) & 0x10, 0x10); // bank B status, bit 4
}

TEST(Scenario, DriverAccessesGoThroughTheBusAndTheHandler) {
    // The first event makes pin 4 an output (0x10 is 1 << 4). The driver accesses then set the
    // pin, read the levels and clear the pin, in that order.
    auto m = withScenario(nlohmann::json::parse(R"([
        {"atMs": 1, "type": "write", "address": "0x40E0000C", "value": "0x10"},
        {"atMs": 2, "type": "driverAccess", "pc": "0x8001F2A4", "address": "0x40E00018",
         "access": "write", "value": "0x10"},
        {"atMs": 3, "type": "driverAccess", "pc": "0x8001F2B0", "address": "0x40E00000",
         "access": "read", "size": 4},
        {"atMs": 4, "type": "driverAccess", "pc": "0x8001F2C0", "address": "0x40E00024",
         "access": "write", "value": "0x10"}
    ])"));
    std::vector<uint32_t> pcs;
    // The handler sees an access before it is performed. Returning false leaves the access to the
    // scenario, which does it on the bus; returning true says that the handler has dealt with it.
    m->scenario().setDriverAccessHandler([&](sim::Scenario::DriverAccess& a) {
        pcs.push_back(a.pc);
        // The event being handled is due at this moment, so a nested update that took it again
        // would recurse or record its pc twice. The check on pcs below shows that it doesn't.
        m->update();               // a side effect that comes back into the machine
        return a.pc == 0x8001F2C0; // this one the handler performs (here: drops)
    });
    // Covers the first three events and stops before the store that the handler keeps for itself.
    m->clock().advanceNs(3000000);
    EXPECT_EQ(pcs, (std::vector<uint32_t>{0x8001F2A4, 0x8001F2B0}));
    // Describes the read at 3 ms, with the value the bus returned filled in.
    const sim::Scenario::DriverAccess& last = m->scenario().lastDriverAccess();
    EXPECT_FALSE(last.write);
    EXPECT_EQ(last.value & 0x10, 0x10u); // the load saw GPIO 4 driven high
    m->clock().advanceNs(1000000);
    // The store at 4 ms would have cleared pin 4 had it reached the bus.
    EXPECT_EQ(m->bus().read32(GPLR0) & 0x10, 0x10u); // the handler took the store
    // An access taken by the handler counts as applied like the others.
    EXPECT_EQ(m->scenario().appliedEvents(), 4u);
}

TEST(Scenario, EventsAddedWhileRunningKeepTheirTime) {
    auto m = withScenario(nlohmann::json::array());
    // The clock stands at 10 ms when the events are added. Their times count from the clock's zero
    // and not from the call, so 5 ms is already past and 15 ms is 5 ms away.
    m->clock().advanceNs(10000000);
    m->scenario().add(nlohmann::json::parse(
        R"({"events": [{"atMs": 5, "type": "pin", "gpio": 9, "level": 1},
                       {"atMs": 15, "type": "pin", "gpio": 9, "level": 0}]})"));
    // Applies what is due without moving the clock, so the level checked next can't come from
    // later time passing.
    m->update(); // the first is already due
    EXPECT_TRUE(m->devices().gpio().level(9));
    m->clock().advanceNs(5000000);
    EXPECT_FALSE(m->devices().gpio().level(9));
}

TEST(Scenario, FileEventsFollowTheProfileEvents) {
    // The file has to exist when the handheld is built, so it is created first.
    simtest::TempFile file("events.json", R"([{"atMs": 2, "type": "pin", "gpio": 6, "level": 1}])");
    auto m = withScenario(nlohmann::json::parse(R"([
        {"atMs": 1, "type": "pin", "gpio": 5, "level": 1}])"),
                          file.path().string());
    EXPECT_EQ(m->scenario().pendingEvents(), 2u);
    m->clock().advanceNs(2000000);
    // 0x60 is bits 5 and 6: one pin was raised by the profile's event, the other by the file's.
    EXPECT_EQ(m->bus().read32(GPLR0) & 0x60, 0x60u);
}

// The message is searched for inside the error, so a case can give just the part that tells it
// apart, while the file name at the front is checked separately.
struct BadScenario {
    const char* text;
    const char* message; // part of the error after the file name
};

TEST(Scenario, BadFilesGiveClearErrors) {
    // The cases go from broken JSON through a wrong overall shape to single bad fields. The two
    // "pc" cases fail for different reasons: 0x8C01F2A4 is a multiple of 4 but isn't mapped, while
    // 0x8000F2A6 leaves a remainder of 2.
    const std::vector<BadScenario> cases = {
        {"[{\"atMs\": 1, \"type\": \"pin\"", "not valid JSON"},
        {"{\"atMs\": 1}", "expected an array of events"},
        {"[{\"atMs\": 1, \"type\": \"pin\", \"gpio\": 3, \"level\": 1},"
         " {\"atMs\": 2, \"type\": \"jump\"}]",
         "event 2: unknown type \"jump\""},
        {"[{\"type\": \"pin\", \"gpio\": 3, \"level\": 1}]",
         "event 1: missing \"atMs\" or \"atS\""},
        {"[{\"atMs\": -5, \"type\": \"pin\", \"gpio\": 3, \"level\": 1}]", "atMs"},
        {"[{\"atMs\": 1, \"type\": \"pin\", \"gpio\": 121, \"level\": 1}]",
         "GPIO 121 does not exist"},
        {"[{\"atMs\": 1, \"type\": \"pin\", \"gpio\": 3, \"level\": 2}]", "\"level\" must be"},
        {"[{\"atMs\": 1, \"type\": \"pin\", \"gpio\": \"x\", \"level\": 1}]",
         "\"gpio\" must be a number"},
        {"[{\"atMs\": 1, \"type\": \"irq\", \"source\": 40, \"asserted\": true}]",
         "interrupt source 40"},
        {"[{\"atMs\": 1, \"type\": \"write\", \"address\": 0, \"value\": 1, \"size\": 3}]",
         "\"size\" must be 1, 2 or 4"},
        {"[{\"atMs\": 1, \"type\": \"driverAccess\", \"pc\": 0, \"address\": 0, \"access\": "
         "\"poke\"}]",
         "\"access\" must be"},
        {"[{\"atMs\": 1, \"type\": \"driverAccess\", \"pc\": \"0x8C01F2A4\", \"address\": 0, "
         "\"access\": \"read\"}]",
         "event 1: \"pc\" 0x8C01F2A4 is no word-aligned address mapped to RAM or flash"},
        {"[{\"atMs\": 1, \"type\": \"driverAccess\", \"pc\": \"0x8000F2A6\", \"address\": 0, "
         "\"access\": \"read\"}]",
         "event 1: \"pc\" 0x8000F2A6 is no word-aligned address mapped to RAM or flash"},
        {"[{\"atMs\": 1, \"type\": \"power\", \"set\": {\"acLineStatus\": \"on\"}}]",
         "power field \"acLineStatus\""},
        {"[{\"atMs\": 1, \"type\": \"pin\", \"gpio\": 3, \"level\": 1, \"repeat\": {\"everyMs\": "
         "0, "
         "\"count\": 2}}]",
         "everyMs"},
        {"[5]", "event 1: an event must be an object"},
    };
    for (const BadScenario& c : cases) {
        SCOPED_TRACE(c.text);
        simtest::TempFile file("bad.json", c.text);
        try {
            // The profile has no events of its own, so the error must come from the file. The
            // clock is never moved: a bad event has to be found during the build and not when it
            // falls due.
            withScenario(nlohmann::json::array(), file.path().string());
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            // rfind with position 0 can match only at the start, so this asks whether the error
            // begins with the file's name.
            EXPECT_EQ(what.rfind("scenario file '" + file.path().string() + "': ", 0), 0u) << what;
            EXPECT_NE(what.find(c.message), std::string::npos) << what;
        }
    }
    // A file that can't be opened must be an error and not count as an empty scenario.
    try {
        withScenario(nlohmann::json::array(), "/nonexistent/scenario.json");
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "scenario file '/nonexistent/scenario.json': cannot open it");
    }
}

// A file over the event limit is refused at the event that passes it: what
// follows is not read (here it is no JSON at all, which would be the error
// if the whole text were parsed first).
TEST(Scenario, AFileOverTheEventLimitIsRefusedBeforeTheRestIsRead) {
    const std::string pin = R"({"atMs": 1, "type": "pin", "gpio": 3, "level": 1})";
    // Exactly the limit in one entry, so it is accepted alone and a single further event goes
    // over.
    const std::string repeated =
        R"({"atMs": 1, "type": "pin", "gpio": 3, "level": 1, "repeat": {"everyMs": 1, "count": 100000}})";
    std::string plain = "{\"events\": [";
    // One event more than allowed, without repeats. The comma after the last one leads straight
    // into the text that isn't JSON.
    for (int i = 0; i < 100001; i++)
        plain += pin + ",\n";
    struct Case {
        std::string text;
        std::string error; // after the file's name
    };
    // In the first case event 1 uses up the limit and event 2 passes it. In the second, 1 + 100000
    // passes it with the repeated entry itself. The third reaches it by plain entries in the
    // object form.
    const Case cases[] = {
        {"[" + repeated + ", " + pin + ", this is not read",
         "event 2: more than 100000 events in all (repeats counted)"},
        {"[" + pin + ", " + repeated + ", " + pin + "]",
         "event 2: more than 100000 events in all (repeats counted)"},
        {plain + "nor is this", "event 100001: more than 100000 events in all (repeats counted)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        simtest::TempFile file("limit.json", c.text);
        try {
            withScenario(nlohmann::json::array(), file.path().string());
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            // Compared whole, so a syntax error from the unread text would show up as a mismatch.
            EXPECT_EQ(std::string(e.what()),
                      "scenario file '" + file.path().string() + "': " + c.error);
        }
    }
}

// The limit counts the profile's own events too.
TEST(Scenario, TheLimitCountsTheProfilesEvents) {
    // 99999 from the file and 2 from the profile make 100001, one too many, though either list
    // would pass alone.
    simtest::TempFile file(
        "limit.json",
        R"([{"atMs": 1, "type": "pin", "gpio": 3, "level": 1, "repeat": {"everyMs": 1, "count": 99999}}])");
    const nlohmann::json profileEvents = nlohmann::json::parse(
        R"([{"atMs": 1, "type": "pin", "gpio": 4, "level": 1, "repeat": {"everyMs": 1, "count": 2}}])");
    try {
        withScenario(profileEvents, file.path().string());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The file takes the blame because its events are added after the profile's. Numbering
        // starts again at 1 in the file.
        EXPECT_EQ(std::string(e.what()), "scenario file '" + file.path().string() +
                                             "': event 1: more than 100000 events in all "
                                             "(repeats counted)");
    }
}

// The events of a file in either form, in the order given; a second
// "events" member replaces the first, as the last of equal members counts.
TEST(Scenario, FileFormsAndTheirEvents) {
    struct Case {
        const char* text;
        size_t events;
    };
    // Other members of the object, such as "comment", are skipped with whatever is nested in them.
    // In the last case "events" inside an event isn't taken for the list: its entry has no type
    // and would be refused if it were read as an event.
    const Case cases[] = {
        {R"([{"atMs": 1, "type": "pin", "gpio": 3, "level": 1}])", 1},
        {R"({"comment": [1, [2]], "events": [{"atMs": 1, "type": "pin", "gpio": 3, "level": 1},
                                           {"atMs": 2, "type": "pin", "gpio": 3, "level": 0}]})",
         2},
        {R"({"events": [{"atMs": 1, "type": "pin", "gpio": 3, "level": 1}],
             "events": []})",
         0},
        {R"({"events": [], "events": [{"atMs": 1, "type": "pin", "gpio": 3, "level": 1}]})", 1},
        {R"({"events": [{"atMs": 1, "type": "pin", "gpio": 3, "level": 1,
                         "events": [{"atMs": 2}]}]})",
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        simtest::TempFile file("forms.json", c.text);
        // The clock hasn't moved, so all events read are still pending. The temporary handheld
        // lives until the end of this statement, long enough for the count to be taken.
        EXPECT_EQ(
            withScenario(nlohmann::json::array(), file.path().string())->scenario().pendingEvents(),
            c.events);
    }
    // The first list is valid, but the 5 that follows replaces it, so the file is refused.
    simtest::TempFile replaced("forms.json",
                               R"({"events": [{"atMs": 1, "type": "pin", "gpio": 3, "level": 1}],
                                   "events": 5})");
    try {
        withScenario(nlohmann::json::array(), replaced.path().string());
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "scenario file '" + replaced.path().string() +
                                             "': expected an array of events (or {\"events\": "
                                             "[...]})");
    }
}

TEST(Scenario, AsicEventOnABoardWithoutTheChipIsRejected) {
    try {
        // Calls buildHandheld directly, since withScenario always uses the hw6515, which has the
        // chip. The event is refused while the machine is built, before its time of 1 ms comes.
        simtest::buildHandheld("generic-pxa270", [](nlohmann::json& p) {
            p["scenario"] = nlohmann::json::parse(
                R"([{"atMs": 1, "type": "asic3Pin", "gpio": 1, "level": 1}])");
        });
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "profile scenario: event 1: this handheld has no ASIC3");
    }
}

} // namespace
