// The sending side of a console connection: gathered output, bounded sends,
// keepalive and the graceful close.
#include "console/connection.h"

ConsoleSettings consoleSettings;

namespace {

// The size of a send once the client's buffers have filled up.
constexpr size_t constrainedPiece = 4096;

void setOption(ws::SOCKET s, int level, int name, DWORD value) {
    ws::setsockopt(s, level, name, reinterpret_cast<const char*>(&value), sizeof value);
}

} // namespace

ConsoleConnection::ConsoleConnection(ws::SOCKET s)
    : socket_(s), owner_(std::this_thread::get_id()) {
    // Small sends go out at once: the client's delayed acknowledgement must
    // not hold back an echo or a prompt. Gathering keeps the sends few.
    setOption(s, ws::IPPROTO_TCP, ws::TCP_NODELAY, 1);
    setOption(s, ws::SOL_SOCKET, ws::SO_SNDTIMEO, consoleSettings.sendTimeoutMs);
    ws::tcp_keepalive keepalive{1, consoleSettings.keepaliveIdleMs,
                                consoleSettings.keepaliveIntervalMs};
    DWORD returned = 0;
    ws::WSAIoctl(s, ws::SIO_KEEPALIVE_VALS, &keepalive, sizeof keepalive, nullptr, 0, &returned,
                 nullptr, nullptr);
    flusher_ = std::thread([this] { flusherLoop(); });
}

ConsoleConnection::~ConsoleConnection() {
    close();
}

ConsoleConnection::State ConsoleConnection::state() const {
    std::lock_guard guard(lock_);
    return state_;
}

void ConsoleConnection::breakLocked(State why) {
    if (state_ != State::Open) return;
    state_ = why;
    pending_.clear();
    // Wakes the serving thread if it waits for input: the connection is over.
    ws::shutdown(socket_, ws::SD_BOTH);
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
    std::unique_lock guard(lock_);
    if (state_ != State::Open) return false;
    if (length == 0) return true;
    const bool wasEmpty = pending_.empty();
    pending_.append(data, length);
    const Clock::time_point now = Clock::now();
    if (wasEmpty) sendBy_ = now + std::chrono::milliseconds(consoleSettings.flushDelayMs);
    if (pending_.size() >= consoleSettings.flushSize || now >= sendBy_) return flushLocked();
    if (wasEmpty) {
        guard.unlock();
        wake_.notify_one();
    }
    return true;
}

bool ConsoleConnection::flush() {
    std::lock_guard guard(lock_);
    return flushLocked();
}

int ConsoleConnection::receive(char* buffer, int length) {
    if (!flush()) return -1;
    return ws::recv(socket_, buffer, length, 0);
}

void ConsoleConnection::flusherLoop() {
    std::unique_lock guard(lock_);
    while (!stopping_) {
        if (pending_.empty() || state_ != State::Open) {
            wake_.wait(guard);
        } else if (Clock::now() < sendBy_) {
            wake_.wait_until(guard, sendBy_);
        } else {
            flushLocked();
        }
    }
}

void ConsoleConnection::close() {
    bool graceful;
    {
        std::lock_guard guard(lock_);
        if (state_ == State::Closed && stopping_) return;
        graceful = flushLocked();
        // From here on output is dropped: the connection is ending.
        state_ = State::Closed;
        stopping_ = true;
    }
    wake_.notify_all();
    if (flusher_.joinable()) flusher_.join();

    if (graceful) {
        // The client reads everything that was sent: the sending side ends
        // with a FIN, and input still on its way (the LF of a CR LF after
        // QUIT, pasted lines) is read and dropped instead of being left in
        // the receive queue, where closing would answer it with a reset.
        ws::shutdown(socket_, ws::SD_SEND);
        const Clock::time_point until =
            Clock::now() + std::chrono::milliseconds(consoleSettings.drainMs);
        char discard[4096];
        for (;;) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) break;
            setOption(socket_, ws::SOL_SOCKET, ws::SO_RCVTIMEO, DWORD(left));
            if (ws::recv(socket_, discard, sizeof discard, 0) <= 0) break;
        }
    }
    ws::closesocket(socket_);
}
