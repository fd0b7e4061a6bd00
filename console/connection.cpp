// A console connection: gathered output and its sender, bounded sends,
// keepalive, the reader of the client's bytes with the stop requests, and
// the graceful close.
#include "console/connection.h"

#include <algorithm>
#include <cstring>

#include "console/telnet.h"

ConsoleSettings consoleSettings;

namespace {

// The largest piece of one send: between pieces the sender sees whether the
// rest is still wanted (a stopped command's output is not).
constexpr size_t sendPiece = 16 * 1024;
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
    sender_ = plat::Thread([this] { senderLoop(); });
    reader_ = plat::Thread([this] { readerLoop(); });
}

ConsoleConnection::~ConsoleConnection() {
    close();
}

void ConsoleConnection::breakConnection(State why) {
    State open = State::Open;
    if (!state_.compare_exchange_strong(open, why)) return;
    // Wakes the reader in its receive and the sender in its send: the
    // connection is over.
    ws::shutdown(socket_, ws::SD_BOTH);
    {
        plat::Lock guard(sendLock_);
        pendingAt_ += pending_.size();
        pending_.clear();
    }
    senderWake_.notifyAll();
    sendDone_.notifyAll();
    // The serving thread, if it waits for input. The lock is taken so that a
    // waiter that has just seen the connection open is already waiting.
    { plat::Lock guard(inputLock_); }
    inputChanged_.notifyAll();
}

void ConsoleConnection::gatherLocked(const char* data, size_t length, bool now) {
    const bool wasEmpty = pending_.empty();
    const bool wasDue = sendNow_;
    pending_.append(data, length);
    const Clock::time_point t = Clock::now();
    if (wasEmpty) sendBy_ = t + std::chrono::milliseconds(consoleSettings.flushDelayMs);
    if (now || pending_.size() >= consoleSettings.flushSize || t >= sendBy_) sendNow_ = true;
    if (wasEmpty || (sendNow_ && !wasDue)) senderWake_.notifyOne();
}

uint64_t ConsoleConnection::sentUpToLocked() const {
    return sending_ ? sentTo_ : pendingAt_;
}

bool ConsoleConnection::write(const char* data, size_t length) {
    plat::Lock guard(sendLock_);
    if (closing_ || state_ != State::Open) return false;
    if (length == 0) return true;
    gatherLocked(data, length, false);
    // With much gathered that the sender has not taken yet, the writer waits
    // for it, as long as the client takes output (the send bound ends the
    // wait for one that does not). Once the command is asked to stop, no
    // writer waits: the command is to reach its next pass.
    sendDone_.wait(guard, [&] {
        return pending_.size() < consoleSettings.flushSize || state_ != State::Open || closing_ ||
               stopRequested();
    });
    return state_ == State::Open;
}

bool ConsoleConnection::flush() {
    plat::Lock guard(sendLock_);
    if (state_ != State::Open) return false;
    const uint64_t end = pendingAt_ + pending_.size();
    if (!pending_.empty() && !sendNow_) {
        sendNow_ = true;
        senderWake_.notifyOne();
    }
    sendDone_.wait(guard, [&] { return state_ != State::Open || sentUpToLocked() >= end; });
    return state_ == State::Open;
}

void ConsoleConnection::senderLoop() {
    plat::Lock guard(sendLock_);
    while (!stopping_) {
        if (pending_.empty() || state_ != State::Open) {
            senderWake_.wait(guard);
        } else if (!sendNow_ && Clock::now() < sendBy_) {
            senderWake_.waitUntil(guard, sendBy_);
        } else {
            // Everything gathered is taken at once: writers have room again.
            sendNow_ = false;
            taken_.swap(pending_);
            pending_.clear();
            takenAt_ = pendingAt_;
            takenEnd_ = takenAt_ + taken_.size();
            pendingAt_ = takenEnd_;
            sentTo_ = pieceEnd_ = takenAt_;
            sending_ = true;
            sendDone_.notifyAll();
            sendTaken(guard);
            sending_ = false;
            taken_.clear();
            sendDone_.notifyAll();
        }
    }
}

void ConsoleConnection::sendTaken(plat::Lock<plat::Mutex>& guard) {
    const auto bound = std::chrono::milliseconds(consoleSettings.sendTimeoutMs);
    // Once the client's buffers are full, sends are kept small: a send
    // returns what it could hand over when its time runs out, so a large one
    // would count a trickle of a few bytes as progress.
    bool constrained = false;
    while (sentTo_ < takenEnd_ && state_ == State::Open) {
        const size_t piece = size_t(
            std::min<uint64_t>(takenEnd_ - sentTo_, constrained ? constrainedPiece : sendPiece));
        const char* at = taken_.data() + (sentTo_ - takenAt_);
        pieceEnd_ = sentTo_ + piece;
        // Only this thread changes taken_: the bytes stay while the lock is
        // let go for the send.
        guard.unlock();
        const Clock::time_point start = Clock::now();
        const int r = ws::send(socket_, at, int(piece), 0);
        State failed = State::Open;
        if (r <= 0) {
            // The send bound ran out without a byte moving: the client has
            // stopped reading. Anything else: the peer has gone.
            failed =
                r < 0 && ws::WSAGetLastError() == ws::WSAETIMEDOUT ? State::Stalled : State::Gone;
        } else if (Clock::now() - start >= bound * 9 / 10 && size_t(r) < piece) {
            // A send that waited out the whole bound took only part of a
            // small piece: as good as stopped.
            failed = State::Stalled;
        }
        if (failed != State::Open) breakConnection(failed);
        guard.lock();
        if (failed != State::Open) {
            pieceEnd_ = sentTo_;
            return;
        }
        sentTo_ += uint64_t(r);
        pieceEnd_ = sentTo_;
        lastSent_ = taken_[size_t(sentTo_ - takenAt_ - 1)];
        if (size_t(r) < piece) constrained = true;
    }
}

int ConsoleConnection::receive(char* buffer, int length) {
    {
        // What was gathered goes at once, without the gathering delay; the
        // lines typed ahead need not wait until the client has taken it.
        plat::Lock guard(sendLock_);
        if (state_ != State::Open) return -1;
        if (!pending_.empty() && !sendNow_) {
            sendNow_ = true;
            senderWake_.notifyOne();
        }
    }
    plat::Lock guard(inputLock_);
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

void ConsoleConnection::commandBegins() {
    plat::Lock guard(sendLock_);
    commandAt_ = pendingAt_ + pending_.size();
}

void ConsoleConnection::commandStopped() {
    plat::Lock guard(sendLock_);
    // A client that keeps up gets all of it. One that is behind (a send
    // under way, or a full buffer waiting for the sender) would get the
    // stop only after all of it: what has not gone yet is dropped instead.
    if (!sending_ && pending_.size() < consoleSettings.flushSize) return;
    // What may still be dropped: the sender's bytes after its send under
    // way, then the gathered ones.
    const size_t heldFrom = sending_ ? size_t(pieceEnd_ - takenAt_) : 0;
    const size_t held = sending_ ? size_t(takenEnd_ - pieceEnd_) : 0;
    const uint64_t heldAt = sending_ ? pieceEnd_ : pendingAt_;
    const size_t total = held + pending_.size();
    auto byteAt = [&](size_t i) { return i < held ? taken_[heldFrom + i] : pending_[i - held]; };
    auto positionOf = [&](size_t i) { return i < held ? heldAt + i : pendingAt_ + (i - held); };
    // What was written before the command (the echo of its line) stays.
    size_t keep = 0;
    while (keep < total && positionOf(keep) < commandAt_)
        ++keep;
    // The line under way is finished.
    const char before = keep > 0
                            ? byteAt(keep - 1)
                            : (sending_ && pieceEnd_ > takenAt_ ? taken_[heldFrom - 1] : lastSent_);
    if (before != '\n') {
        while (keep < total && byteAt(keep) != '\n')
            ++keep;
        if (keep < total) ++keep;
    }
    if (keep < held) {
        takenEnd_ = heldAt + keep;
        pendingAt_ += pending_.size();
        pending_.clear();
    } else {
        pending_.resize(keep - held);
    }
    if (pending_.empty()) sendNow_ = false;
}

void ConsoleConnection::lineDone() {
    linesDone_.fetch_add(1);
}

bool ConsoleConnection::stopRequested() {
    return state_.load() != State::Open || stopLine_.load() == linesDone_.load() + 1;
}

void ConsoleConnection::readerLoop() {
    // The same keys as the editor reads, from the same bytes.
    TelnetScanner keys;
    char buffer[4096];
    for (;;) {
        {
            plat::Lock guard(inputLock_);
            inputChanged_.wait(guard, [&] {
                return readerStop_ || state_ != State::Open ||
                       input_.size() - inputTaken_ < consoleSettings.inputLimit;
            });
            if (readerStop_) return;
        }
        const int got = ws::recv(socket_, buffer, sizeof buffer, 0);
        if (got <= 0) {
            // A receive that fails: the client reset the connection, or
            // keepalive found it gone.
            if (got < 0) breakConnection(State::Gone);
            {
                plat::Lock guard(inputLock_);
                inputEnded_ = true;
            }
            inputChanged_.notifyAll();
            probe();
            return;
        }
        bool interrupted = false;
        for (int i = 0; i < got; ++i) {
            const TelnetScanner::Key key = keys.next(uint8_t(buffer[i]));
            if (key == TelnetScanner::Key::Enter) {
                ++linesEnded_;
            } else if (key == TelnetScanner::Key::Interrupt) {
                // The first line not yet done ended before the interrupt:
                // its command, running or about to, is the one to stop. An
                // interrupt with no such line (at an idle prompt) is dropped.
                const uint32_t done = linesDone_.load();
                if (linesEnded_ > done) {
                    stopLine_.store(done + 1);
                    interrupted = true;
                }
            }
        }
        if (interrupted) {
            // A writer that waits for the sender waits no longer.
            { plat::Lock guard(sendLock_); }
            sendDone_.notifyAll();
        }
        // Once the connection is over the bytes are dropped (the close
        // reads the client's last ones).
        if (state_ != State::Open) continue;
        {
            plat::Lock guard(inputLock_);
            if (inputTaken_ > 0) {
                input_.erase(0, inputTaken_);
                inputTaken_ = 0;
            }
            input_.append(buffer, size_t(got));
        }
        inputChanged_.notifyAll();
    }
}

void ConsoleConnection::probe() {
    // The client has sent its last byte: it has closed, or only its sending
    // side (a pipe that ended) and it still reads. The lines it sent run
    // either way; a no-op now and then finds out which, so that a client that
    // has gone stops the command it left running.
    auto pause = std::chrono::milliseconds(consoleSettings.probeFirstMs);
    const auto longest = std::chrono::milliseconds(consoleSettings.probeMaxMs);
    plat::Lock guard(inputLock_);
    for (;;) {
        inputChanged_.waitFor(guard, pause, [&] { return readerStop_ || state_ != State::Open; });
        if (readerStop_ || state_ != State::Open) return;
        guard.unlock();
        {
            plat::Lock send(sendLock_);
            if (!closing_) gatherLocked(telnetNop, sizeof telnetNop, true);
        }
        guard.lock();
        pause = std::min(pause * 2, longest);
    }
}

void ConsoleConnection::close() {
    bool graceful;
    {
        plat::Lock guard(sendLock_);
        if (stopping_) return;
        // From here on output is refused: the connection is ending. What was
        // gathered goes now.
        closing_ = true;
        if (!pending_.empty() && !sendNow_) {
            sendNow_ = true;
            senderWake_.notifyOne();
        }
        sendDone_.wait(guard,
                       [&] { return state_ != State::Open || (pending_.empty() && !sending_); });
        graceful = state_ == State::Open;
        state_ = State::Closed;
        stopping_ = true;
    }
    senderWake_.notifyAll();
    sendDone_.notifyAll();
    { plat::Lock guard(inputLock_); }
    inputChanged_.notifyAll();
    if (sender_.joinable()) sender_.join();

    if (graceful) {
        // The client reads everything that was sent: the sending side ends
        // with a FIN, and input still on its way (the LF of a CR LF after
        // QUIT, pasted lines) is read and dropped by the reader instead of
        // being left in the receive queue, where closing would answer it
        // with a reset.
        ws::shutdown(socket_, ws::SD_SEND);
        plat::Lock guard(inputLock_);
        inputChanged_.waitFor(guard, std::chrono::milliseconds(consoleSettings.drainMs),
                              [&] { return inputEnded_; });
    }
    {
        plat::Lock guard(inputLock_);
        readerStop_ = true;
    }
    inputChanged_.notifyAll();
    // Wakes the reader if it still waits in its receive.
    ws::shutdown(socket_, ws::SD_BOTH);
    if (reader_.joinable()) reader_.join();
    ws::closesocket(socket_);
}
