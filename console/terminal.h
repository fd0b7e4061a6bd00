// The remote console's terminal: a line editor that speaks just enough telnet
// (option negotiation, erase character and erase line) and understands the
// cursor keys of an ANSI terminal. brelkTerminal owns the editor and reaches
// the outside only through readBytes and writeBytes; brelkNetworkTerminal
// implements them on a connected socket.
#pragma once

#include <cstdint>

#include "platform/wince.h"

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

    // Writes the prompt and edits one line until Enter. False when reading
    // failed or the peer closed the connection.
    bool readLine(const char* prompt);

    // The line entered by the last successful readLine, zero-terminated.
    char* getLine();

  protected:
    uint8_t* lineBuffer;   // the line being edited; null until first needed
    uint32_t cursorPos;    // cursor; after Enter the length of that line
    uint32_t lineCapacity; // allocated size of lineBuffer, grows by 32
    uint8_t inputBuffer[64];
    uint32_t inputCount; // received bytes not yet processed

  private:
    bool ensureCapacity(uint32_t needed);
    void write(const char* text);
};

class brelkNetworkTerminal : public brelkTerminal {
  public:
    explicit brelkNetworkTerminal(ws::SOCKET s);
    // One byte per call, so that every key press reaches the editor at once.
    int readBytes(char* buffer, int length) override;
    int writeBytes(const char* buffer, int length) override;
    // The socket belongs to the caller and is not closed here.
    ~brelkNetworkTerminal() override;

  protected:
    ws::SOCKET socketHandle;
};
