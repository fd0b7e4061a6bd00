// The bounded JSON reader: whole values, the list handed over entry by
// entry, and the limits, each checked on the whole result or message.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/json_reader.h"

namespace {

// What the reader made of text: the entries handed over (dumped, "|" after
// each, "^" where a list began) and the rest, or the error.
std::string listed(const std::string& text, unsigned depth = 16) {
    std::string out;
    try {
        const nlohmann::json rest = sim::readJsonList(
            text.data(), text.size(), "t", 1000, depth, "events", [&] { out += "^"; },
            [&](nlohmann::json&& e) { out += e.dump() + "|"; });
        return out + " rest " + rest.dump();
    } catch (const std::runtime_error& e) {
        return out + " error " + e.what();
    }
}

TEST(JsonReader, ListEntriesAreHandedOverInOrder) {
    struct Case {
        std::string text, result;
    };
    const std::vector<Case> cases = {
        {"[1, {\"a\": [2, 3]}, [4], \"x\", null]", R"(^1|{"a":[2,3]}|[4]|"x"|null| rest [])"},
        {"{\"b\": [9], \"events\": [{\"c\": 1}, 2], \"d\": {\"events\": [5]}}",
         R"(^{"c":1}|2| rest {"b":[9],"d":{"events":[5]},"events":[]})"},
        {"{\"events\": [1], \"events\": [2]}", "^1|^2| rest {\"events\":[]}"},
        {"{\"events\": [1], \"events\": 7}", "^1| rest {\"events\":7}"},
        {"{\"other\": [1]}", R"( rest {"other":[1]})"},
        {"[]", "^ rest []"},
        {"5", " rest 5"},
        {"[1, 2", "^1|2| error t: not valid JSON: [json.exception.parse_error.101] parse error at "
                  "line 1, column 6: syntax error while parsing array - unexpected end of input; "
                  "expected ']'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listed(c.text), c.result) << c.text;
}

// Nesting: more than the limit of containers around a value, a key or a
// container is too deep, wherever it is.
TEST(JsonReader, NestingIsLimitedAsItIsRead) {
    const std::string tooDeep = " error t: nested more than 2 levels deep";
    EXPECT_EQ(listed("[[[]]]", 2), "^[[]]| rest []");
    EXPECT_EQ(listed("[[[1]]]", 2), "^" + tooDeep);
    EXPECT_EQ(listed("[[[[]]]]", 2), "^" + tooDeep);
    EXPECT_EQ(listed("[[{\"k\": 1}]]", 2), "^" + tooDeep);
    EXPECT_EQ(listed("[1, [[2]], 3]", 2), "^1|" + tooDeep);
}

TEST(JsonReader, WholeValues) {
    const std::string text = R"({"a": [1, 2.5, -3, 18446744073709551615, true, null, "s"],
                                 "a": {"b": {}}, "c": []})";
    EXPECT_EQ(sim::parseBoundedJson(text.data(), text.size(), "t", 1000, 16),
              nlohmann::json::parse(text));
    try {
        sim::parseBoundedJson(text.data(), text.size(), "t", 10, 16);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "t: larger than 10 bytes");
    }
}

} // namespace
