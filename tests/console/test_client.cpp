/*
 * Gives the console tests their host side: a port to use, a telnet client on a plain socket, and
 * the program under test as a child process. The client collects received bytes in a buffer from
 * which the read calls cut their results, so bytes behind a match stay for the next call. The
 * child's output is split into lines by a reader thread, and the waiting calls search those lines
 * under a shared mutex. A test usually picks a port, starts the process on it and then connects
 * with retries, since the listener may not be up yet.
 */
#include "tests/console/test_client.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace contest {

namespace {

// How long any single wait may take before the test counts it as failed.
constexpr int guardMs = 15000;

} // namespace

namespace {

// Binding to any address fails when the port is taken on a single local address too. The port is
// released at once, so the answer holds only for this moment.
bool bindable(uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// The first port of the host's ephemeral range (from which outgoing
// connections take their local ports).
unsigned ephemeralLow() {
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    // Stays in force when the file cannot be opened, since reading from a failed stream leaves the
    // variable alone.
    unsigned low = 32768;
    range >> low;
    return low;
}

} // namespace

uint16_t freePort() {
    // Taken below the ephemeral range: a port from that range could be given
    // to another test's outgoing connection before the program binds it.
    // Each test process starts at its own place in the range, so that
    // processes running side by side do not try the same ports.
    constexpr unsigned kLow = 10240;
    const unsigned high = std::min(ephemeralLow(), 32768u);
    // With fewer ports than this below the ephemeral range, the host chooses. With the default of
    // 32768, the range is 10240 to 32767, 22528 ports.
    if (high > kLow + 1024) {
        // The factor spreads neighbouring process ids: id 100 starts at port 13660, id 101 at
        // 21579. The counter lives on between calls, so the next call goes on behind the last port
        // tried.
        static std::atomic<unsigned> next{unsigned(::getpid()) * 7919u};
        for (int tries = 0; tries < 4096; tries++) {
            const uint16_t port = uint16_t(kLow + next++ % (high - kLow));
            if (bindable(port)) return port;
        }
    }
    // One the host chooses.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = 0;
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

TelnetClient::~TelnetClient() {
    close();
}

bool TelnetClient::connect(uint16_t port) {
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // Has to come before the connect, because the handshake already announces the receive window.
    if (receiveBuffer_ > 0)
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer_, sizeof receiveBuffer_);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // Unread bytes of an earlier connection must not be matched as output of the new one.
    pending_.clear();
    return true;
}

// Each try uses a new socket, 5 ms apart, until the guard time is over.
bool TelnetClient::connectWithin(uint16_t port) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(guardMs);
    while (!connect(port)) {
        if (std::chrono::steady_clock::now() > end) return false;
        ::usleep(5000);
    }
    return true;
}

uint16_t TelnetClient::localPort() const {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    return ntohs(a.sin_port);
}

void TelnetClient::send(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        // Without the flag, a peer that has gone would raise SIGPIPE and end the test process.
        ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
        if (n <= 0) return;
        at += size_t(n);
    }
}

// False covers a timeout, an error and a closed peer alike; readUntilClosed polls by itself
// because it has to tell them apart.
bool TelnetClient::fill() {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, guardMs) <= 0) return false;
    // The pause comes before the bytes are taken, so they stay in the socket's buffer meanwhile,
    // as with a slow client.
    if (readPauseMs_ > 0) ::usleep(useconds_t(readPauseMs_) * 1000);
    char buf[4096];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) return false;
    pending_.append(buf, size_t(n));
    return true;
}

// The guard time applies to each wait for bytes, not to the whole call. On failure, out gets
// everything that had arrived, so that a test can show it.
bool TelnetClient::readUntil(const std::string& needle, std::string& out) {
    for (;;) {
        size_t at = pending_.find(needle);
        if (at != std::string::npos) {
            out = pending_.substr(0, at + needle.size());
            pending_.erase(0, at + needle.size());
            return true;
        }
        if (!fill()) {
            out = pending_;
            pending_.clear();
            return false;
        }
    }
}

// Returns what is pending and what follows, until nothing arrives for quietMs or the connection
// ends.
std::string TelnetClient::readQuiet(int quietMs) {
    std::string out;
    out.swap(pending_);
    while (fd_ >= 0) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, quietMs) <= 0) break;
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) break;
        out.append(buf, size_t(n));
    }
    return out;
}

bool TelnetClient::readUntilClosed(std::string& out) {
    if (fd_ < 0) return false;
    for (;;) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, guardMs) <= 0) {
            out = pending_;
            pending_.clear();
            return false;
        }
        char buf[4096];
        ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        // A reset counts as closed too; only silence for the guard time gives false.
        if (n <= 0) {
            out = pending_;
            pending_.clear();
            return true;
        }
        pending_.append(buf, size_t(n));
    }
}

void TelnetClient::close(bool abort) {
    if (fd_ < 0) return;
    if (abort) {
        // Lingering for zero seconds makes the close send a reset and drop unsent data, instead of
        // an orderly end.
        linger l{1, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &l, sizeof l);
    }
    ::close(fd_);
    fd_ = -1;
}

pid_t spawnBrelk(const std::vector<std::string>& args, int in, int out, int err) {
    // A program that has gone must fail the test, not kill it.
    ::signal(SIGPIPE, SIG_IGN);
    // BRELK_TEST_BINARY: another program to drive the same way (the
    // handheld's executable through build/brelk-exe).
    const char* other = std::getenv("BRELK_TEST_BINARY");
    std::vector<std::string> all = {other && *other ? other : BRELK_BINARY};
    all.insert(all.end(), args.begin(), args.end());
    // Built before the fork: the test may have other threads, so the child should only make simple
    // system calls until it runs the program. The pointers lead into all, which must not change
    // any more.
    std::vector<char*> argv;
    for (auto& a : all)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in, 0);
        ::dup2(out, 1);
        // A negative err leaves the child on the test's own stderr.
        if (err >= 0) ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return pid;
}

BrelkProcess::BrelkProcess(std::vector<std::string> extraArgs, uint16_t port,
                           const std::string& clock)
    : port_(port) {
    char tmpl[] = "/tmp/brelk-console-XXXXXX";
    root_ = ::mkdtemp(tmpl);
    std::vector<std::string> args = {"--clock",      clock,    "--root",
                                     root_.string(), "--port", std::to_string(port)};
    args.insert(args.end(), extraArgs.begin(), extraArgs.end());

    int in[2], out[2];
    // Close-on-exec keeps the test's pipe ends out of the child, while the copies made by dup2
    // survive. A child holding the write end of its own stdin would never see it end.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    const std::string errPath = (root_ / "stderr.txt").string();
    const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    pid_ = spawnBrelk(args, in[0], out[1], err);
    // The parent gives up the child's ends; while it held the write end of stdout, the reader
    // would never see the end of the output.
    if (err >= 0) ::close(err);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
    // Reads all the time, so the child does not block on a full pipe. Only lines_ and eof_ are
    // shared, both under mutex_.
    reader_ = std::thread([this] {
        std::string partial;
        char buf[4096];
        for (;;) {
            ssize_t n = ::read(stdout_, buf, sizeof buf);
            if (n <= 0) break;
            partial.append(buf, size_t(n));
            size_t nl;
            std::lock_guard<std::mutex> g(mutex_);
            // From "ab\r\ncd", the line "ab" is stored and "cd" waits for the next read.
            while ((nl = partial.find('\n')) != std::string::npos) {
                std::string line = partial.substr(0, nl);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                lines_.push_back(line);
                partial.erase(0, nl + 1);
            }
            changed_.notify_all();
        }
        std::lock_guard<std::mutex> g(mutex_);
        if (!partial.empty()) lines_.push_back(partial);
        eof_ = true;
        changed_.notify_all();
    });
}

// The order matters: the child has to be gone before the join, as the reader runs until the output
// ends, and stdout_ is closed only when the reader no longer uses it. SIGKILL follows after about
// five seconds (500 waits of 10 ms).
BrelkProcess::~BrelkProcess() {
    if (stdin_ >= 0) ::close(stdin_);
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        // Give it a while to end by itself, then stop it for good.
        for (int i = 0; i < 500; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                break;
            }
            ::usleep(10000);
        }
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
        }
    }
    if (reader_.joinable()) reader_.join();
    if (stdout_ >= 0) ::close(stdout_);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void BrelkProcess::command(const std::string& line) {
    std::string l = line + "\n";
    if (::write(stdin_, l.data(), l.size()) < 0) return;
}

// Lines that arrived earlier count as well, from index from on. The end of the output stops the
// wait early, but only after the lines were searched, so a last line is still found.
int BrelkProcess::waitLine(const std::string& line, size_t from) {
    std::unique_lock<std::mutex> g(mutex_);
    int found = -1;
    changed_.wait_for(g, std::chrono::milliseconds(guardMs), [&] {
        for (size_t i = from; i < lines_.size(); ++i)
            if (lines_[i] == line) {
                found = int(i);
                return true;
            }
        return eof_;
    });
    return found;
}

int BrelkProcess::waitOccurrence(const std::string& line, int n) {
    int at = -1;
    for (int i = 0; i < n; ++i) {
        // Goes on behind the last match: in ok, x, ok with n = 2, the first wait gives 0 and the
        // second, from 1, gives 2.
        at = waitLine(line, size_t(at + 1));
        if (at < 0) return -1;
    }
    return at;
}

std::vector<std::string> BrelkProcess::lines() {
    std::lock_guard<std::mutex> g(mutex_);
    return lines_;
}

bool BrelkProcess::running() {
    if (pid_ <= 0) return false;
    int status;
    if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
    // The wait has reaped the child, and its id may be given to another process, so the destructor
    // must not signal it.
    pid_ = -1;
    return false;
}

std::string BrelkProcess::dump() {
    std::ostringstream s;
    s << "--- transcript ---\n";
    for (const auto& l : lines())
        s << l << "\n";
    std::ifstream err(root_ / "stderr.txt");
    s << "--- stderr ---\n" << err.rdbuf();
    return s.str();
}

} // namespace contest
