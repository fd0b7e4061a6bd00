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
//
// The sending side is a thread of its own: it takes the gathered output
// whole and sends it in pieces, and only it ever waits in a send. A thread
// that writes waits only while much output is gathered and not yet taken,
// and a command whose line was interrupted does not wait at all: a client
// that reads slowly cannot hold the stop back. When such a command stops,
// its output that was not sent yet is dropped from the end of the line being
// sent, so that the client gets whole lines, then the line that says the
// command stopped, then the prompt.
//
// The receiving side is a reader thread that takes the client's bytes as
// they arrive, also while a command runs, and keeps them in order for the
// line editor (lines typed ahead wait there), under a lock of their own. It
// reads them as keys the way the editor will, counting the line ends, so
// that a Ctrl-C, an IAC IP or an IAC BRK is tied to the line it follows: it
// asks the command of the first line not yet done (the one running, or the
// next to run) to stop. The connection is the console thread's stop source:
// the command is asked to stop also once the connection is gone or stalled,
// so a command that prints nothing stops at its next pass as one that
// prints stops at its next output.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

#include "output/stop.h"
#include "platform/thread.h"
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
    // The client's bytes that wait for the line editor; when this much
    // waits, the client waits too (TCP's window) until the console reads.
    size_t inputLimit = 64 * 1024;
    // Once the client has sent its last byte, whether it still reads can
    // only be told by sending: a telnet no-op (IAC NOP) goes out after this
    // long, and then at doubling intervals up to probeMaxMs. A client that
    // has closed answers the first with a reset, which fails the next.
    uint32_t probeFirstMs = 100;
    uint32_t probeMaxMs = 1600;
};
extern ConsoleSettings consoleSettings;

class ConsoleConnection : public StopSource {
  public:
    enum class State { Open, Gone, Stalled, Closed };

    // Takes over the connected socket: sets TCP_NODELAY, keepalive and the
    // send bound, and starts the threads that send the output and read the
    // client's bytes. The calling thread is the owner, the one that serves
    // the connection (whose commands stop when it is gone).
    explicit ConsoleConnection(ws::SOCKET s);
    ~ConsoleConnection();
    ConsoleConnection(const ConsoleConnection&) = delete;
    ConsoleConnection& operator=(const ConsoleConnection&) = delete;

    // Appends bytes in wire form. False when the connection can take no more
    // output (gone, stalled or closed); the bytes are then dropped.
    bool write(const char* data, size_t length);
    // Sends everything gathered so far. False as for write.
    bool flush();
    // Has what was gathered sent at once, then takes up to length of the
    // client's bytes, waiting for them: the count, 0 once the client has sent its
    // last byte and everything before it was taken, negative once the
    // connection is no longer open.
    int receive(char* buffer, int length);

    // The owner begins the command of the line it read last: what is written
    // from here on is that command's output.
    void commandBegins();
    // The owner's command was stopped: of its output, what the client has
    // not been sent yet is dropped if the client is behind, from the end of
    // the line being sent on.
    void commandStopped();
    // The owner has finished with the line it read last: its command (if
    // any) has ended, and a stop meant for it is used up.
    void lineDone();
    // Whether the command of the line being run is to stop: the client
    // interrupted it, or the connection is no longer open.
    bool stopRequested() override;

    State state() const { return state_.load(); }
    bool open() const { return state() == State::Open; }
    // The thread that serves this connection.
    bool ownedByCaller() const { return plat::currentThreadId() == owner_; }

    // Ends the connection gracefully: what was gathered is sent, the sending
    // side is shut down, the client's remaining input is read briefly, then
    // the socket is closed. A stalled or gone connection is simply closed.
    void close();

  private:
    using Clock = plat::SteadyClock;

    // Appends bytes for the sender (the lock held); now: without waiting
    // for the gathering delay.
    void gatherLocked(const char* data, size_t length, bool now);
    // Where the bytes handed to the socket end (the lock held).
    uint64_t sentUpToLocked() const;
    void breakConnection(State why);
    void senderLoop();
    void sendTaken(plat::Lock<plat::Mutex>& guard);
    void readerLoop();
    void probe();

    ws::SOCKET socket_;
    plat::ThreadId owner_;
    // Changes from Open once, to why it ended; read without a lock.
    std::atomic<State> state_{State::Open};

    // The sending side. Positions count the bytes written since the start.
    plat::Mutex sendLock_;
    plat::CondVar senderWake_;   // output, its time, the end
    plat::CondVar sendDone_;     // output taken or sent, a stop, the end
    std::string pending_;        // gathered, not yet taken by the sender
    uint64_t pendingAt_ = 0;     // the position of pending_[0]
    Clock::time_point sendBy_{}; // when the oldest pending byte is due
    bool sendNow_ = false;       // pending_ goes without waiting for sendBy_
    std::string taken_;          // what the sender has in hand
    uint64_t takenAt_ = 0;       // the position of taken_[0]
    uint64_t takenEnd_ = 0;      // where its sending ends (before the end of taken_ once cut)
    uint64_t sentTo_ = 0;        // handed to the socket up to here
    uint64_t pieceEnd_ = 0;      // the send under way ends here (sentTo_ when none is)
    char lastSent_ = '\n';       // the last byte handed to the socket
    bool sending_ = false;       // taken_ is being sent
    uint64_t commandAt_ = 0;     // where the owner's command's output begins
    bool closing_ = false;       // no more output is taken
    bool stopping_ = false;      // the sender is to end
    plat::Thread sender_;

    // The stop requests: written by the reader (stopLine_) and the owner
    // (linesDone_), read at every pass of a command without a lock.
    std::atomic<uint32_t> linesDone_{0}; // lines the owner has finished with
    std::atomic<uint32_t> stopLine_{0};  // the line whose command is to stop (from 1; 0 none)

    // The receiving side, under a lock of its own: never held while a
    // thread waits for the socket.
    plat::Mutex inputLock_;
    plat::CondVar inputChanged_; // bytes, room, the end, a state change
    std::string input_;          // received, from input_[inputTaken_] not yet taken
    size_t inputTaken_ = 0;
    bool inputEnded_ = false; // the client has sent its last byte (or reading failed)
    uint32_t linesEnded_ = 0; // line ends the reader has seen
    bool readerStop_ = false; // the reader is to end
    plat::Thread reader_;
};
