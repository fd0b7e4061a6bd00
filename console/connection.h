// The sending side of one accepted console connection, and the way it ends.
//
// Everything the console sends (telnet offers, prompts, echo, command output
// from any thread) is gathered here in arrival order and goes out in large
// pieces: at once when the gathered text is large, before the console waits
// for the client's next bytes, and otherwise a few milliseconds after it was
// written. The bytes are the same as with one send per text; only the number
// of sends differs, which is what makes a client's delayed acknowledgement
// and the small-packet delay irrelevant (the socket runs with TCP_NODELAY).
//
// A send that cannot make progress for a bounded time marks the connection
// stalled and shuts it down, so that no client can hold a command (or the
// thread of a script that prints) for longer than that. Keepalive probes
// find a peer that vanished without a word.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

#include "platform/wince.h"

// How the console treats its connections. Compiled-in values; tests shorten
// the times.
struct ConsoleSettings {
    // A send that moves no byte for this long ends the connection.
    uint32_t sendTimeoutMs = 10000;
    // Gathered output waits at most this long before it is sent.
    uint32_t flushDelayMs = 4;
    // This much gathered output is sent at once.
    size_t flushSize = 64 * 1024;
    // Keepalive: idle time before the first probe, and between probes.
    uint32_t keepaliveIdleMs = 30000;
    uint32_t keepaliveIntervalMs = 5000;
    // At the end, the client's last bytes are read (and dropped) for at most
    // this long after the sending side was shut down, so that unread input
    // does not turn the close into a reset that destroys the last answers.
    uint32_t drainMs = 1000;
};
extern ConsoleSettings consoleSettings;

class ConsoleConnection {
  public:
    enum class State { Open, Gone, Stalled, Closed };

    // Takes over the connected socket: sets TCP_NODELAY, keepalive and the
    // send bound, and starts the thread that sends late output. owner is the
    // thread that serves the connection (the one whose commands stop when it
    // is gone).
    explicit ConsoleConnection(ws::SOCKET s);
    ~ConsoleConnection();
    ConsoleConnection(const ConsoleConnection&) = delete;
    ConsoleConnection& operator=(const ConsoleConnection&) = delete;

    // Appends bytes in wire form. False when the connection can take no more
    // output (gone, stalled or closed); the bytes are then dropped.
    bool write(const char* data, size_t length);
    // Sends everything gathered so far. False as for write.
    bool flush();
    // Sends what was gathered, then receives up to length bytes: the count,
    // 0 when the peer closed, negative on an error or once the connection is
    // no longer open.
    int receive(char* buffer, int length);

    State state() const;
    bool open() const { return state() == State::Open; }
    // The thread that serves this connection.
    bool ownedByCaller() const { return std::this_thread::get_id() == owner_; }

    // Ends the connection gracefully: what was gathered is sent, the sending
    // side is shut down, the client's remaining input is read briefly, then
    // the socket is closed. A stalled or gone connection is simply closed.
    void close();

  private:
    using Clock = std::chrono::steady_clock;

    bool flushLocked();
    void breakLocked(State why);
    void flusherLoop();

    ws::SOCKET socket_;
    std::thread::id owner_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    std::string pending_;        // gathered, not yet sent
    Clock::time_point sendBy_{}; // when the oldest pending byte is due
    State state_ = State::Open;
    bool stopping_ = false; // the flusher is to end
    std::thread flusher_;
};
