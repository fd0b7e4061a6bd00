#include <gtest/gtest.h>

#include <string>

#include "capture.h"
#include "script/expr.h"
#include "script/vars.h"

namespace {

using scripttest::Lines;
using scripttest::ScriptTest;

struct ValueCase {
    const char* text;
    uint32_t value;
    // Blanks after the expression are already skipped: "1 2" leaves "2", without the blank.
    const char* rest; // what follows the expression
};

// Takes the output hook from one base and the table row from the other, so that each row runs as a
// test of its own with fresh capture.
class ScriptExprValue : public ScriptTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ScriptExprValue, Evaluates) {
    const ValueCase& c = GetParam();
    std::string rest;
    const auto value = eval(c.text, &rest);
    // Fatal, since the value is dereferenced next.
    ASSERT_TRUE(value.has_value()) << c.text;
    EXPECT_EQ(*value, c.value) << c.text;
    EXPECT_EQ(rest, c.rest) << c.text;
    EXPECT_EQ(taken(), Lines{}) << c.text;
}

// A prefix picks the base: 0x is hexadecimal, a leading 0 octal, so 010 is 8. A number too large
// for 32 bits stops at 0xFFFFFFFF; 4294967296 does not wrap to 0. Arithmetic, in contrast, does
// wrap, as the next group shows with 0xFFFFFFFF+2 giving 1.
INSTANTIATE_TEST_SUITE_P(Numbers, ScriptExprValue,
                         ::testing::Values(ValueCase{"0x10", 16, ""}, ValueCase{"0X1f", 31, ""},
                                           ValueCase{"010", 8, ""}, ValueCase{"10", 10, ""},
                                           ValueCase{"0", 0, ""},
                                           ValueCase{"4294967295", 0xFFFFFFFF, ""},
                                           ValueCase{"4294967296", 0xFFFFFFFF, ""},
                                           ValueCase{"0x123456789", 0xFFFFFFFF, ""},
                                           ValueCase{"99999999999999999999999", 0xFFFFFFFF, ""}));

// Scripts depend on the grouping to the right, so it must not be changed to the usual order:
// 10-3-2 is 10-(3-2) = 9, and 64/4*2 is 64/(4*2) = 8. The | shares a class with minus, so 12-4|1
// is 12-(4|1) = 12-5 = 7. Dividing by zero, or taking the remainder, gives 0 without an alert.
INSTANTIATE_TEST_SUITE_P(
    Operators, ScriptExprValue,
    ::testing::Values(
        ValueCase{"-1", 0xFFFFFFFF, ""}, ValueCase{"~0", 0xFFFFFFFF, ""}, ValueCase{"+5", 5, ""},
        ValueCase{"--5", 5, ""}, ValueCase{"-~0", 1, ""}, ValueCase{"-(2+3)", 0xFFFFFFFB, ""},
        ValueCase{"7/0", 0, ""}, ValueCase{"7%0", 0, ""}, ValueCase{"17%5", 2, ""},
        ValueCase{"6&3", 2, ""}, ValueCase{"6|3", 7, ""}, ValueCase{"6^3", 5, ""},
        ValueCase{"0x10000*0x10000", 0, ""}, ValueCase{"0xFFFFFFFF+2", 1, ""},
        ValueCase{"0-1", 0xFFFFFFFF, ""}, ValueCase{"0xFFFFFFFF/2", 0x7FFFFFFF, ""},
        // Operators of one class group to the right.
        ValueCase{"10-3-2", 9, ""}, ValueCase{"(10-3)-2", 5, ""}, ValueCase{"100/10/5", 50, ""},
        ValueCase{"(100/10)/5", 2, ""}, ValueCase{"8-2+1", 5, ""}, ValueCase{"64/4*2", 8, ""},
        ValueCase{"12-4|1", 7, ""},
        // Multiplicative binds tighter than additive, unary tighter than both.
        ValueCase{"2+3*4", 14, ""}, ValueCase{"2*3+4", 10, ""}, ValueCase{"7-2*3", 1, ""},
        ValueCase{"2*-3", 0xFFFFFFFA, ""}, ValueCase{"-2*3", 0xFFFFFFFA, ""},
        ValueCase{"(1+2)*3", 9, ""}, ValueCase{"((4))", 4, ""}, ValueCase{"( 1 + 2 ) * 3", 9, ""},
        // Blanks: a following operand ends the expression, an operator continues it.
        ValueCase{"1 2", 1, "2"}, ValueCase{"1 -2", 0xFFFFFFFF, ""}, ValueCase{"1 (-2)", 1, "(-2)"},
        ValueCase{"5,6", 5, ",6"}, ValueCase{"5 x", 5, "x"}, ValueCase{"5 'a'", 5, "'a'"},
        // Built-in variables in any case.
        ValueCase{"ramaddr", 0xA0000000, ""}, ValueCase{"RamAddr+1", 0xA0000001, ""},
        ValueCase{"asic3busshift*2", 4, ""}, ValueCase{"TRACETYPE", 2, ""}));

struct ErrorCase {
    const char* text;
    // In the order printed; an empty list means the evaluation fails without a word.
    Lines alerts;
};

class ScriptExprError : public ScriptTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(ScriptExprError, Reports) {
    const ErrorCase& c = GetParam();
    EXPECT_FALSE(eval(c.text).has_value()) << c.text;
    EXPECT_EQ(taken(), c.alerts) << c.text;
}

// Where two alerts are listed, the inner parser reports the cause first and the function call then
// adds that its arguments are short. Names appear in alerts as the user typed them, so ii stays in
// lower case. A stray ')' after a complete expression is an error, while a comma, as in 5,6 above,
// is simply left for the caller.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptExprError,
    ::testing::Values(
        ErrorCase{"08", {"[Error] line 3: Expected a number, got 08"}},
        ErrorCase{"12abc", {"[Error] line 3: Expected a number, got 12abc"}},
        ErrorCase{"0x", {"[Error] line 3: Expected a number, got 0x"}},
        ErrorCase{"(1+2", {"[Error] line 3: No closing ')'"}},
        ErrorCase{"1+2)", {"[Error] line 3: Unexpected ')'"}},
        ErrorCase{")", {"[Error] line 3: Unexpected input ')'"}},
        ErrorCase{"@", {"[Error] line 3: Unexpected input '@'"}},
        ErrorCase{"1+ @x y", {"[Error] line 3: Unexpected input '@x y'"}},
        ErrorCase{"nosuch", {"[Error] line 3: Unknown variable 'nosuch' in expression"}},
        ErrorCase{"1*nosuch2", {"[Error] line 3: Unknown variable 'nosuch2' in expression"}},
        // No operand at all: silent, the caller reports it.
        ErrorCase{",", {}}, ErrorCase{"", {}}, ErrorCase{"   ", {}}, ErrorCase{"1+", {}},
        ErrorCase{"-", {}},
        // Bitsets and function variables read their arguments.
        ErrorCase{"II(155)", {"[Error] line 3: Index out of range (0..154)"}},
        ErrorCase{"ii", {"[Error] line 3: ii(1 args) expected"}},
        ErrorCase{"v2p", {"[Error] line 3: v2p(1 args) expected"}},
        ErrorCase{"V2P 5", {"[Error] line 3: V2P(1 args) expected"}},
        ErrorCase{"V2P(1",
                  {"[Error] line 3: No closing ')'",
                   "[Error] line 3: not enough arguments to function V2P"}},
        ErrorCase{"V2P()",
                  {"[Error] line 3: Unexpected input ')'",
                   "[Error] line 3: not enough arguments to function V2P"}},
        ErrorCase{"CP(15)",
                  {"[Error] line 3: Unexpected ')'",
                   "[Error] line 3: not enough arguments to function CP"}},
        ErrorCase{"CP(15 2)", {"[Error] line 3: not enough arguments to function CP"}}));

TEST_F(ScriptTest, BitsetReadsOneBit) {
    // Fatal on an alert, because the reads below depend on this bit being set.
    ASSERT_EQ(run("SET ICKEN 31 1"), Lines{});
    EXPECT_EQ(eval("ICKEN(31)"), 1u);
    // The neighbouring bit must be untouched by the write to bit 31.
    EXPECT_EQ(eval("ICKEN(30)"), 0u);
    // The index is itself an expression, 15 + 16 = 31, and the bit reads as 1 and not as its mask,
    // so the product is 4.
    EXPECT_EQ(eval("icken( 15 + 16 )*4"), 4u);
    ASSERT_EQ(run("SET ICKEN 31 0"), Lines{});
    EXPECT_EQ(eval("ICKEN(31)"), 0u);
}

TEST_F(ScriptTest, ParseArgsReadsExactlyCount) {
    struct {
        const char* text;
        uint32_t count;
        bool ok;
        uint32_t a, b;
        const char* rest;
    } cases[] = {
        {"(1,2) tail", 2, true, 1, 2, " tail"},
        {" ( 1+1 , (3) )", 2, true, 2, 3, ""},
        {"()", 0, true, 0, 0, "()"}, // no arguments: the parentheses are not taken
        {"(7)", 1, true, 7, 0, ""},
    };
    for (const auto& c : cases) {
        // Zeroed so that arguments the parser does not fill compare equal to the 0 in the row.
        uint32_t args[2] = {0, 0};
        Scan scan(c.text, 3);
        EXPECT_EQ(parseArgs(scan, "F", args, c.count), c.ok) << c.text;
        EXPECT_EQ(args[0], c.a) << c.text;
        EXPECT_EQ(args[1], c.b) << c.text;
        // The cursor stops right behind the closing parenthesis and keeps the blank, unlike the
        // rest after a whole expression.
        EXPECT_STREQ(scan.cursor, c.rest) << c.text;
    }
    EXPECT_EQ(taken(), Lines{});

    uint32_t args[3];
    Scan scan("(1,2)", 3);
    // Two values where three are wanted: the ')' stands where the third should begin. Only the
    // result and the alerts are checked, since the contents of args after a failure are not relied
    // on.
    EXPECT_FALSE(parseArgs(scan, "F3", args, 3));
    EXPECT_EQ(taken(), (Lines{"[Error] line 3: Unexpected ')'",
                              "[Error] line 3: not enough arguments to function F3"}));
}

TEST_F(ScriptTest, ErrorsCarryTheLineNumber) {
    EXPECT_EQ(run("PRINT \"%d\" 08", 42),
              (Lines{"[Error] line 42: Expected a number, got 08", "0"}));
    // PRINT goes on with 0 after a bad value, but SET has nothing to store and adds an alert of
    // its own.
    EXPECT_EQ(run("SET x9 (1", 7), (Lines{"[Error] line 7: No closing ')'",
                                          "[Error] line 7: Expected numeric <value>"}));
}

// A routine behind a function variable in a table of the test's own.
uint32_t lastArgs[2];
bool lastWrite;
int calls;
// The routine is a plain function without a context parameter, so it leaves what it received in
// globals for the test to read.
uint32_t probe(bool write, const uint32_t* args, uint32_t value) {
    ++calls;
    lastWrite = write;
    lastArgs[0] = args[0];
    lastArgs[1] = args[1];
    // Weighting the first argument makes the order visible: 3 and 16 give 316, swapped they would
    // give 1603. A read passes 0 as value.
    return args[0] * 100 + args[1] + value;
}

TEST_F(ScriptTest, FunctionVariableGetsEvaluatedArguments) {
    // Handed to readVariable as its last argument, so the search runs over this row alone. The
    // name still matches in lower case.
    const varEntry table[] = {{"PROBE", "test", RwFuncStorage{probe, 2}}};
    Scan scan("(1+2, 0x10) rest", 3);
    uint32_t result = 0;
    // Reset because the counter is global and would carry over if the test were repeated in one
    // process.
    calls = 0;
    ASSERT_TRUE(readVariable("probe", scan, &result, table));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(lastWrite);
    EXPECT_EQ(lastArgs[0], 3u);
    EXPECT_EQ(lastArgs[1], 16u);
    EXPECT_EQ(result, 316u);
    EXPECT_STREQ(scan.cursor, " rest");

    // An unknown name only returns false; the alert is left to the caller, which knows the
    // context.
    EXPECT_FALSE(readVariable("other", scan, &result, table)); // not in the table
    EXPECT_EQ(taken(), Lines{});
}

} // namespace

namespace {

using scripttest::Lines;
using scripttest::ScriptTest;

// Every parenthesis or sign goes one level deeper, so a long enough line would exhaust the stack
// without a limit. The limit must still admit 199 levels and stop at 300.
TEST_F(ScriptTest, DeepNestingIsRefusedNotFatal) {
    const auto nested = [](int n) {
        return std::string(size_t(n), '(') + "1" + std::string(size_t(n), ')');
    };
    EXPECT_EQ(eval(nested(199)), 1u); // what fits on a script line
    // The first plus is the operator and the other 99 are signs of the 0, so the sum is 1.
    EXPECT_EQ(eval("1" + std::string(100, '+') + "0"), 1u);
    EXPECT_EQ(taken(), Lines{});

    // One alert for the whole expression, not one for each level being left.
    EXPECT_EQ(run("PRINT \"%d\" " + nested(300), 6),
              (Lines{"[Error] line 6: Expression nested too deeply", "0"}));
    // A console line has no length limit.
    EXPECT_EQ(run("SET deep " + std::string(1000000, '-') + "1", 6),
              (Lines{"[Error] line 6: Expression nested too deeply",
                     "[Error] line 6: Expected numeric <value>"}));
}

} // namespace
