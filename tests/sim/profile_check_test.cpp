// Profiles with wrong keys: each one is refused with one message naming the
// key, before anything of the handheld is built. The first cases are
// mutations that once ended the program with an uncaught exception or kept
// the start busy for minutes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "sim/hw/cpu.h"
#include "sim/hw/mmu.h"
#include "sim/profile.h"
#include "tests/sim/sim_test_util.h"

namespace {

using Edit = std::function<void(nlohmann::json&)>;

// One edit to the built-in hw6515 profile, which is valid as it stands, and the exact error text
// that edit must cause. An edit that breaks two keys ties the case to the order in which the
// parser checks them.
struct BadProfile {
    Edit edit;
    std::string message; // what follows "<origin>: "
};

// Each call loads hw6515 afresh, so edits never pile up from case to case. The edited profile goes
// back to text and through parseProfile, as one read from a file would. "(accepted)" can't be
// mistaken for an error, since the errors begin with the origin passed in. An exception that is no
// std::runtime_error, such as one thrown by the JSON library itself, isn't caught here and fails
// the test.
std::string refusal(const Edit& edit) {
    nlohmann::json p = sim::loadProfile("hw6515");
    edit(p);
    const std::string text = p.dump();
    try {
        sim::parseProfile(text.data(), text.size(), "profile 'bad'");
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(ProfileCheck, WrongKeysAreNamed) {
    // Some of these values are within range and fail only in combination. 4000 MB is 0xFA000000
    // bytes, so a row of that size ends beyond 4 GB unless it starts below about 0x06000000. RAM
    // of 64 MB at 0xFE000000 would end at 0x102000000. Messages are compared whole, so the
    // wording, the path of the key and the printed value all count.
    const std::vector<BadProfile> cases = {
        {[](auto& p) { p["oemInfo"] = -1; }, "key 'oemInfo': expected a string, not -1"},
        {[](auto& p) { p["platformType"] = 4294967296; },
         "key 'platformType': expected a string, not 4294967296"},
        {[](auto& p) { p["ceVersion"]["major"] = "0x"; },
         "key 'ceVersion.major': expected a 32-bit number, not \"0x\""},
        {[](auto& p) {
             // A braced list becomes a JSON object only when all its elements are pairs that start
             // with a string; plain numbers give the array [1,2,3].
             p["ceVersion"]["major"] = {1, 2, 3};
         },
         "key 'ceVersion.major': expected a 32-bit number, not [1,2,3]"},
        {[](auto& p) { p["ceVersion"]["major"] = nullptr; },
         "key 'ceVersion.major': expected a 32-bit number, not null"},
        {[](auto& p) { p["ceVersion"]["minor"] = 4294967296; },
         "key 'ceVersion.minor': expected a 32-bit number, not 4294967296"},
        {[](auto& p) { p["memory"]["availPhys"] = "12abc"; },
         "key 'memory.availPhys': expected a 32-bit number, not \"12abc\""},
        {[](auto& p) { p["oemAddressTable"][0]["mb"] = 4000000000; },
         "key 'oemAddressTable[0].mb': expected a number from 0 to 4096, not 4000000000"},
        {[](auto& p) { p["oemAddressTable"][2]["mb"] = "0xFFFFFFFF"; },
         "key 'oemAddressTable[2].mb': expected a number from 0 to 4096, not \"0xFFFFFFFF\""},
        {[](auto& p) { p["oemAddressTable"][2]["mb"] = 4000; },
         "key 'oemAddressTable[2].mb': runs past the end of the address space"},
        {[](auto& p) {
             // 4096 MB is allowed for a single row, so the sum is what gets refused. The table has
             // rows 0 to 7 already and they map at least the 64 MB of RAM, so the first row added,
             // number 8, passes the limit. The sum must be checked before the addresses: va 0 lies
             // outside the kernel's window and would otherwise give a different message.
             for (int i = 0; i < 40; i++)
                 p["oemAddressTable"].push_back({{"va", 0}, {"pa", 0}, {"mb", 4096}});
         },
         "key 'oemAddressTable[8].mb': the table maps more than 4096 MB in all"},
        {[](auto& p) { p["oemAddressTable"][1].erase("pa"); },
         "key 'oemAddressTable[1].pa': missing"},
        {[](auto& p) { p["ram"]["size"] = "0xFFFFFFFF"; },
         "key 'ram.size': expected a number from 0x400000 to 0x10000000, not \"0xFFFFFFFF\""},
        {[](auto& p) { p["ram"]["base"] = "0xFE000000"; },
         "key 'ram.size': runs past the end of the address space"},
        {[](auto& p) { p["flash"]["size"] = 2.5; },
         "key 'flash.size': expected a number from 0 to 0x10000000, not 2.5"},
        {[](auto& p) { p["systemTick"] = {1}; },
         "key 'systemTick': expected true or false, not [1]"},
        {[](auto& p) { p["cpu"] = "pxa270"; }, "key 'cpu': expected an object, not \"pxa270\""},
        {[](auto& p) { p["cpu"]["family"] = 27; },
         "key 'cpu.family': expected \"pxa27x\" or \"pxa26x\", not 27"},
        {[](auto& p) { p["bootTime"] = "yesterday"; },
         "key 'bootTime': expected a time such as \"2006-07-10T17:02:00Z\", not \"yesterday\""},
        {[](auto& p) { p["screen"]["width"] = 100000; },
         "key 'screen.width': expected a number from 0 to 1024, not 100000"},
        {[](auto& p) { p["screen"]["bpp"] = 15; },
         "key 'screen.bpp': expected 1, 2, 4, 8, 16, 18, 24 or 32, not 15"},
        {[](auto& p) { p["uarts"]["ffuart"]["divisor"] = 70000; },
         "key 'uarts.ffuart.divisor': expected a number from 0 to 65535, not 70000"},
        {[](auto& p) { p["gpioInputs"]["121"] = 1; },
         "key 'gpioInputs': member name '121' is not a number from 0 to 120"},
        {[](auto& p) { p["gpioInputs"]["3"] = "high"; },
         "key 'gpioInputs.3': expected a number from 0 to 1, not \"high\""},
        {[](auto& p) { p["asic3"]["hwprotect"] = 5; },
         "key 'asic3.hwprotect': expected a string, not 5"},
        {[](auto& p) { p["asic3"]["registers"]["0x100"] = "0x10000"; },
         "key 'asic3.registers.0x100': expected a number from 0 to 65535, not \"0x10000\""},
        {[](auto& p) {
             // json::array makes the outer list an array whatever its contents; the inner braces
             // are pairs that start with a string, so they become the one object in it.
             p["registers"] = nlohmann::json::array({{{"address", 0}, {"value", 0}, {"size", 3}}});
         },
         "key 'registers[0].size': expected 1, 2 or 4, not 3"},
        {[](auto& p) { p["programSlot"] = 64; },
         "key 'programSlot': expected a number from 1 to 63, not 64"},
        {[](auto& p) { p["processes"][0]["name"] = 5; },
         "key 'processes[0].name': expected a string, not 5"},
        {[](auto& p) { p["modules"][1]["size"] = "x"; },
         "key 'modules[1].size': expected a 32-bit number, not \"x\""},
        {[](auto& p) {
             // Two elements that start with a string look like a member, but at the top level this
             // is still an array of two, so the error can name index 1.
             p["deviceFiles"] = {"COM1:", 1};
         },
         "key 'deviceFiles[1]': expected a string, not 1"},
        {[](auto& p) { p["processes"][2]["essential"] = "yes"; },
         "key 'processes[2].essential': expected true or false, not \"yes\""},
        {[](auto& p) { p["toolhelp"] = 0; }, "key 'toolhelp': expected true or false, not 0"},
        {[](auto& p) { p["wave"]["out"] = 100; },
         "key 'wave.out': expected a number from 0 to 16, not 100"},
        {[](auto& p) {
             p["leds"] = {"notification", 1};
         },
         "key 'leds[1]': expected a string, not 1"},
        {[](auto& p) { p["scenario"] = 5; },
         "key 'scenario': expected an array of events (or {\"events\": [...]}), not 5"},
        {[](auto& p) { p["oemInfo"] = std::string(5000, 'x'); },
         "key 'oemInfo': longer than 4096 bytes"},
    };
    // The origin given to parseProfile, a colon and a space come before the message in every case.
    for (const BadProfile& c : cases)
        EXPECT_EQ(refusal(c.edit), "profile 'bad': " + c.message);
}

// Profiles whose every key is well formed but which the handheld cannot
// run: the kernel's map must hold all of RAM and the registers its
// interrupt handlers reach, in the kernel's window, one row beside another.
TEST(ProfileCheck, MapsTheHandheldCannotRunOnAreRefused) {
    // hw6515's table: 0 SDRAM, 1 FLASH, 2 PERIF, 3 LCD, ...
    const std::string ram = "key 'oemAddressTable': does not map the RAM megabyte at ";
    // The range is 15 MB long, 0x40000000 up to but not including 0x40F00000, and a single row has
    // to cover it from its first byte.
    const std::string registers =
        "key 'oemAddressTable': does not map the registers from 0x40000000 to 0x40EFFFFF in one "
        "entry that begins there (the kernel's interrupt handlers reach the OS timer, the "
        "interrupt controller and the GPIO through it)";
    // The RAM cases name the first megabyte left out. With 32 MB mapped, 0xA0000000 + 0x02000000
    // gives 0xA2000000; with RAM doubled to 128 MB and the row still at 64 MB, the gap starts at
    // 0xA4000000. A register row of 14 MB stops at 0x40DFFFFF, one megabyte short. A row placed at
    // 0x9FF00000 starts inside the window but has a single megabyte left before 0xA0000000.
    const std::vector<BadProfile> cases = {
        {[](auto& p) { p["oemAddressTable"] = nlohmann::json::array(); },
         ram + "0xA0000000 (all of RAM, 0xA0000000 to 0xA3FFFFFF, must be mapped)"},
        {[](auto& p) { p.erase("oemAddressTable"); },
         "key 'oemAddressTable': missing (the kernel's map of RAM and the registers)"},
        {[](auto& p) { p["oemAddressTable"][0]["mb"] = 32; },
         ram + "0xA2000000 (all of RAM, 0xA0000000 to 0xA3FFFFFF, must be mapped)"},
        {[](auto& p) { p["ram"]["size"] = "0x08000000"; },
         ram + "0xA4000000 (all of RAM, 0xA0000000 to 0xA7FFFFFF, must be mapped)"},
        {[](auto& p) { p["oemAddressTable"][0]["mb"] = 0; },
         ram + "0xA0000000 (all of RAM, 0xA0000000 to 0xA3FFFFFF, must be mapped)"},
        {[](auto& p) { p["oemAddressTable"].erase(2); }, registers},
        {[](auto& p) { p["oemAddressTable"][2]["mb"] = 14; }, registers},
        {[](auto& p) {
             // Seventeen megabytes from 0x3FF00000 reach 0x40FFFFFF, so all the registers are
             // mapped, yet the row begins a megabyte too early and is refused. RAM has no such
             // rule: a row that begins below it passes in the next test.
             p["oemAddressTable"][2]["pa"] = "0x3FF00000";
             p["oemAddressTable"][2]["mb"] = 17;
         },
         registers},
        {[](auto& p) { p["oemAddressTable"][1]["va"] = "0x02000000"; },
         "key 'oemAddressTable[1].va': expected an address from 0x80000000 to 0x9FFFFFFF (the "
         "kernel's cached window), not \"0x02000000\""},
        {[](auto& p) { p["oemAddressTable"][3]["va"] = "0xFFF00000"; },
         "key 'oemAddressTable[3].va': expected an address from 0x80000000 to 0x9FFFFFFF (the "
         "kernel's cached window), not \"0xFFF00000\""},
        {[](auto& p) { p["oemAddressTable"][1]["va"] = "0x9FF00000"; },
         "key 'oemAddressTable[1].mb': runs past the end of the kernel's cached window at "
         "0xA0000000"},
        {[](auto& p) { p["oemAddressTable"][3]["va"] = "0x83F00000"; },
         "key 'oemAddressTable[3].va': overlaps oemAddressTable[0]"},
        {[](auto& p) { p["oemAddressTable"][3]["pa"] = "0x44000004"; },
         "key 'oemAddressTable[3]': va and pa must be multiples of 0x00100000 (a megabyte)"},
        {[](auto& p) { p["ramCachedOnlyMb"] = {"0x40D00000"}; },
         "key 'ramCachedOnlyMb[0]': expected a megabyte of RAM (0xA0000000 to 0xA3F00000), not "
         "\"0x40D00000\""},
    };
    // These edits leave each key well formed on its own, so the message has to come from the
    // checks that compare keys with one another.
    for (const BadProfile& c : cases)
        EXPECT_EQ(refusal(c.edit), "profile 'bad': " + c.message);
}

// Rows in any order, RAM mapped in pieces, a row of no megabytes anywhere:
// the handheld runs on such a map.
TEST(ProfileCheck, MapsInOtherShapesPass) {
    // Each edit is used twice below: once on the parsed text, and once to write a profile file
    // from which a machine is built.
    const std::vector<Edit> edits = {
        [](auto& p) {
            // The reference matters: a copy would leave the profile unchanged and the case would
            // pass without testing anything.
            auto& t = p["oemAddressTable"];
            // The RAM and register rows trade places, so neither may be looked up by its index.
            std::swap(t[0], t[2]);
        },
        [](auto& p) {
            auto& t = p["oemAddressTable"];
            // Row 0 now ends at 0xA0FFFFFF. The added row goes on from 0xA1000000 for 48 MB, up to
            // 0xA3FFFFFF, so 16 + 48 covers the 64 MB of RAM without a gap.
            t[0]["mb"] = 16;
            t.push_back({{"va", "0x89000000"}, {"pa", "0xA1000000"}, {"mb", 48}});
        },
        [](auto& p) {
            // Address 0 is outside the kernel's window and would be refused in a row that maps
            // something. With no megabytes the row maps nothing, so its address doesn't matter.
            p["oemAddressTable"].push_back({{"va", 0}, {"pa", 0}, {"mb", 0}});
        },
        [](auto& p) {
            // RAM inside a row that begins below it.
            auto& t = p["oemAddressTable"];
            // 65 MB from 0x9FF00000 end at 0xA4000000, just past the last byte of RAM. The first
            // megabyte of the row lies below RAM, so RAM itself appears from 0x90000000.
            t[0] = {{"va", "0x8FF00000"}, {"pa", "0x9FF00000"}, {"mb", 65}};
        },
    };
    // Acceptance by the parser isn't enough: the map must also carry a machine that runs code and
    // takes interrupts.
    for (const Edit& edit : edits) {
        EXPECT_EQ(refusal(edit), "(accepted)");
        // Declared before the machine, so the profile file object outlives it.
        testsupport::ProfileFile profile("hw6515", edit);
        sim::Options o = simtest::fastOptions();
        o.profile = profile.path();
        sim::Handheld machine(o);
        EXPECT_NE(machine.mmu().kernelCodeVirt(), 0u);
        // A routine runs, and the system tick's interrupts are served.
        const uint32_t five = simtest::loadWords(machine.cpu(), {0xE3A00005, 0xE12FFF1E});
        // Three steps of 2 ms move the clock 6 ms in all, time enough for the system tick to fall
        // due. The routine must still return 5 with those interrupts being served around it.
        for (int i = 0; i < 3; i++) {
            machine.clock().advanceNs(2000000);
            EXPECT_EQ(machine.cpu().call(five, {}, true), 5u);
        }
        // Without this check a map on which no interrupt arrives would pass unnoticed.
        EXPECT_GT(machine.cpu().irqCount(), 0u);
        EXPECT_EQ(machine.cpu().failedCalls(), 0u);
    }
}

TEST(ProfileCheck, TextThatIsNoProfile) {
    // Takes raw text instead of an edit, since these inputs are broken as a whole and can't be
    // made by changing keys of a good profile.
    auto parse = [](const std::string& text) {
        try {
            sim::parseProfile(text.data(), text.size(), "profile 'bad'");
        } catch (const std::runtime_error& e) {
            // Both returns build a std::string, because a lambda without a stated return type
            // needs the same type from each.
            return std::string(e.what());
        }
        return std::string("(accepted)");
    };
    EXPECT_EQ(parse("[1, 2]"), "profile 'bad': key '(profile)': expected a JSON object, not [1,2]");
    // Forty nested arrays against a limit of 16. The brackets are balanced, so the depth is the
    // reason for the refusal and not a syntax error.
    EXPECT_EQ(parse(std::string(40, '[') + std::string(40, ']')),
              "profile 'bad': nested more than 16 levels deep");
    // 2 << 20 is 2097152 characters, twice the limit, in JSON that is otherwise well formed.
    EXPECT_EQ(parse("{\"name\": \"" + std::string(2 << 20, 'x') + "\"}"),
              "profile 'bad': larger than 1048576 bytes");
    // An empty object is a valid JSON object, so it gets past the shape check and fails on the
    // first key that can't be left out.
    EXPECT_EQ(parse("{}"),
              "profile 'bad': key 'oemAddressTable': missing (the kernel's map of RAM and the "
              "registers)");
}

TEST(ProfileCheck, BuiltInProfilesPass) {
    // The other tests start from a built-in profile, so one that failed here could make their
    // results misleading. The name is printed to show which it was.
    for (const std::string& name : sim::builtinProfileNames())
        EXPECT_NO_THROW(sim::loadProfile(name)) << name;
}

TEST(ProfileCheck, NumbersInCNotation) {
    // Strings follow C's prefixes: "0x" means hexadecimal and a leading 0 means octal, so "010" is
    // 8 and not 10. A JSON number is taken as it is.
    const std::vector<std::pair<nlohmann::json, int64_t>> good = {
        {"0x40E00000", 0x40E00000}, {"1024", 1024}, {"010", 8}, {"-1", -1}, {4096, 4096}};
    for (const auto& [v, n] : good)
        EXPECT_EQ(sim::profileNumber(v), std::optional<int64_t>(n)) << v.dump();
    // The whole string must be a number. The C library's strtoll would skip the space in " 1" and
    // accept the sign in "+1", so those two need a check of their own. The twenty nines don't fit
    // in 64 bits. A fraction, null and true are refused and not converted.
    for (const nlohmann::json& v :
         {nlohmann::json("0x"), nlohmann::json(""), nlohmann::json(" 1"), nlohmann::json("+1"),
          nlohmann::json("1.5"), nlohmann::json(1.5), nlohmann::json("99999999999999999999"),
          nlohmann::json(nullptr), nlohmann::json(true)})
        EXPECT_EQ(sim::profileNumber(v), std::nullopt) << v.dump();
    // A negative number wraps to its 32-bit pattern, so -1 gives all ones.
    EXPECT_EQ(sim::u32(nlohmann::json(-1)), 0xFFFFFFFFu);
    // 4294967296 is 2^32, one more than 32 bits can hold. It has to throw, since cutting it down
    // would silently give 0.
    EXPECT_THROW(sim::u32(nlohmann::json(4294967296)), std::runtime_error);
}

} // namespace

namespace {

// A scenario is bounded as a whole, repeats counted, and no repeat runs past
// the end of the virtual clock.
TEST(ScenarioBounds, TooManyEventsAreRefused) {
    // Builds a whole handheld, because the events are checked while it is being built and the
    // error comes out of that call.
    auto refusal = [](const nlohmann::json& events) {
        try {
            simtest::buildHandheld("hw6515", [&](nlohmann::json& p) { p["scenario"] = events; });
        } catch (const std::runtime_error& e) {
            return std::string(e.what());
        }
        return std::string("(accepted)");
    };
    // Counts as 60000 events. One such entry is below the limit of 100000; two make 120000, and
    // the error names the second, where the total passes it.
    const nlohmann::json many = {{"atMs", 1},
                                 {"type", "irq"},
                                 {"source", 26},
                                 {"asserted", true},
                                 {"repeat", {{"everyMs", 1}, {"count", 60000}}}};
    EXPECT_EQ(refusal(nlohmann::json::array({many})), "(accepted)");
    EXPECT_EQ(refusal(nlohmann::json::array({many, many})),
              "profile scenario: event 2: more than 100000 events in all (repeats counted)");
    nlohmann::json late = many;
    // 1.7e10 seconds are 1.7e19 ns, which is still below 2^64, about 1.84e19. With 1e18 ns between
    // repeats, the third occurrence would come at 1.9e19. The count of 1000 is well within the
    // event limit, so time is what fails.
    late["atS"] = 1.7e10;
    // Leaves "atS" as the only time in the event.
    late.erase("atMs");
    late["repeat"] = {{"everyMs", 1e12}, {"count", 1000}};
    EXPECT_EQ(refusal(nlohmann::json::array({late})),
              "profile scenario: event 1: \"repeat\" reaches beyond the end of time");
}

} // namespace
