// The keys in a client's bytes, as both the line editor and the connection's
// reader take them: the line ends, the interrupts, and the telnet and escape
// sequences inside which neither counts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/telnet.h"

namespace {

using Key = TelnetScanner::Key;

// One letter per byte: . none, t text, b backspace, E enter, ^ v > < the
// cursor keys, I interrupt.
std::string keysOf(const std::string& bytes) {
    TelnetScanner scanner;
    std::string out;
    for (const char c : bytes) {
        switch (scanner.next(uint8_t(c))) {
        case Key::None: out += '.'; break;
        case Key::Text: out += 't'; break;
        case Key::Backspace: out += 'b'; break;
        case Key::Enter: out += 'E'; break;
        case Key::Up: out += '^'; break;
        case Key::Down: out += 'v'; break;
        case Key::Right: out += '>'; break;
        case Key::Left: out += '<'; break;
        case Key::Interrupt: out += 'I'; break;
        }
    }
    return out;
}

struct KeyCase {
    const char* name;
    std::string bytes;
    std::string keys;
};

const std::vector<KeyCase> keyCases = {
    {"text and line ends", "ab\rc\r\nd\ne\r" + std::string(1, '\0') + "f", "ttEtE.tEtE.t"},
    {"LF after LF", "\n\n", "EE"},
    {"CR CR LF", "\r\r\n", "EE."},
    {"CR NUL LF", std::string("\r\0\n", 3), "E.E"},
    {"Ctrl-C", "a\x03", "tI"},
    {"interrupt process", "\xff\xf4", ".I"},
    {"break", "\xff\xf3", ".I"},
    {"Ctrl-C after ESC is the escape's", "\x1b\x03\x03", "..I"},
    {"interrupt process as an option code", "\xff\xfd\xf4", "..."},
    {"doubled IAC is no command", "\xff\xff\xf4", "..t"},
    {"nothing counts in a subnegotiation", "\xff\xfa\x18\x03\r\n\xff\xf4\xff\xf0\x03",
     "..........I"},
    {"CR as an option code, then LF", "\xff\xfd\r\n", "...E"},
    {"editing keys", "\b\x7f\x1b[A\x1b[B\x1b[C\x1b[D\xff\xf7\xff\xf8", "bb..^..v..>..<.<.^"},
    {"other control bytes", "\x01\t\x1f", "..."},
};

class KeyTest : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyTest, Keys) {
    EXPECT_EQ(keysOf(GetParam().bytes), GetParam().keys);
}

INSTANTIATE_TEST_SUITE_P(Telnet, KeyTest, ::testing::ValuesIn(keyCases), [](const auto& info) {
    std::string n = info.param.name;
    for (char& c : n)
        if (!isalnum(uint8_t(c))) c = '_';
    return n;
});

} // namespace
