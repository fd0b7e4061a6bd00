// The bytes a console client sends, read as keys: telnet commands with their
// option codes and subnegotiations (RFC 854), the cursor keys of an ANSI
// terminal, the line ends, and the requests to interrupt. The line editor
// acts on the keys; the connection's reader runs a scanner of its own over
// the same bytes as they arrive, so both agree on where every line ends and
// where an interrupt stands between the lines.
#pragma once

#include <cstdint>

class TelnetScanner {
  public:
    enum class Key {
        None,      // nothing for the editor: part of a sequence, or dropped
        Text,      // a byte of the line (32 to 254)
        Backspace, // BS or DEL
        Enter,     // CR, or an LF that does not follow a CR
        Up,        // cursor up, and telnet's erase line
        Down,
        Right,
        Left,     // cursor left, and telnet's erase character
        Interrupt // Ctrl-C, telnet's Interrupt Process or Break
    };

    // The key that byte c completes.
    Key next(uint8_t c);

  private:
    enum class State {
        Normal,
        Escape,
        Bracket,
        Command,
        Option,
        Subnegotiation,
        SubnegotiationIac
    };
    State state_ = State::Normal;
    // The previous byte was a CR that ended a line: an LF right behind it
    // belongs to the same line end (telnet's CR LF).
    bool afterCr_ = false;
};
