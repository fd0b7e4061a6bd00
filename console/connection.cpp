// A console connection: gathered output, bounded sends, keepalive, the
// reader of the client's bytes with the stop requests, and the graceful
// close.
#include "console/connection.h"

#include <algorithm>
#include <cstring>

#include "console/telnet.h"

ConsoleSettings consoleSettings;

namespace {

// The size of a send once the client's buffers have filled up.
constexpr size_t constrainedPiece = 4096;

// Telnet's no-operation (RFC 854): what a client ignores.
constexpr char telnetNop[2] = {char(255), char(241)};

void setOption(ws::SOCKET s, int level, int name, DWORD value) {
    ws::setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

ConsoleConnection::ConsoleConnection(ws::SOCKET s) : socket_(s), owner_(plat::currentThreadId()) {
    // Small sends go out at once: the client's delayed acknowledgement must
    // not hold back an echo or a prompt. Gathering keeps the sends few.
    setOption(s, ws::IPPROTO_TCP, ws::TCP_NODELAY, 1);
    setOption(s, ws::SOL_SOCKET, ws::SO_SNDTIMEO, consoleSettings.sendTimeoutMs);
    ws::tcp_keepalive keepalive{1, consoleSettings.keepaliveIdleMs,
                                consoleSettings.keepaliveIntervalMs};
    DWORD returned = 0;
    ws::WSAIoctl(s, ws::SIO_KEEPALIVE_VALS, &keepalive, sizeof keepalive, nullptr, 0, &returned,
                 nullptr, nullptr);
    flusher_ = plat::Thread([this] { flusherLoop(); });
    reader_ = plat::Thread([this] { readerLoop(); });
}

ConsoleConnection::~ConsoleConnection() {
    close();
}

ConsoleConnection::State ConsoleConnection::state() const {
    plat::Lock guard(lock_);
    return state_;
}

void ConsoleConnection::breakLocked(State why) {
    if (state_ != State::Open) return;
    state_ = why;
    pending_.clear();
    // Wakes the reader in its receive, and the serving thread if it waits
    // for input: the connection is over.
    ws::shutdown(socket_, ws::SD_BOTH);
    inputChanged_.notifyAll();
}

bool ConsoleConnection::flushLocked() {
    if (state_ != State::Open) return false;
    const auto bound = std::chrono::milliseconds(consoleSettings.sendTimeoutMs);
    // Once the client's buffers are full, sends are kept small: a send
    // returns what it could hand over when its time runs out, so a large one
    // would count a trickle of a few bytes as progress.
    bool constrained = false;
    size_t sent = 0;
    while (sent < pending_.size()) {
        size_t piece = pending_.size() - sent;
        if (constrained && piece > constrainedPiece) piece = constrainedPiece;
        const Clock::time_point start = Clock::now();
        const int r = ws::send(socket_, pending_.data() + sent, int(piece), 0);
        if (r <= 0) {
            // The send bound ran out without a byte moving: the client has
            // stopped reading. Anything else: the peer has gone.
            breakLocked(r < 0 && ws::WSAGetLastError() == ws::WSAETIMEDOUT ? State::Stalled
                                                                           : State::Gone);
            return false;
        }
        // A send that waited out the whole bound took only part of a small
        // piece: as good as stopped.
        if (Clock::now() - start >= bound * 9 / 10 && size_t(r) < piece) {
            breakLocked(State::Stalled);
            return false;
        }
        if (size_t(r) < piece) constrained = true;
        sent += size_t(r);
    }
    pending_.clear();
    return true;
}

bool ConsoleConnection::write(const char* data, size_t length) {
    plat::Lock guard(lock_);
    if (state_ != State::Open) return false;
    if (length == 0) return true;
    const bool wasEmpty = pending_.empty();
    pending_.append(data, length);
    const Clock::time_point now = Clock::now();
    if (wasEmpty) sendBy_ = now + std::chrono::milliseconds(consoleSettings.flushDelayMs);
    if (pending_.size() >= consoleSettings.flushSize || now >= sendBy_) return flushLocked();
    if (wasEmpty) {
        guard.unlock();
        wake_.notifyOne();
    }
    return true;
}

bool ConsoleConnection::flush() {
    plat::Lock guard(lock_);
    return flushLocked();
}

int ConsoleConnection::receive(char* buffer, int length) {
    if (!flush()) return -1;
    plat::Lock guard(lock_);
    inputChanged_.wait(
        guard, [&] { return state_ != State::Open || inputTaken_ < input_.size() || inputEnded_; });
    if (state_ != State::Open) return -1;
    const size_t n = std::min(input_.size() - inputTaken_, size_t(std::max(length, 0)));
    std::memcpy(buffer, input_.data() + inputTaken_, n);
    inputTaken_ += n;
    if (inputTaken_ == input_.size()) {
        input_.clear();
        inputTaken_ = 0;
    }
    guard.unlock();
    inputChanged_.notifyAll(); // room for the reader
    return int(n);
}

void ConsoleConnection::lineDone() {
    plat::Lock guard(lock_);
    ++linesDone_;
}

bool ConsoleConnection::stopRequested() {
    plat::Lock guard(lock_);
    return state_ != State::Open || stopLine_ == linesDone_ + 1;
}

void ConsoleConnection::readerLoop() {
    // The same keys as the editor reads, from the same bytes.
    TelnetScanner keys;
    char buffer[4096];
    for (;;) {
        {
            plat::Lock guard(lock_);
            inputChanged_.wait(guard, [&] {
                return readerStop_ || state_ != State::Open ||
                       input_.size() - inputTaken_ < consoleSettings.inputLimit;
            });
            if (readerStop_) return;
        }
        const int got = ws::recv(socket_, buffer, sizeof buffer, 0);
        plat::Lock guard(lock_);
        if (got <= 0) {
            inputEnded_ = true;
            // A receive that fails: the client reset the connection, or
            // keepalive found it gone.
            if (got < 0) breakLocked(State::Gone);
            inputChanged_.notifyAll();
            probeLocked(guard);
            return;
        }
        for (int i = 0; i < got; ++i) {
            const TelnetScanner::Key key = keys.next(uint8_t(buffer[i]));
            if (key == TelnetScanner::Key::Enter) {
                ++linesEnded_;
            } else if (key == TelnetScanner::Key::Interrupt && linesEnded_ > linesDone_) {
                // The first line not yet done ended before the interrupt:
                // its command, running or about to, is the one to stop. An
                // interrupt with no such line (at an idle prompt) is dropped.
                stopLine_ = linesDone_ + 1;
            }
        }
        // Once the connection is over the bytes are dropped (the close
        // reads the client's last ones).
        if (state_ != State::Open) continue;
        if (inputTaken_ > 0) {
            input_.erase(0, inputTaken_);
            inputTaken_ = 0;
        }
        input_.append(buffer, size_t(got));
        inputChanged_.notifyAll();
    }
}

void ConsoleConnection::probeLocked(plat::Lock<plat::Mutex>& guard) {
    // The client has sent its last byte: it has closed, or only its sending
    // side (a pipe that ended) and it still reads. The lines it sent run
    // either way; a no-op now and then finds out which, so that a client that
    // has gone stops the command it left running.
    auto pause = std::chrono::milliseconds(consoleSettings.probeFirstMs);
    const auto longest = std::chrono::milliseconds(consoleSettings.probeMaxMs);
    for (;;) {
        inputChanged_.waitFor(guard, pause, [&] { return readerStop_ || state_ != State::Open; });
        if (readerStop_ || state_ != State::Open) return;
        pending_.append(telnetNop, sizeof telnetNop);
        flushLocked();
        pause = std::min(pause * 2, longest);
    }
}

void ConsoleConnection::flusherLoop() {
    plat::Lock guard(lock_);
    while (!stopping_) {
        if (pending_.empty() || state_ != State::Open) {
            wake_.wait(guard);
        } else if (Clock::now() < sendBy_) {
            wake_.waitUntil(guard, sendBy_);
        } else {
            flushLocked();
        }
    }
}

void ConsoleConnection::close() {
    bool graceful;
    {
        plat::Lock guard(lock_);
        if (state_ == State::Closed && stopping_) return;
        graceful = flushLocked();
        // From here on output is dropped: the connection is ending.
        state_ = State::Closed;
        stopping_ = true;
    }
    wake_.notifyAll();
    inputChanged_.notifyAll();
    if (flusher_.joinable()) flusher_.join();

    if (graceful) {
        // The client reads everything that was sent: the sending side ends
        // with a FIN, and input still on its way (the LF of a CR LF after
        // QUIT, pasted lines) is read and dropped by the reader instead of
        // being left in the receive queue, where closing would answer it
        // with a reset.
        ws::shutdown(socket_, ws::SD_SEND);
        plat::Lock guard(lock_);
        inputChanged_.waitFor(guard, std::chrono::milliseconds(consoleSettings.drainMs),
                              [&] { return inputEnded_; });
    }
    {
        plat::Lock guard(lock_);
        readerStop_ = true;
    }
    inputChanged_.notifyAll();
    // Wakes the reader if it still waits in its receive.
    ws::shutdown(socket_, ws::SD_BOTH);
    if (reader_.joinable()) reader_.join();
    ws::closesocket(socket_);
}
