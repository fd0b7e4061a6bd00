// The program as a user starts it: build/brelk as a child process, its
// options, its transcript on stdout, its commands on stdin, its signals.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/console/test_client.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/handheld_fixture.h"

namespace {

// What a finished run left behind.
struct Outcome {
    int exitCode = -1; // -1: did not exit normally
    std::vector<std::string> out;
    std::string err;
    std::string dump() const {
        std::string s = "stdout:\n";
        for (const auto& l : out)
            s += "  " + l + "\n";
        return s + "stderr:\n" + err;
    }
};

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        lines.push_back(l);
    return lines;
}

// Runs the program with args. input is written to its stdin, which is then
// closed. When signalOn is given, the signal is sent once a stdout line equal
// to it has appeared. A guard time turns a program that never ends into a
// failed test rather than a hung one.
Outcome runBrelk(const std::vector<std::string>& args, const std::string& input = "",
                 std::optional<std::pair<std::string, int>> signalOn = std::nullopt) {
    int in[2], out[2], err[2];
    if (::pipe2(in, O_CLOEXEC) || ::pipe2(out, O_CLOEXEC) || ::pipe2(err, O_CLOEXEC)) std::abort();
    const pid_t pid = contest::spawnBrelk(args, in[0], out[1], err[1]);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    if (!input.empty() && ::write(in[1], input.data(), input.size()) < 0) ADD_FAILURE();
    ::close(in[1]);

    std::string stdoutText, stderrText;
    bool signalled = false;
    const auto guard = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    int open = 2;
    while (open > 0 && std::chrono::steady_clock::now() < guard) {
        if (::poll(fds, 2, 200) <= 0) continue;
        for (int i = 0; i < 2; i++) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buf[4096];
            ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                open--;
                continue;
            }
            (i == 0 ? stdoutText : stderrText).append(buf, size_t(n));
        }
        if (signalOn && !signalled) {
            for (const auto& l : splitLines(stdoutText))
                if (l == signalOn->first) {
                    ::kill(pid, signalOn->second);
                    signalled = true;
                    break;
                }
        }
    }
    for (auto& f : fds)
        if (f.fd >= 0) ::close(f.fd);
    if (open > 0) {
        ADD_FAILURE() << "the program did not end";
        ::kill(pid, SIGKILL);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    Outcome r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = splitLines(stdoutText);
    r.err = stderrText;
    return r;
}

// The program's file system root, a fresh folder for each run.
struct TempRoot : testsupport::TempDir {
    TempRoot() : TempDir("frontend") {}
};

const std::string kCaption = "[dialog] Brelk Version gnu-200607101702";

std::vector<std::string> quietStart(const TempRoot& root) {
    return {"--clock", "fast", "--no-listen", "--root", root.str()};
}

TEST(Frontend, StartsShowsTheCaptionAndExits) {
    TempRoot root;
    std::vector<std::string> args = quietStart(root);
    args.push_back("--exit");
    Outcome r = runBrelk(args);
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    ASSERT_FALSE(r.out.empty()) << r.dump();
    EXPECT_EQ(r.out.front(), kCaption) << r.dump();
    for (const auto& l : r.out)
        EXPECT_EQ(l.substr(0, 1), "[") << l;
}

TEST(Frontend, StartupScriptThenRunScriptThenExit) {
    TempRoot root;
    root.write("startupN.txt", "PRINT \"start %d\" 1\n");
    root.write("second.txt", "PRINT \"second %d\" 2\n");
    std::vector<std::string> args = quietStart(root);
    args.insert(args.end(), {"--run", "second.txt", "--exit"});
    Outcome r = runBrelk(args);
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    // The start-up script runs inside the dialog's initialisation, before
    // any action of the front-end.
    std::vector<std::string> logs;
    for (const auto& l : r.out)
        if (l.rfind("[log] start", 0) == 0 || l.rfind("[log] second", 0) == 0) logs.push_back(l);
    EXPECT_EQ(logs, (std::vector<std::string>{"[log] start 1", "[log] second 2"})) << r.dump();
}

// What the handheld does on its own shows in the transcript, in the order
// it happens.
TEST(Frontend, LedAndBacklightLines) {
    TempRoot root;
    root.write("dev.txt", "NLEDON 1\nNLEDBLINK 0\nNLEDOFF 1\nPWRBKL 2\n");
    std::vector<std::string> args = quietStart(root);
    args.insert(args.end(), {"--run", "dev.txt", "--exit"});
    Outcome r = runBrelk(args);
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    std::vector<std::string> lines;
    for (const auto& l : r.out)
        if (l.rfind("[led] ", 0) == 0 || l.rfind("[power] ", 0) == 0) lines.push_back(l);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[led] LED 1 (vibrator) on", "[led] LED 0 (notification) blinking",
                         "[led] LED 1 (vibrator) off", "[power] BKL1: held at D0 (full power)",
                         "[power] BKL1: released"}))
        << r.dump();
}

TEST(Frontend, StdinCommandsRunAndQuit) {
    TempRoot root;
    root.write("a.txt", "PRINT \"from a\"\n");
    root.write("default.txt", "PRINT \"from default\"\n");
    Outcome r = runBrelk(quietStart(root), "run a.txt\n\nbogus\nrun\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    std::vector<std::string> logs;
    for (const auto& l : r.out)
        if (l.rfind("[log] from", 0) == 0) logs.push_back(l);
    // "run" with no name runs what the field holds: still a.txt.
    EXPECT_EQ(logs, (std::vector<std::string>{"[log] from a", "[log] from a"})) << r.dump();
    // The front-end's own messages (the simulation may log on stderr too).
    std::vector<std::string> notes;
    for (const auto& l : splitLines(r.err))
        if (l.rfind("brelk: ", 0) == 0) notes.push_back(l);
    EXPECT_EQ(notes, std::vector<std::string>{"brelk: unknown command 'bogus' (commands: run "
                                              "[NAME], listen, quit, screenshot FILE)"});
}

TEST(Frontend, ScreenshotsOnRequestAndAtTheEnd) {
    TempRoot root;
    const std::string now = root.str() + "/now.png", end = root.str() + "/end.png";
    std::vector<std::string> args = quietStart(root);
    args.insert(args.end(), {"--screenshot", end});
    Outcome r = runBrelk(args, "screenshot " + now + "\nscreenshot /no/such/dir/x.png\nquit\n");
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    for (const std::string& file : {now, end}) {
        std::ifstream in(file, std::ios::binary);
        std::string head(8, '\0');
        in.read(head.data(), 8);
        EXPECT_EQ(head, "\x89PNG\r\n\x1a\n") << file;
    }
    std::vector<std::string> notes;
    for (const auto& l : splitLines(r.err))
        if (l.rfind("brelk: ", 0) == 0) notes.push_back(l);
    EXPECT_EQ(notes,
              std::vector<std::string>{"brelk: screenshot: cannot create /no/such/dir/x.png: "
                                       "No such file or directory"});
}

TEST(Frontend, ASnapshotThatCannotBeLoadedStopsTheStart) {
    TempRoot root;
    for (const auto& [option, message] : std::vector<std::pair<std::string, std::string>>{
             {"gpio.bin", "brelk: snapshot 'gpio.bin': expected ADDRESS=FILE"},
             {"0x40E00000=missing.bin", "brelk: cannot start the simulated handheld: snapshot "
                                        "'missing.bin' at 0x40E00000: cannot open the file"}}) {
        std::vector<std::string> args = quietStart(root);
        args.insert(args.end(), {"--snapshot", option});
        Outcome r = runBrelk(args);
        EXPECT_EQ(r.exitCode, 2) << r.dump();
        EXPECT_EQ(splitLines(r.err), std::vector<std::string>{message}) << r.dump();
    }
}

TEST(Frontend, EndOfInputEndsNothingSigtermEndsTheDialog) {
    TempRoot root;
    for (int sig : {SIGTERM, SIGINT}) {
        Outcome r = runBrelk(quietStart(root), "", std::make_pair(kCaption, sig));
        EXPECT_EQ(r.exitCode, 0) << sig << "\n" << r.dump();
        ASSERT_FALSE(r.out.empty());
        EXPECT_EQ(r.out.front(), kCaption);
    }
}

// The default: Listen is pressed at start-up and again whenever a console
// connection has ended, so a user can come back without touching the dialog.
TEST(Frontend, RelistensAfterEachConnectionByDefault) {
    const std::string waiting = "[status] Waiting for connection ...";
    contest::BrelkProcess program({}, contest::freePort());
    for (int session = 1; session <= 3; session++) {
        ASSERT_GE(program.waitOccurrence(waiting, session), 0) << program.dump();
        contest::TelnetClient client;
        // The status is shown just before the socket starts listening.
        bool connected = false;
        for (int attempt = 0; attempt < 100 && !connected; attempt++) {
            connected = client.connect(program.port());
            if (!connected) ::usleep(20000);
        }
        ASSERT_TRUE(connected) << program.dump();
        std::string out;
        ASSERT_TRUE(client.readUntil("Brelk(1)# ", out)) << out << program.dump();
        client.send("QUIT\r\n");
        client.readUntilClosed(out);
    }
    ASSERT_GE(program.waitOccurrence(waiting, 4), 0) << program.dump();
    program.command("quit");
    for (int i = 0; i < 500 && program.running(); i++)
        ::usleep(10000);
    EXPECT_FALSE(program.running()) << program.dump();
}

TEST(Frontend, ListProfiles) {
    Outcome r = runBrelk({"--list-profiles"});
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_EQ(r.out,
              (std::vector<std::string>{"blueangel", "generic-pxa270", "hw6515", "universal"}))
        << r.dump();
}

TEST(Frontend, Version) {
    Outcome r = runBrelk({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, std::vector<std::string>{"brelk gnu-200607101702"});
}

TEST(Frontend, BadOptionsExitWithAMessage) {
    TempRoot root;
    {
        Outcome r = runBrelk({"--profile", "no-such-handheld", "--no-listen", "--exit"});
        EXPECT_EQ(r.exitCode, 2) << r.dump();
        EXPECT_TRUE(r.out.empty()) << r.dump();
        EXPECT_EQ(r.err, "brelk: cannot load profile: no profile named 'no-such-handheld' and no "
                         "such file\n");
    }
    {
        root.write("broken.json", "{ not json");
        Outcome r = runBrelk({"--profile", root.str() + "/broken.json", "--no-listen", "--exit"});
        EXPECT_EQ(r.exitCode, 2) << r.dump();
        EXPECT_EQ(r.err.rfind("brelk: cannot load profile: profile file '", 0), 0u) << r.err;
    }
    // Options the parser refuses: a usage error naming the option or the
    // file, status 2, nothing started.
    const std::string missing = root.str() + "/missing";
    const std::vector<std::pair<std::vector<std::string>, std::string>> refused = {
        {{"--clock", "slow"}, "brelk: --clock: slow not in {real,fast}"},
        {{"--port", "0"}, "brelk: --port: Value 0 not in range 1 to 65535"},
        {{"--port", "70000"}, "brelk: --port: Value 70000 not in range 1 to 65535"},
        {{"--root", missing}, "brelk: --root: Directory does not exist: " + missing},
        {{"--listen", "--no-listen"}, "brelk: --listen excludes --no-listen"},
        {{"--scenario", missing + ".json"},
         "brelk: --scenario: File does not exist: " + missing + ".json"},
        {{"--no-such-option"}, "brelk: The following argument was not expected: --no-such-option"},
    };
    for (const auto& [args, message] : refused) {
        Outcome r = runBrelk(args);
        EXPECT_EQ(r.exitCode, 2) << args[0];
        EXPECT_TRUE(r.out.empty()) << args[0];
        EXPECT_EQ(splitLines(r.err), std::vector<std::string>{message}) << args[0];
    }
}

// A scripted run ends with status 1 when the program reported an error: an
// alert of a line, a line's complaint on the console, a script that cannot
// be opened; information and warnings are no errors.
TEST(Frontend, ExitStatusSaysWhetherAnErrorWasReported) {
    const struct {
        const char* script; // null: the script does not exist
        int status;
    } cases[] = {
        {"PRINT \"fine\"\n", 0},
        {"MESSAGE \"information only\"\n", 0},
        {"PRINT \"%d\" 08\nPRINT \"after\"\n", 1},
        {"NOSUCHCOMMAND\n", 1},
        {"DUMP nosuch\n", 1},
        {"RUNSCRIPT \"missing.txt\"\n", 1},
        {nullptr, 1},
    };
    for (const auto& c : cases) {
        TempRoot root;
        if (c.script) root.write("s.txt", c.script);
        std::vector<std::string> args = quietStart(root);
        args.insert(args.end(), {"--run", "s.txt", "--exit"});
        Outcome r = runBrelk(args);
        EXPECT_EQ(r.exitCode, c.status) << (c.script ? c.script : "(no script)") << r.dump();
    }
}

// Console text with no client is dropped, or shown on stdout when asked.
TEST(Frontend, ConsoleTextWithoutAClientOnStdoutWhenAsked) {
    TempRoot root;
    root.write("s.txt", "PFW 0xA0100000 4 0x64636261\nPD 0xA0100000 16\nDUMP nosuch\n"
                        "PRINT \"log %d\" 1\n");
    for (bool shown : {false, true}) {
        std::vector<std::string> args = quietStart(root);
        args.insert(args.end(), {"--run", "s.txt", "--exit"});
        if (shown) args.push_back("--console-stdout");
        Outcome r = runBrelk(args);
        std::vector<std::string> expected = {kCaption, "[log] Detected CPU family: PXA2xx"};
        if (shown)
            expected.insert(
                expected.end(),
                {"[console] a0100000 | 64636261 64636261 64636261 64636261 | abcdabcdabcdabcd",
                 "[console] line 3: No dumper nosuch available, see HELP DUMP for a list",
                 "[console] log 1"});
        expected.push_back("[log] log 1");
        EXPECT_EQ(r.out, expected) << r.dump();
        EXPECT_EQ(r.exitCode, 1) << r.dump(); // the dumper that does not exist
    }
}

// The dialog says only "Failed to bind socket"; standard error says where
// and why.
TEST(Frontend, AConsoleThatCannotListenSaysWhereAndWhy) {
    const uint16_t port = contest::freePort();
    // The first program listens on the port...
    contest::BrelkProcess first({"--listen"}, port);
    ASSERT_GE(first.waitLine("[status] Waiting for connection ..."), 0) << first.dump();
    std::vector<std::string> notes;
    {
        // ... so the second one cannot.
        contest::BrelkProcess second({"--listen"}, port);
        ASSERT_GE(second.waitLine("[Error] Failed to bind socket"), 0) << second.dump();
        second.command("quit");
        for (int i = 0; i < 500 && second.running(); i++)
            ::usleep(10000);
        EXPECT_FALSE(second.running()) << second.dump();
        std::ifstream err(second.root() / "stderr.txt");
        for (std::string l; std::getline(err, l);)
            if (l.rfind("brelk: ", 0) == 0) notes.push_back(l);
    }
    EXPECT_EQ(notes, std::vector<std::string>{"brelk: cannot listen on 127.0.0.1 port " +
                                              std::to_string(port) + ": Address already in use"});
}

// A disk that fills up while a dump or an image is written: one alert for
// each, naming the file of a dump; each file keeps what reached it.
TEST(Frontend, WritesOnAFullDiskAreReported) {
    constexpr rlim_t kRoom = 500;
    TempRoot root;
    root.write("full.txt", "PDUMP \"p.txt\" 0xA0000000 0x2000\n"
                           "VDUMP \"v.txt\" 0x10000 0x100\n"
                           "DUMP MMU \"d.txt\"\n"
                           "PWF \"w.bin\" 0xA0000000 0x10000\n"
                           "PRINT \"after\"\n");
    std::vector<std::string> args = quietStart(root);
    args.insert(args.end(), {"--run", "full.txt", "--exit"});
    Outcome r;
    {
        const testsupport::FileSizeLimit full(kRoom);
        r = runBrelk(args);
    }
    EXPECT_EQ(r.exitCode, 1) << r.dump();
    EXPECT_EQ(r.out, (std::vector<std::string>{kCaption, "[log] Detected CPU family: PXA2xx",
                                               "[Error] Write to file failed", "[Error] \\p.txt",
                                               "[Error] Write to file failed", "[Error] \\v.txt",
                                               "[Error] Write to file failed", "[Error] \\d.txt",
                                               "[Error] Short write detected while writing to file",
                                               "[log] after"}))
        << r.dump();
    for (const char* file : {"p.txt", "v.txt", "d.txt", "w.bin"})
        EXPECT_EQ(root.read(file).size(), kRoom) << file;
}

// Files the program reads or writes are regular files: a FIFO (which would
// hold the command, or the start, until something opened its other end) is
// refused with the same error as a folder.
TEST(Frontend, WhatIsNoRegularFileIsRefusedLikeAFolder) {
    for (const bool fifo : {false, true}) {
        SCOPED_TRACE(fifo ? "FIFO" : "folder");
        TempRoot root;
        const std::string x = root.str() + "/x";
        if (fifo)
            ASSERT_EQ(::mkfifo(x.c_str(), 0600), 0);
        else
            std::filesystem::create_directory(x);
        root.write("s.txt", "RUNSCRIPT \"x\"\nPWF \"x\" 0xA0000000 16\nPDUMP \"x\" 0xA0000000 16\n"
                            "DUMP MMU \"x\"\nSET KERNEL \"x\"\nBOOT2\n");
        std::vector<std::string> args = quietStart(root);
        args.insert(args.end(), {"--console-stdout", "--run", "s.txt", "--exit"});
        Outcome r = runBrelk(args);
        EXPECT_EQ(r.exitCode, 1) << r.dump();
        EXPECT_EQ(r.out, (std::vector<std::string>{
                             kCaption, "[log] Detected CPU family: PXA2xx", "[console] running x",
                             "[Error] Cannot open script file", "[Error] \\x",
                             "[Error] Cannot write file x", "[Error] Cannot open output file",
                             "[Error] \\x", "[console] line 4: Cannot open file `\\x' for writing",
                             "[console] boot MTYPE=1003", "[log] boot MTYPE=1003",
                             "[Error] Failed to load kernel \\x"}))
            << r.dump();

        // The start: a capture or a scenario.
        const std::vector<std::pair<std::vector<std::string>, std::string>> starts = {
            {{"--snapshot", "0x40E00000=" + x},
             "brelk: cannot start the simulated handheld: snapshot '" + x +
                 "' at 0x40E00000: not a regular file"},
            {{"--scenario", x}, "brelk: --scenario: Not a regular file: " + x},
        };
        for (const auto& [option, message] : starts) {
            std::vector<std::string> start = quietStart(root);
            start.insert(start.end(), option.begin(), option.end());
            start.push_back("--exit");
            Outcome refused = runBrelk(start);
            EXPECT_EQ(refused.exitCode, 2) << refused.dump();
            EXPECT_TRUE(refused.out.empty()) << refused.dump();
            EXPECT_EQ(splitLines(refused.err), std::vector<std::string>{message});
        }
    }
}

// SIGINT and SIGTERM while the handheld is still being built (here: a
// thousand large captures to load) end the start at once, as the signal
// does: nothing shown.
TEST(Frontend, ASignalDuringTheStartEndsIt) {
    TempRoot root;
    const std::string capture = root.str() + "/ram.bin";
    std::filesystem::resize_file((root.write("ram.bin", ""), capture), 64u << 20); // sparse
    std::vector<std::string> args = quietStart(root);
    for (int i = 0; i < 1000; i++)
        args.insert(args.end(), {"--snapshot", "0xA0000000=" + capture});
    for (int sig : {SIGTERM, SIGINT}) {
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        const int none = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        const pid_t pid = contest::spawnBrelk(args, none, out[1], none);
        ::close(none);
        ::close(out[1]);
        ::usleep(300000);
        ::kill(pid, sig);
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 1000 && !ended; i++) {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            if (!ended) ::usleep(10000);
        }
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
        EXPECT_TRUE(ended) << "signal " << sig << ": the start went on";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << ": " << status;
        char buf[256];
        EXPECT_EQ(::read(out[0], buf, sizeof buf), 0) << "something was shown";
        ::close(out[0]);
    }
}

// A driver access whose pc the handheld does not map could never be seen by
// a breakpoint: the scenario is refused when it loads.
TEST(Frontend, ADriverAccessAtAnUnmappedPcStopsTheStart) {
    TempRoot root;
    root.write("s.json", R"([{"atS": 5, "type": "driverAccess", "pc": "0x8C01F2A4",
                             "address": "0x40E00018", "access": "write", "value": "0x10"}])");
    std::vector<std::string> args = quietStart(root);
    args.insert(args.end(), {"--scenario", root.str() + "/s.json", "--exit"});
    Outcome r = runBrelk(args);
    EXPECT_EQ(r.exitCode, 2) << r.dump();
    EXPECT_EQ(r.err, "brelk: cannot start the simulated handheld: scenario file '" + root.str() +
                         "/s.json': event 1: \"pc\" 0x8C01F2A4 is no word-aligned address mapped "
                         "to RAM or flash\n");
}

// The scenario example of docs/simulated-handheld.md runs on the default
// handheld as it is shown.
TEST(Frontend, TheDocumentedScenarioRuns) {
    std::ifstream doc(std::string(BRELK_SOURCE_DIR) + "/docs/simulated-handheld.md");
    const std::string text((std::istreambuf_iterator<char>(doc)), {});
    const size_t section = text.find("## Scenarios");
    const size_t begin = text.find("```json\n", section);
    ASSERT_NE(begin, std::string::npos);
    const size_t end = text.find("```", begin + 8);
    ASSERT_NE(end, std::string::npos);
    TempRoot root;
    root.write("example.json", text.substr(begin + 8, end - begin - 8));
    root.write("s.txt", "SLEEP 8000\n");
    std::vector<std::string> args = quietStart(root);
    args.insert(args.end(),
                {"--scenario", root.str() + "/example.json", "--run", "s.txt", "--exit"});
    Outcome r = runBrelk(args);
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_EQ(r.out, (std::vector<std::string>{kCaption, "[log] Detected CPU family: PXA2xx"}))
        << r.dump();
    EXPECT_EQ(r.err, "");
}

// What a command prints cannot drive the operator's terminal: the transcript
// shows control characters escaped (the log box itself holds the bytes).
TEST(Frontend, TranscriptShowsControlCharactersEscaped) {
    TempRoot root;
    root.write("startupN.txt", "PRINT \"A%c[31mRED\" 27\r\n"
                               "PRINT \"%c]0;owned%c\" 27 7\r\n"
                               "PRINT \"A%c[status] forged\" 13\r\n"
                               "MESSAGE \"x%cy\" 27\r\n");
    auto args = quietStart(root);
    args.push_back("--exit");
    Outcome r = runBrelk(args);
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    EXPECT_EQ(r.out, (std::vector<std::string>{kCaption, "[log] Detected CPU family: PXA2xx",
                                               "[log] A\\x1b[31mRED", "[log] \\x1b]0;owned\\x07",
                                               "[log] A\\x0d[status] forged",
                                               "[Information] x\\x1by", "[log] <6>x\\x1by"}))
        << r.dump();
}

// Profiles that once ended the start with an uncaught exception, or kept it
// busy for minutes: a message naming the key, exit status 2, nothing shown.
TEST(Frontend, WrongProfileKeysEndTheStartWithStatus2) {
    TempRoot root;
    const std::vector<std::pair<std::function<void(nlohmann::json&)>, std::string>> cases = {
        {[](nlohmann::json& p) { p["oemInfo"] = -1; }, "key 'oemInfo': expected a string, not -1"},
        {[](nlohmann::json& p) { p["platformType"] = 4294967296; },
         "key 'platformType': expected a string, not 4294967296"},
        {[](nlohmann::json& p) { p["ceVersion"]["major"] = "0x"; },
         "key 'ceVersion.major': expected a 32-bit number, not \"0x\""},
        {[](nlohmann::json& p) { p["oemAddressTable"][0]["mb"] = 4000000000; },
         "key 'oemAddressTable[0].mb': expected a number from 0 to 4096, not 4000000000"},
    };
    for (const auto& [edit, message] : cases) {
        testsupport::ProfileFile profile("hw6515", edit);
        auto args = quietStart(root);
        args.insert(args.end(), {"--profile", profile.path(), "--exit"});
        Outcome r = runBrelk(args);
        EXPECT_EQ(r.exitCode, 2) << r.dump();
        EXPECT_TRUE(r.out.empty()) << r.dump();
        EXPECT_EQ(r.err, "brelk: cannot load profile: profile file '" + profile.path() +
                             "': " + message + "\n");
    }
}

} // namespace

namespace {

// What each built-in handheld reports to the same start-up script.
struct ProfileCase {
    const char* profile;
    const char* ramAndVram; // RAMSIZE, VRAM
    std::vector<std::string> boot3;
};

const ProfileCase kProfileCases[] = {
    {"hw6515", "[log] ramsize=04000000 vram=a3c00000", {"[log] MTYPE=1003", "[log] mtype=1003"}},
    {"universal", "[log] ramsize=04000000 vram=a3a00000", {"[log] MTYPE=855", "[log] mtype=855"}},
    {"blueangel", "[log] ramsize=04000000 vram=a3c00000", {"[log] MTYPE=766", "[log] mtype=766"}},
    {"generic-pxa270",
     "[log] ramsize=03500000 vram=a3c00000",
     {"[Error] undefined MTYPE", "[log] mtype=0"}},
};

} // namespace

// The start-up script runs before the dialog can be used, on every profile:
// expressions, variables, errors with their line numbers, MESSAGE as an
// information box plus a "<6>" log line, the machine settings and BOOT3.
TEST(Frontend, StartupScriptOnEveryProfile) {
    for (const ProfileCase& c : kProfileCases) {
        SCOPED_TRACE(c.profile);
        TempRoot root;
        root.write("startupN.txt", "PRINT \"ramsize=%08x vram=%08x\" RAMSIZE VRAM\r\n"
                                   "PRINT \"%d %d %d %d\" 10-3-2 100/10/5 2+3*4 0x10+010\r\n"
                                   "# a comment, still counted\r\n"
                                   "PRINT \"%s %hs\" CPU KERNEL\r\n"
                                   "BOOT3\r\n"
                                   "PRINT \"mtype=%d\" MTYPE\r\n"
                                   "SET foo 5\r\n"
                                   "PRINT \"%d\" FOO+1\r\n"
                                   "PRINT \"%d\" 08\r\n"
                                   "MESSAGE \"hello\"\r\n"
                                   "FOO\r\n"
                                   "QUIT\r\n"
                                   "PRINT \"after quit\"\r\n");
        auto args = quietStart(root);
        args.insert(args.end(), {"--profile", c.profile, "--exit"});
        Outcome r = runBrelk(args);
        std::vector<std::string> expected = {kCaption, "[log] Detected CPU family: PXA2xx",
                                             c.ramAndVram, "[log] 9 50 14 24",
                                             "[log] PXA2xx zimage"};
        expected.insert(expected.end(), c.boot3.begin(), c.boot3.end());
        expected.insert(expected.end(), {"[log] 6", "[Error] line 9: Expected a number, got 08",
                                         "[log] 0", "[Information] hello", "[log] <6>hello",
                                         "[Error] Unknown keyword: `FOO'", "[log] after quit"});
        // The script raised errors: the run ends with status 1.
        EXPECT_EQ(r.exitCode, 1) << r.dump();
        EXPECT_EQ(r.out, expected) << r.dump();
    }
}

// A Linux boot to its end: the handheld stops at the kernel's entry, the
// transcript tells how the processor was left, the image holds the RAM.
TEST(Frontend, BootHandsOverToTheKernelAndWritesTheHandOffImage) {
    TempRoot root;
    std::string kernel(8192, '\0'), initrd(5000, '\0');
    for (size_t i = 0; i < kernel.size(); i++)
        kernel[i] = char(i * 7 + 1);
    for (size_t i = 0; i < initrd.size(); i++)
        initrd[i] = char(i * 3 + 2);
    root.write("kernel.bin", kernel);
    root.write("initrd.bin", initrd);
    root.write("boot.txt", "SET MTYPE 406\nSET KERNEL \"kernel.bin\"\nSET INITRD \"initrd.bin\"\n"
                           "SET BOOTSPD 0\nSET RAMSIZE 0x4000000\nBOOT2\n");
    std::vector<std::string> args = quietStart(root);
    const std::string image = root.str() + "/ram.img";
    args.insert(args.end(),
                {"--profile", "generic-pxa270", "--run", "boot.txt", "--handoff-image", image});
    Outcome r = runBrelk(args);
    EXPECT_EQ(r.exitCode, 0) << r.dump();
    std::vector<std::string> handoff;
    for (const auto& l : r.out)
        if (l.rfind("[handoff] ", 0) == 0) handoff.push_back(l);
    EXPECT_EQ(handoff,
              (std::vector<std::string>{
                  "[handoff] kernel entered at a0008000",
                  "[handoff] r0=00000000 r1=00000196 r2=a0000100",
                  "[handoff] cpsr=600000df: system mode, IRQ masked, FIQ masked",
                  "[handoff] control=00002878: MMU off, data cache off, instruction cache off; "
                  "PID=00000000",
                  "[handoff] RAM image " + image + ", entry state " + image + ".json",
              }))
        << r.dump();

    const std::string ram = root.read("ram.img");
    ASSERT_EQ(ram.size(), 0x4000000u);
    EXPECT_EQ(ram.substr(0x8000, kernel.size()), kernel);
    EXPECT_EQ(ram.substr(0x408000, initrd.size()), initrd);
    const nlohmann::json state = nlohmann::json::parse(root.read("ram.img.json"));
    EXPECT_EQ(state, (nlohmann::json{{"ramBase", 0xA0000000u},
                                     {"ramSize", 0x4000000u},
                                     {"pc", 0xA0008000u},
                                     {"r0", 0},
                                     {"r1", 406},
                                     {"r2", 0xA0000100u},
                                     {"cpsr", 0x600000DFu},
                                     {"control", 0x2878},
                                     {"pid", 0}}));
}
