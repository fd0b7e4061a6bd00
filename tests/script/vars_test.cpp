/*
 * Exercises the script's variables from both sides: the table of built-in ones, read directly, and
 * the SET, PRINT and HELP VARS lines that change or show them. A line goes through run, which
 * gives back the lines it printed, and an expression through eval; the stored value is then
 * checked with intVar, stringVar or wordsVar. The built-in table is shared by the whole process,
 * so a test that changes a built-in variable sets its default value again before it ends.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "capture.h"
#include "output/text_handle.h"
#include "script/tables.h"
#include "script/vars.h"

namespace {

using scripttest::Lines;
using scripttest::ScriptTest;

// Puts a routine of the test behind a built-in function variable for the
// duration of a test.
struct FunctionSwap {
    // Has to stay declared before the saved storage, which is initialised through this pointer.
    varEntry* row;
    varStorage saved;
    // The name must be that of a built-in function variable: the row is used without a null check,
    // and std::get throws for a row that holds neither kind of function.
    FunctionSwap(const char* name, varFunc f)
        : row(const_cast<varEntry*>(findVariable(name))), saved(row->storage) {
        // The pointer leads into the row itself, so the assignment changes the table and not a
        // copy.
        if (auto* ro = std::get_if<RoFuncStorage>(&row->storage))
            ro->routine = f;
        else
            std::get<RwFuncStorage>(row->storage).routine = f;
    }
    // Runs also when a failed ASSERT leaves the test early, so later tests find the real routine
    // again.
    ~FunctionSwap() { row->storage = saved; }
};

struct Call {
    bool write;
    uint32_t arg;
    uint32_t value;
};
std::vector<Call> calls;
// Reads one argument, so it fits only variables that take at least one. The fixed result 0x55 lets
// a test see that a read's value reached the expression.
uint32_t recordCall(bool write, const uint32_t* args, uint32_t value) {
    calls.push_back({write, args[0], value});
    return 0x55;
}

// The size is asserted first because the rows below are indexed directly; a shorter table would be
// read past its end.
TEST(ScriptBuiltinVars, TableOrderTypesAndCounts) {
    ASSERT_EQ(builtinVars.size(), 51u);
    // The meaning of a count depends on the type: the highest valid index of a bitset (154 means
    // 155 bits), the number of arguments of a function, and the words of an int list, its length
    // word included (64 means 63 values).
    struct {
        size_t row;
        const char* name;
        varType type;
        uint32_t count;
    } rows[] = {
        {0, "CPU", VAR_ROFUNC, 0},           {4, "VRAM", VAR_ROFUNC, 0},
        {5, "KERNEL", VAR_STRING, 0},        {7, "CMDLINE", VAR_STRING, 0},
        {8, "II", VAR_BITSET, 154},          {15, "TRACEIGNORE", VAR_INTLIST, 64},
        {24, "IGPIO", VAR_BITSET, 120},      {25, "IEGPIO", VAR_BITSET, 31},
        {26, "ICKEN", VAR_BITSET, 31},       {27, "IASIC3GPIOA", VAR_BITSET, 15},
        {30, "IASIC3GPIOD", VAR_BITSET, 15}, {38, "RAMSIZE", VAR_INT, 0},
        {39, "V2P", VAR_ROFUNC, 1},          {41, "CP", VAR_RWFUNC, 2},
        {47, "PMW", VAR_RWFUNC, 1},          {50, "GAFR", VAR_RWFUNC, 1},
    };
    for (const auto& r : rows) {
        EXPECT_STREQ(builtinVars[r.row].name, r.name);
        EXPECT_EQ(builtinVars[r.row].type(), r.type) << r.name;
        // A string's count says whether SET stored a copy.
        if (r.type != VAR_STRING) {
            EXPECT_EQ(builtinVars[r.row].count(), r.count) << r.name;
        }
        EXPECT_EQ(builtinVars[r.row].changed, nullptr) << r.name;
    }
}

// Runs without the script fixture, straight on the shared table, so it also fails when an earlier
// test leaves one of these values changed.
TEST(ScriptBuiltinVars, Defaults) {
    struct {
        const char* name;
        uint32_t value;
    } ints[] = {
        {"IRQGPIO", 1},          {"TRACE", 0xFFFFFFFF},
        {"TRACEMASK", 0},        {"TRACE2", 0xFFFFFFFF},
        {"TRACETYPE", 2},        {"TRACE2TYPE", 2},
        {"INSN", 0xFFFFFFFF},    {"INSNREENABLE", 0xFFFFFFFF},
        {"INSNREG1", 0},         {"INSNREG2", 1},
        {"INSN2", 0xFFFFFFFF},   {"INSN2REENABLE", 0xFFFFFFFF},
        {"INSN2REG1", 0},        {"INSN2REG2", 1},
        {"BOOTSPD", 5},          {"FORCEMTYPE", 0},
        {"RAMADDR", 0xA0000000},
    };
    for (const auto& i : ints)
        EXPECT_EQ(intVar(i.name), i.value) << i.name;
    EXPECT_STREQ(stringVar("KERNEL"), "zimage");
    EXPECT_STREQ(stringVar("initrd"), "initrd");
    EXPECT_STREQ(stringVar("CMDLINE"), "root=/dev/ram0 ro console=tty0");
    // Word 0 of an int list is the number of values plus one, so 1 means an empty list.
    EXPECT_EQ(wordsVar("TRACEIGNORE")[0], 1u);
    // Bits 0 to 154 take five 32-bit words.
    for (int w = 0; w < 5; ++w)
        EXPECT_EQ(wordsVar("II")[w], 0u);
    // A name of the wrong type and an unknown name both end in the same exception.
    EXPECT_THROW(intVar("KERNEL"), std::invalid_argument);
    EXPECT_THROW(stringVar("nothing"), std::invalid_argument);
}

TEST_F(ScriptTest, UserVariablesInAnyCase) {
    EXPECT_EQ(findVariable("foo"), nullptr);
    EXPECT_EQ(run("SET foo 5"), Lines{});
    EXPECT_EQ(eval("foo+1"), 6u);
    EXPECT_EQ(eval("FOO"), 5u);
    // The right side is worked out from the old value before the store: 5*2 gives 10, in the same
    // variable although its name is typed in another case.
    EXPECT_EQ(run("set Foo FOO*2"), Lines{});
    EXPECT_EQ(eval("foo"), 10u);
    const varEntry* v = findVariable("FOO");
    ASSERT_NE(v, nullptr);
    EXPECT_STREQ(v->name, "foo"); // as first typed
    EXPECT_EQ(v->type(), VAR_INT);
    EXPECT_EQ(v->description, nullptr);
    EXPECT_EQ(*std::get<IntStorage>(v->storage).value, 10u);
}

// A row reaches its value through a pointer, which would be left dangling if the rows or values
// moved without it being set anew. A hundred variables make the storage grow, and each value is
// then read both by expression and through that pointer.
TEST_F(ScriptTest, UserVariablesSurviveTheArrayMoving) {
    for (int i = 0; i < 100; ++i)
        run("SET grow" + std::to_string(i) + " " + std::to_string(i * 3));
    for (int i = 0; i < 100; ++i) {
        const std::string name = "GROW" + std::to_string(i);
        EXPECT_EQ(eval(name), uint32_t(i * 3)) << name;
        const varEntry* v = findVariable(name.c_str());
        EXPECT_EQ(*std::get<IntStorage>(v->storage).value, uint32_t(i * 3)) << name;
    }
    EXPECT_EQ(taken(), Lines{});
}

TEST_F(ScriptTest, BuiltinNamesIgnoreCase) {
    EXPECT_EQ(run("SET ramaddr 0xa0001000"), Lines{});
    EXPECT_EQ(intVar("RAMADDR"), 0xA0001000u);
    run("SET RAMADDR 0xA0000000");
    for (size_t i = 0; i < userVarCount(); ++i) // no user variable made
        EXPECT_FALSE(sameNameNoCase(userVar(i).name, "ramaddr"));
}

// The value is written while the expression is being read, so an error does not undo it: "5+"
// reports the missing operand, yet X is already 5. Words after a complete value are ignored.
TEST_F(ScriptTest, SetIntWritesInPlace) {
    EXPECT_EQ(run("SET X 5+", 12), Lines{"[Error] line 12: Expected numeric <value>"});
    EXPECT_EQ(eval("X"), 5u);
    EXPECT_EQ(run("SET newone", 4), Lines{"[Error] line 4: Expected numeric <value>"});
    EXPECT_EQ(eval("newone"), 0u); // the failed assignment leaves the variable in place
    EXPECT_EQ(run("SET TRACEMASK 0xF0 ignored words"), Lines{});
    EXPECT_EQ(intVar("TRACEMASK"), 0xF0u);
    run("SET TRACEMASK 0");
}

TEST_F(ScriptTest, SetString) {
    EXPECT_EQ(run("SET KERNEL \"\\Storage Card\\my zImage.bin\""), Lines{});
    EXPECT_STREQ(stringVar("KERNEL"), "\\Storage Card\\my zImage.bin");
    // In an expression a string variable yields a 32-bit handle, which text::narrow turns back
    // into the text. It is kept here to see what becomes of it after the next SET.
    const uint32_t first = eval("KERNEL").value();
    EXPECT_STREQ(text::narrow(first), "\\Storage Card\\my zImage.bin");

    EXPECT_EQ(run("SET kernel 'other'"), Lines{});
    EXPECT_STREQ(stringVar("KERNEL"), "other");
    EXPECT_EQ(text::narrow(first), nullptr); // the first copy is released

    // SET without a value stores an empty string. It is still a stored copy, hence the count of 1.
    EXPECT_EQ(run("SET KERNEL"), Lines{});
    EXPECT_STREQ(stringVar("KERNEL"), "");
    EXPECT_EQ(findVariable("KERNEL")->count(), 1u);

    run("SET KERNEL zimage");
    EXPECT_EQ(run("PRINT \"%hs\" KERNEL"), Lines{"zimage"});
}

// Index 154 is word 4, bit 26, because 4*32+26 = 154. Any value but zero sets the bit, so 7 gives
// the same word as 1.
TEST_F(ScriptTest, SetBitset) {
    EXPECT_EQ(run("SET II 154 1"), Lines{});
    EXPECT_EQ(wordsVar("II")[4], 1u << 26);
    EXPECT_EQ(eval("II(154)"), 1u);
    EXPECT_EQ(run("SET II 154 0"), Lines{});
    EXPECT_EQ(wordsVar("II")[4], 0u);
    EXPECT_EQ(run("SET ii 0 7"), Lines{});
    EXPECT_EQ(wordsVar("II")[0], 1u);
    run("SET II 0 0");

    // The upper bound belongs to the range: 154 was accepted above and 155 is the first index
    // refused.
    EXPECT_EQ(run("SET II 155 1", 2), Lines{"[Error] line 2: Index out of range (0..154)"});
    EXPECT_EQ(run("SET IGPIO 3", 5), Lines{"[Error] line 5: Expected <index> <value>"});
    EXPECT_EQ(run("SET IGPIO", 5), Lines{"[Error] line 5: Expected <index> <value>"});
    EXPECT_EQ(run("SET IASIC3GPIOB 16 1", 6), Lines{"[Error] line 6: Index out of range (0..15)"});
    // The two incomplete lines must not have touched any of the four words that hold bits 0 to
    // 120.
    for (int w = 0; w < 4; ++w)
        EXPECT_EQ(wordsVar("IGPIO")[w], 0u);
    EXPECT_EQ(run("SET IGPIO 120 1"), Lines{});
    EXPECT_EQ(wordsVar("IGPIO")[3], 1u << 24);
    run("SET IGPIO 120 0");
}

// The list pointer is fetched once and read after every later SET, so the test also relies on SET
// filling the same words in place.
TEST_F(ScriptTest, SetIntList) {
    EXPECT_EQ(run("SET TRACEIGNORE 0x100 0x200"), Lines{});
    const uint32_t* list = wordsVar("TRACEIGNORE");
    EXPECT_EQ(list[0], 3u);
    EXPECT_EQ(list[1], 0x100u);
    EXPECT_EQ(list[2], 0x200u);
    // In an expression the list gives the number of its values.
    EXPECT_EQ(eval("TRACEIGNORE"), 2u);
    EXPECT_EQ(eval("traceignore*10+1"), 21u);

    EXPECT_EQ(run("SET TRACEIGNORE"), Lines{});
    EXPECT_EQ(list[0], 1u);
    EXPECT_EQ(eval("TRACEIGNORE"), 0u);

    // Replaced, not extended; at most 63 values are read.
    std::string line = "SET TRACEIGNORE";
    // Of the 70 values the first 63 are kept: word 0 becomes 64 and the last word holds 63. The
    // rest is dropped without a message.
    for (int i = 1; i <= 70; ++i)
        line.append(" ").append(std::to_string(i));
    EXPECT_EQ(run(line), Lines{});
    EXPECT_EQ(list[0], 64u);
    EXPECT_EQ(list[63], 63u);

    // An invalid value ends the list after reporting itself.
    EXPECT_EQ(run("SET TRACEIGNORE 1 2 08 4", 9),
              Lines{"[Error] line 9: Expected a number, got 08"});
    // The values 1 and 2 stay, giving 2+1 = 3 in word 0; the 4 behind the invalid 08 is not read.
    EXPECT_EQ(list[0], 3u);
    run("SET TRACEIGNORE");
}

// The message spells the name as the table does, so "cpu" comes back as CPU.
TEST_F(ScriptTest, ReadOnlyVariables) {
    EXPECT_EQ(run("SET PSR 0", 3), Lines{"[Error] line 3: `PSR' is a read-only variable"});
    EXPECT_EQ(run("SET cpu 0", 3), Lines{"[Error] line 3: `CPU' is a read-only variable"});
}

// A write hands the routine the argument and the value; a read passes false and a value of 0.
// VMW's own routine is replaced for the test, so the addresses given are only recorded.
TEST_F(ScriptTest, SetReadWriteFunction) {
    FunctionSwap swap("VMW", recordCall);
    calls.clear();
    EXPECT_EQ(run("SET VMW(0x1000) 5"), Lines{});
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].write);
    EXPECT_EQ(calls[0].arg, 0x1000u);
    EXPECT_EQ(calls[0].value, 5u);

    calls.clear();
    // Arguments and value are both checked before the routine is called, so neither faulty line
    // leaves a record.
    EXPECT_EQ(run("SET vmw 5", 8), Lines{"[Error] line 8: VMW(1 args) expected"});
    EXPECT_EQ(run("SET VMW(4)", 8), Lines{"[Error] line 8: Expected <value>"});
    EXPECT_TRUE(calls.empty());

    EXPECT_EQ(eval("VMW(8)+1"), 0x56u);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_FALSE(calls[0].write);
    EXPECT_EQ(calls[0].arg, 8u);
    EXPECT_EQ(calls[0].value, 0u);
}

// LIST takes the place of a name in any case, and no variable of that name comes into being. A new
// variable goes to the end of the listing, which is why zzlisted, with 42 shown as 0x0000002a, is
// the last line.
TEST_F(ScriptTest, SetWithoutNameAndSetList) {
    EXPECT_EQ(run("SET", 4), Lines{"[Error] line 4: Expected either <varname> or `LIST'"});
    EXPECT_EQ(run("SET +5", 4), Lines{"[Error] line 4: Expected either <varname> or `LIST'"});

    run("SET zzlisted 42");
    const Lines listing = run("SET list");
    ASSERT_EQ(listing.size(), userVarCount());
    EXPECT_EQ(listing.back(), "zzlisted\t0x0000002a");
    for (size_t i = 0; i < userVarCount(); ++i) {
        char expected[200];
        std::snprintf(expected, sizeof expected, "%s\t0x%08x", userVar(i).name,
                      unsigned(userVarValue(i)));
        EXPECT_EQ(listing[i], expected);
    }
    EXPECT_EQ(findVariable("LIST"), nullptr);
}

TEST_F(ScriptTest, HelpVars) {
    const Lines lines = run("HELP VARS");
    ASSERT_EQ(lines.size(), 53u);
    EXPECT_EQ(lines[0], "Name\tType\tDescription");
    EXPECT_EQ(lines[1], std::string(59, '-'));
    EXPECT_EQ(lines[2], "CPU\tro func\tAutodetected CPU family");
    EXPECT_EQ(lines[3],
              "MMU\tro func\tMemory Management Unit level 1 descriptor table physical addr");
    EXPECT_EQ(lines[7], "KERNEL\tstring\tLinux kernel file name");
    EXPECT_EQ(lines[10], "II\tbitset\tThe list of interrupts to ignore during WI");
    EXPECT_EQ(lines[11], "IRQGPIO\tint\tTurns on/off interrupt handler gpio irq demuxing");
    EXPECT_EQ(lines[17], "TRACEIGNORE\tint list\tList of pc addresses to ignore when tracing");
    EXPECT_EQ(lines[40], "RAMSIZE\tint\tPhysical RAM size (default = autodetected)");
    EXPECT_EQ(lines[41], "V2P(1)\tro func\tVirtual To Physical address translation");
    EXPECT_EQ(lines[43], "CP(2)\trw func\tCoprocessor Registers access");
    EXPECT_EQ(lines[52],
              "GAFR(1)\trw func\tGeneral Purpose I/O Alternate Function Select Register");
    EXPECT_EQ(run("help vars"), lines);
    EXPECT_EQ(run("h 'Vars'"), lines);
}

} // namespace
