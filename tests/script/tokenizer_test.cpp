/*
 * Checks the three scanning steps a script line goes through: skipping blanks, taking one token
 * and matching a word against an abbreviated keyword. The first two work on a Scan, built from a
 * line and a line number, whose cursor moves forward through the text; the tests look at the
 * result and at where the cursor stops, since the next step goes on from there. Keyword matching
 * needs no Scan and compares two plain strings.
 */
#include <gtest/gtest.h>

#include <string>

#include "script/tokenizer.h"

namespace {

struct TokenCase {
    std::string line;
    std::string token;
    std::string rest; // where the cursor is left
};

class ScriptGetToken : public ::testing::TestWithParam<TokenCase> {};

// The returned pointer has to be the Scan's own token buffer, so it is compared as an address
// first and as text afterwards.
TEST_P(ScriptGetToken, TakesTokenAndMovesCursor) {
    const TokenCase& c = GetParam();
    Scan scan(c.line.c_str(), 1);
    const char* token = getToken(scan);
    EXPECT_EQ(token, scan.token);
    EXPECT_EQ(std::string(token), c.token);
    EXPECT_EQ(std::string(scan.cursor), c.rest);
}

// Six letters over the limit of 999: unquoted, all six stay for the next call; quoted, one of them
// is stepped over and five stay in front of the closing quote.
const std::string longRun(1005, 'a');

// An empty token has several causes, told apart by the cursor: a blank line leaves it at the
// start, "  ,5" moves it to the comma, and a pair of quotes moves it past both. Literals such as
// "\x80" "def" are split because a hex escape would otherwise swallow the letters d, e and f.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScriptGetToken,
    ::testing::Values(
        TokenCase{"  hello world", "hello", " world"}, TokenCase{"\t\r\fabc", "abc", ""},
        TokenCase{"\x01\x0d"
                  "x9",
                  "x9", ""},
        TokenCase{"   ", "", "   "}, TokenCase{"", "", ""},
        TokenCase{"'two words' x", "two words", " x"},
        TokenCase{"\"two words\"x", "two words", "x"}, TokenCase{"\"it's\"", "it's", ""},
        TokenCase{"'say \"hi\"'", "say \"hi\"", ""},
        TokenCase{"'unterminated rest", "unterminated rest", ""}, TokenCase{"''x", "", "x"},
        TokenCase{"\"\" y", "", " y"}, TokenCase{"(1+2)", "", "(1+2)"}, TokenCase{"  ,5", "", ",5"},
        TokenCase{"zimage.img", "zimage", ".img"},
        TokenCase{"abc\x80"
                  "def",
                  "abc",
                  "\x80"
                  "def"},
        TokenCase{"0x1F+2", "0x1F", "+2"},
        // A run longer than 999 letters: the rest comes with the next call.
        TokenCase{longRun, std::string(999, 'a'), std::string(6, 'a')},
        // A cut quoted text: the character behind the 999th is stepped over.
        TokenCase{"'" + longRun + "'", std::string(999, 'a'), std::string(5, 'a') + "'"}));

// The next character is returned but not consumed, so the cursor still points at it. The second
// case has six blanks: five control characters and a space.
TEST(ScriptSkipSpaces, StopsOnFirstNonBlank) {
    struct {
        const char* line;
        char next;
        size_t skipped;
    } cases[] = {{"   ", 0, 3}, {"\t\n\v\f\r x", 'x', 6}, {"x", 'x', 0}, {"", 0, 0}};
    for (const auto& c : cases) {
        Scan scan(c.line, 1);
        EXPECT_EQ(skipSpaces(scan), c.next) << c.line;
        EXPECT_EQ(size_t(scan.cursor - c.line), c.skipped) << c.line;
    }
}

// The x behind the zero byte must stay out of reach: the cursor stops at index 1, on the zero.
TEST(ScriptSkipSpaces, ZeroByteEndsLine) {
    const char line[] = {' ', 0, ' ', 'x', 0};
    Scan scan(line, 1);
    EXPECT_EQ(skipSpaces(scan), 0);
    EXPECT_EQ(scan.cursor, line + 1);
}

// Letters before the bar are required and those after it may be cut off at any point, so "vdu"
// fits "VDU|MP" and "vd" does not. Without a bar the whole word is needed, and an empty word fits
// nothing.
TEST(ScriptMatchKeyword, AbbreviationsAndCase) {
    struct {
        const char* word;
        const char* keyword;
        bool match;
    } cases[] = {
        {"m", "M|ESSAGE", true},
        {"mes", "M|ESSAGE", true},
        {"message", "M|ESSAGE", true},
        {"MeSsAgE", "M|ESSAGE", true},
        {"messages", "M|ESSAGE", false},
        {"mx", "M|ESSAGE", false},
        {"vd", "VDU|MP", false},
        {"vdu", "VDU|MP", true},
        {"vdum", "VDU|MP", true},
        {"vdump", "VDU|MP", true},
        {"vd", "VD", true},
        {"Sleep", "SLEEP", true},
        {"sle", "SLEEP", false},
        {"sleeps", "SLEEP", false},
        {"h", "H|ELP", true},
        {"he", "H|ELP", true},
        {"hel", "H|ELP", true},
        {"help", "H|ELP", true},
        {"helps", "H|ELP", false},
        {"q", "Q|UIT", true},
        {"qu", "Q|UIT", true},
        {"qui", "Q|UIT", true},
        {"quit", "Q|UIT", true},
        {"quiet", "Q|UIT", false},
        {"wpxa27xgpio", "WPXA27xGPIO", true},
        {"WPXA27XGPIO", "WPXA27xGPIO", true},
        {"", "M|ESSAGE", false},
        {"", "SLEEP", false},
        {"wi", "WI|RQ", true},
        {"w", "WI|RQ", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(matchKeyword(c.word, c.keyword), c.match) << c.word << " / " << c.keyword;
}

} // namespace
