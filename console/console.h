// The remote console: a TCP listener that serves one telnet connection with a
// command prompt, and the output hook that sends console text to it.
#pragma once

#include <atomic>

#include "platform/wince.h"

// The socket of the accepted connection (INVALID_SOCKET while there is none).
extern std::atomic<ws::SOCKET> connSocket;

class ConsoleConnection;

// Makes connection the one that netOutput writes to (null: none). The console
// thread does this for the connection it serves; tests use it to drive
// netOutput on a connection of their own.
void consoleAttach(ConsoleConnection* connection);

// Thread routine started by the Listen button. The parameter carries the TCP
// port number as an integer: CreateThread(..., consoleServer,
// reinterpret_cast<LPVOID>(uintptr_t(port)), ...). Waits for one connection,
// serves it until the client leaves or types QUIT, and returns.
DWORD consoleServer(LPVOID port);

// The console output hook while a connection lasts: converts the text (and
// the caption, as "caption: text") to narrow text, ends the line unless the
// text ends in a tab, expands LF to CR LF and sends it.
void netOutput(const char16_t* text, const char16_t* caption);
