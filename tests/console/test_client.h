// Test helpers for the remote console: a small telnet-speaking TCP client and
// a runner for the real program binary that collects its stdout transcript.
#pragma once

#include <sys/types.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace contest {

// A TCP port that is free on every interface at the moment of the call, and
// that no outgoing connection can take in the meantime.
uint16_t freePort();

// A raw TCP client on 127.0.0.1. All waits end after a guard time so that a
// broken program fails the test instead of hanging it.
class TelnetClient {
  public:
    TelnetClient() = default;
    ~TelnetClient();
    TelnetClient(const TelnetClient&) = delete;
    TelnetClient& operator=(const TelnetClient&) = delete;

    // One attempt; false when refused.
    bool connect(uint16_t port);
    // Attempts until the guard time has passed: a listener announces itself
    // just before it starts listening.
    bool connectWithin(uint16_t port);
    // The local port of the connection (what the program sees as the peer).
    uint16_t localPort() const;

    void send(const std::string& bytes);
    // Everything received up to and including needle; false on timeout or
    // close (out then holds what did arrive).
    bool readUntil(const std::string& needle, std::string& out);
    // Everything that arrives until the connection has been quiet for
    // quietMs (for output that is sent synchronously and so already waits
    // in the host's buffers).
    std::string readQuiet(int quietMs = 100);
    // Reads until the program closes the connection; what arrived is in out.
    bool readUntilClosed(std::string& out);
    // Closes the connection; abort sends a reset instead of a normal close.
    void close(bool abort = false);
    bool isOpen() const { return fd_ >= 0; }

    // A slow reader: a small receive buffer (set before connecting), and a
    // pause before every read.
    void setReceiveBuffer(int bytes) { receiveBuffer_ = bytes; }
    void setReadPause(int ms) { readPauseMs_ = ms; }

  private:
    int fd_ = -1;
    int receiveBuffer_ = 0;
    int readPauseMs_ = 0;
    std::string pending_;
    bool fill(); // one read with the guard time; false on timeout or close
};

// Starts the program binary in a child process with args after its path, its
// standard input and output on in and out, its standard error on err (or the
// test's own when err is negative); the child's pid.
pid_t spawnBrelk(const std::vector<std::string>& args, int in, int out, int err);

// The program binary, started with a temporary root and --clock fast (or the
// clock given: "real" where a command must not end by itself while the test
// runs).
class BrelkProcess {
  public:
    BrelkProcess(std::vector<std::string> extraArgs, uint16_t port,
                 const std::string& clock = "fast");
    ~BrelkProcess();
    BrelkProcess(const BrelkProcess&) = delete;
    BrelkProcess& operator=(const BrelkProcess&) = delete;

    uint16_t port() const { return port_; }
    const std::filesystem::path& root() const { return root_; }
    // A command line on the program's stdin (the front-end's commands).
    void command(const std::string& line);
    // Waits for a transcript line equal to line, at index from or later;
    // returns its index or -1 after the guard time.
    int waitLine(const std::string& line, size_t from = 0);
    // Waits for the n-th (from 1) occurrence of line.
    int waitOccurrence(const std::string& line, int n);
    std::vector<std::string> lines();
    bool running();
    // The transcript and stderr, for failure messages.
    std::string dump();

  private:
    uint16_t port_;
    std::filesystem::path root_;
    pid_t pid_ = -1;
    int stdin_ = -1;
    int stdout_ = -1;
    std::thread reader_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> lines_;
    bool eof_ = false;
};

} // namespace contest
