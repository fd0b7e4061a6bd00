#include "console/telnet.h"

namespace {

// Telnet (RFC 854) command bytes.
constexpr uint8_t IAC = 255;
constexpr uint8_t BRK = 243; // break
constexpr uint8_t IP = 244;  // interrupt process
constexpr uint8_t EC = 247;  // erase character
constexpr uint8_t EL = 248;  // erase line
constexpr uint8_t SB = 250;  // subnegotiation begin
constexpr uint8_t WILL = 251;
constexpr uint8_t DONT = 254;
constexpr uint8_t SE = 240; // subnegotiation end

constexpr uint8_t ETX = 3; // Ctrl-C
constexpr uint8_t BS = 8;
constexpr uint8_t LF = 10;
constexpr uint8_t CR = 13;
constexpr uint8_t ESC = 27;
constexpr uint8_t DEL = 127;

} // namespace

TelnetScanner::Key TelnetScanner::next(uint8_t c) {
    const bool afterCr = afterCr_;
    afterCr_ = false;
    switch (state_) {
    case State::Escape: state_ = c == '[' ? State::Bracket : State::Normal; return Key::None;
    case State::Bracket:
        state_ = State::Normal;
        switch (c) {
        case 'A': return Key::Up;
        case 'B': return Key::Down;
        case 'C': return Key::Right;
        case 'D': return Key::Left;
        default: return Key::None;
        }
    case State::Command:
        // WILL, WONT, DO and DONT carry an option code, SB starts a
        // subnegotiation; GA and every other command end here.
        state_ = (c >= WILL && c <= DONT) ? State::Option
                 : c == SB                ? State::Subnegotiation
                                          : State::Normal;
        if (c == EC) return Key::Left;
        if (c == EL) return Key::Up;
        if (c == IP || c == BRK) return Key::Interrupt;
        return Key::None;
    case State::Option: state_ = State::Normal; return Key::None;
    case State::Subnegotiation:
        // The parameters (a terminal type, a window size) are no text:
        // everything up to IAC SE is skipped.
        if (c == IAC) state_ = State::SubnegotiationIac;
        return Key::None;
    case State::SubnegotiationIac:
        state_ = c == SE ? State::Normal : State::Subnegotiation;
        return Key::None;
    case State::Normal: break;
    }
    switch (c) {
    case CR: afterCr_ = true; return Key::Enter;
    // Telnet clients end a line with CR LF or CR NUL; a program that pipes
    // its lines in ends them with LF alone.
    case LF: return afterCr ? Key::None : Key::Enter;
    case BS:
    case DEL: return Key::Backspace;
    case IAC: state_ = State::Command; return Key::None;
    case ESC: state_ = State::Escape; return Key::None;
    case ETX: return Key::Interrupt;
    default: return c >= 32 ? Key::Text : Key::None; // other control bytes are dropped
    }
}
