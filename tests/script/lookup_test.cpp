// Keywords and variables are found through indexes; what they find must be
// exactly what comparing the word with every row in table order finds: the
// abbreviation rule, case, table order, built-in names before user names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "script/commands.h"
#include "script/script.h"
#include "script/tables.h"
#include "script/tokenizer.h"
#include "script/vars.h"

namespace {

// The yardstick for the index: a plain scan in which the first matching row wins, and null means
// that no row matches.
const Command* firstMatchingRow(const char* word) {
    for (const Command& command : commandTable)
        if (matchKeyword(word, command.keyword)) return &command;
    return nullptr;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Flips the case of every second character, starting with the first: "message" becomes "MeSsAgE"
// and "MESSAGE" becomes "mEsSaGe". Characters that are not letters stay the same.
std::string alternating(std::string s) {
    for (size_t i = 0; i < s.size(); i += 2)
        s[i] = (s[i] >= 'a' && s[i] <= 'z') ? char(s[i] - 'a' + 'A') : lower(s.substr(i, 1))[0];
    return s;
}

TEST(Lookup, EveryWordFindsTheFirstRowThatMatchesIt) {
    std::vector<std::string> words = {"",          "x",  "q",   "zz",      "messages",
                                      "mx",        "vd", "sle", "\"M|E\"", "M|ESSAGE",
                                      "HELP VARS", "9",  "\xe9"};
    for (const Command& command : commandTable) {
        std::string full;
        for (const char* p = command.keyword; *p; ++p)
            if (*p != '|') full += *p;
        // Runs through each prefix, from the empty word to the full keyword, and one step further
        // for the keyword with an X behind it. This covers both sides of the shortest form.
        for (size_t n = 0; n <= full.size() + 1; n++) {
            const std::string w = n <= full.size() ? full.substr(0, n) : full + "X";
            words.insert(words.end(), {w, lower(w), alternating(w), w + "1"});
        }
        // The keyword with its bar is tried as a typed word too; the bar is table notation, and
        // the index must treat it as the scan does.
        words.push_back(command.keyword);
    }
    for (const std::string& w : words)
        EXPECT_EQ(findCommand(w.c_str()), firstMatchingRow(w.c_str())) << "word '" << w << "'";
}

TEST(Lookup, AbbreviationsAsTheRuleSays) {
    // Turns a null result into "(none)", so a miss can be compared and printed like a keyword.
    auto keyword = [](const char* word) {
        const Command* c = findCommand(word);
        return std::string(c ? c->keyword : "(none)");
    };
    EXPECT_EQ(keyword("m"), "M|ESSAGE");
    EXPECT_EQ(keyword("MeSsAgE"), "M|ESSAGE");
    EXPECT_EQ(keyword("messages"), "(none)");
    EXPECT_EQ(keyword("vd"), "VD");
    EXPECT_EQ(keyword("vdu"), "VDU|MP");
    EXPECT_EQ(keyword("Sleep"), "SLEEP");
    EXPECT_EQ(keyword("sle"), "(none)");
    EXPECT_EQ(keyword("h"), "H|ELP");
    EXPECT_EQ(keyword(""), "(none)");
}

TEST(Lookup, VariablesBuiltInFirstThenUser) {
    for (const varEntry& v : builtinVars) {
        EXPECT_EQ(findVariable(v.name), &v);
        EXPECT_EQ(findVariable(lower(v.name).c_str()), &v);
        EXPECT_EQ(findVariable(alternating(lower(v.name)).c_str()), &v);
        EXPECT_EQ(findVariable((std::string(v.name) + "X").c_str()), nullptr) << v.name;
    }
    // Makes sure the name is still free; otherwise the lookup after SET could find a variable left
    // by something else.
    EXPECT_EQ(findVariable("lookupUserVar"), nullptr);
    executeLine("SET lookupUserVar 7", 1);
    const varEntry* u = findVariable("LOOKUPUSERVAR");
    ASSERT_NE(u, nullptr);
    // The variable keeps the spelling of the SET that created it, whatever case it is looked up
    // in.
    EXPECT_STREQ(u->name, "lookupUserVar");
    EXPECT_EQ(findVariable("lookupuservar"), u);
    // Variables have no abbreviations: one letter less finds nothing.
    EXPECT_EQ(findVariable("lookupUserVa"), nullptr);
    // SET of a built-in name in another case changes the built-in.
    const size_t users = userVarCount();
    executeLine("SET ramaddr 0xa0000000", 1);
    // An unchanged count shows that no user variable was created to hide behind the built-in one.
    EXPECT_EQ(userVarCount(), users);
    EXPECT_EQ(findVar("ramaddr", builtinVars), findVariable("RAMADDR"));
}

} // namespace
