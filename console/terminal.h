// The remote console's terminal: a line editor that speaks just enough telnet
// (option negotiation, erase character and erase line) and understands the
// cursor keys of an ANSI terminal. brelkTerminal owns the editor and reaches
// the outside only through readBytes and writeBytes; brelkNetworkTerminal
// implements them on a connected socket.
#pragma once

#include <cstdint>

#include "console/telnet.h"
#include "platform/wince.h"

class ConsoleConnection;

class brelkTerminal {
  public:
    brelkTerminal();
    brelkTerminal(const brelkTerminal&) = delete;
    brelkTerminal& operator=(const brelkTerminal&) = delete;

    // Receives up to length bytes; a negative count is an error, 0 means the
    // peer has closed the connection.
    virtual int readBytes(char* buffer, int length) = 0;
    // Sends length bytes.
    virtual int writeBytes(const char* buffer, int length) = 0;
    virtual ~brelkTerminal();

    // Offers IAC WILL ECHO, IAC WILL SUPPRESS-GO-AHEAD and asks IAC DO
    // SUPPRESS-GO-AHEAD (RFC 854, 857, 858), in one write: the device echoes
    // and the client sends every key at once.
    bool sendTelnetOptions();

    // Writes the prompt and edits one line until Enter (CR, CR LF, CR NUL,
    // or an LF alone). False when reading failed or the peer closed the
    // connection.
    bool readLine(const char* prompt);

    // The line entered by the last successful readLine, zero-terminated.
    char* getLine();

    // The longest line the editor takes. What is typed beyond it is dropped
    // (not echoed) and the line is refused at Enter: lineRefused() is true
    // and getLine() is empty.
    static constexpr uint32_t maxLineLength = 65536;
    bool lineRefused() const { return refused; }

  protected:
    // The line is kept as a gap buffer, so that typing, deleting and moving
    // the cursor cost the same however long the line is: the text before
    // the cursor lies at the start of lineBuffer, the text behind it at the
    // end, and the gap between them takes what is typed.
    uint8_t* lineBuffer;   // the line being edited; null until first needed
    uint32_t cursorPos;    // cursor; after Enter the length of that line
    uint32_t lineCapacity; // allocated size of lineBuffer, grows geometrically
    uint32_t tailLength;   // bytes behind the cursor, at the end of lineBuffer
    uint8_t inputBuffer[64];
    uint32_t inputCount; // received bytes not yet processed
    bool refused;        // the line being entered has grown too long
    TelnetScanner keys;  // the keys in the received bytes, across lines

  private:
    bool ensureCapacity(uint32_t needed);
    uint8_t* tail() { return lineBuffer + lineCapacity - tailLength; }
    void write(const char* text);
};

// The terminal on an accepted connection. Its bytes go through the
// connection's gathered output, in order with the command output, and are
// sent before the terminal waits for the client.
class brelkNetworkTerminal : public brelkTerminal {
  public:
    explicit brelkNetworkTerminal(ConsoleConnection& connection);
    // Whatever has arrived, up to length bytes: every key press reaches the
    // editor at once, and a pasted line does not cost a call per byte.
    int readBytes(char* buffer, int length) override;
    int writeBytes(const char* buffer, int length) override;
    // The connection belongs to the caller and is not closed here.
    ~brelkNetworkTerminal() override;

  protected:
    ConsoleConnection& connection;
};
