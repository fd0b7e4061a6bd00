// Host entry: options, profile, handheld, then the program's WinMain.
//
// The front-end is the handheld's screen in a terminal. What the dialog shows
// goes to stdout as a transcript (host/transcript.h); its buttons are pressed
// by options and by commands on stdin:
//   run [NAME]   put NAME (if given) into the script field, press Run
//   listen       press "Listen for network connection"
//   quit         close the dialog
//   screenshot FILE  write what the handheld's screen shows as a PNG picture
// The process ends when the dialog ends (close, --exit, quit, SIGINT,
// SIGTERM), never because stdin is closed. Its status: 0, or 1 when the
// program reported an error while it ran (a script line's, a file it could
// not write); 2 when the start failed (an option, a file, the profile),
// with a message naming what was wrong.

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/handoff.h"
#include "host/manual.h"
#include "host/screenshot.h"
#include "host/transcript.h"
#include "output/output.h"
#include "output/program.h"
#include "platform/cpu.h"
#include "platform/wince.h"
#include "resources/resource.h"
#include "sim/handheld.h"
#include "sim/harness/snapshot.h"
#include "sim/os/codepage.h"
#include "sim/os/exe_process.h"
#include "sim/os/kernel.h"
#include "sim/os/windows.h"
#include "sim/profile.h"

namespace {

// The show mode WinMain is given (SW_SHOW; the program does not use it).
constexpr int kShowNormal = 5;

// How the process ends.
constexpr int kStatusDone = 0;
constexpr int kStatusErrors = 1;      // the program reported an error
constexpr int kStatusStartFailed = 2; // an option, a file or the profile

enum class ListenMode { None, Once, Again };

// What the command line asks for.
struct Settings {
    sim::Options options;
    std::string root = ".";
    std::string clock = "real";
    int port = 9999;
    bool listProfiles = false;
    ListenMode listen = ListenMode::Again;
    std::string runName;
    bool exitAfterStart = false;
    bool consoleToStdout = false;
    std::string screenshotFile;
    std::vector<std::string> snapshotOptions;
    std::string handoffImage;
    // --exe: the handheld's executable, run instead of the program built for
    // Linux.
    std::string exeFile;
    std::optional<sim::ExeImage> exe;
};

// The handheld's screen on stdout, for the whole life of the process.
host::Transcript transcript(stdout);

// The dialog's screen once the handheld exists; null while it is being
// built (the signal thread reads it).
std::atomic<sim::WindowSystem*> dialogScreen{nullptr};

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// A file the handheld reads at start-up must be a regular file: a FIFO
// would hold the start until something writes into it, and a folder or a
// device is no file either.
const CLI::Validator kRegularFile(
    [](std::string& path) -> std::string {
        std::error_code ec;
        const std::filesystem::file_status status = std::filesystem::status(path, ec);
        if (!std::filesystem::exists(status)) return "File does not exist: " + path;
        if (!std::filesystem::is_regular_file(status)) return "Not a regular file: " + path;
        return {};
    },
    "FILE");

// --- The start --------------------------------------------------------------

// Reads the options into s. Returns the status to end with at once (help,
// version, or a usage error with its message), or nothing to go on.
std::optional<int> parseCommandLine(int argc, char** argv, Settings& s) {
    bool listenOnce = false, listenAgain = false, noListen = false;
    CLI::App app{
        "Brelk, the hardware examination tool and Linux boot loader, on a simulated "
        "Windows CE handheld.\nThe dialog's caption, log box, status line and message "
        "boxes appear on stdout;\ncommands on stdin: run [NAME], listen, quit, screenshot FILE.\n"
        "Exit status: 0; 1 when the program reported an error (a script line's, a file it "
        "could not write);\n2 when the start failed (an option, a file, the profile).",
        "brelk"};
    app.set_version_flag("--version", std::string("brelk ") + programVersion);
    app.add_option("--root", s.root,
                   "The handheld's file system: this folder is \\ (the program is \\brelk.exe; "
                   "the start-up script, named startupN.txt, lies beside it)")
        ->check(CLI::ExistingDirectory)
        ->type_name("DIR")
        ->capture_default_str();
    app.add_option("--profile", s.options.profile,
                   "The simulated handheld: a built-in profile name or a JSON profile file")
        ->type_name("NAME|FILE")
        ->capture_default_str();
    app.add_flag("--list-profiles", s.listProfiles, "List the built-in profiles and exit");
    app.add_option("--port", s.port, "TCP port of the remote console")
        ->check(CLI::Range(1, 65535))
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--listen-address", s.options.listenAddress,
                   "Where the handheld's sockets that listen on every interface really listen "
                   "(0.0.0.0 opens the remote console to the network)")
        ->check(CLI::ValidIPV4)
        ->type_name("IPV4")
        ->capture_default_str();
    auto* once = app.add_flag("--listen", listenOnce, "Press Listen once after start-up");
    auto* again = app.add_flag("--relisten", listenAgain,
                               "Press Listen after start-up and again each time a console "
                               "connection has ended (default)");
    auto* none = app.add_flag("--no-listen", noListen, "Do not press Listen");
    once->excludes(again)->excludes(none);
    again->excludes(none);
    app.add_option("--run", s.runName,
                   "After start-up, put NAME into the script field and press Run")
        ->type_name("NAME");
    app.add_flag("--exit", s.exitAfterStart,
                 "After start-up (and the --run script), close the dialog and exit: with status "
                 "1 when an error was reported (a line of a script raised one), else 0");
    app.add_flag("--console-stdout", s.consoleToStdout,
                 "While no console client is connected, write the console's text (a DUMP, a "
                 "watch) to stdout as [console] lines instead of dropping it");
    app.add_option("--clock", s.clock, "Virtual clock: real (paced to real time) or fast")
        ->check(CLI::IsMember({"real", "fast"}))
        ->type_name("real|fast")
        ->capture_default_str();
    app.add_option("--scenario", s.options.scenarioFile, "Timed events on the virtual clock (JSON)")
        ->check(kRegularFile)
        ->type_name("FILE");
    app.add_option("--screenshot", s.screenshotFile,
                   "When the program ends, write what the handheld's screen shows to FILE as a "
                   "PNG picture")
        ->type_name("FILE");
    app.add_option("--snapshot", s.snapshotOptions,
                   "Before start-up, load a capture of a real device (raw bytes, as PWF saves "
                   "them) at a physical address: RAM takes the bytes, a register block takes "
                   "them as its state; may be given more than once")
        ->type_name("ADDRESS=FILE");
    app.add_option("--handoff-image", s.handoffImage,
                   "When a booted Linux kernel is entered, write the handheld's RAM to FILE and "
                   "the entry registers to FILE.json")
        ->type_name("FILE");
    app.add_option("--exe", s.exeFile,
                   "Run this Windows CE executable (the handheld's brelk.exe) on the emulated "
                   "core instead of the program built for Linux")
        ->check(kRegularFile)
        ->type_name("FILE");
    host::prepareHelp(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // --help and --version end here too, with their text and status 0.
        if (e.get_exit_code() == 0) return app.exit(e);
        std::fprintf(stderr, "brelk: %s\n", e.what());
        return kStatusStartFailed;
    }
    s.listen = noListen ? ListenMode::None : listenOnce ? ListenMode::Once : ListenMode::Again;
    s.options.root = s.root;
    s.options.clock = s.clock == "fast" ? sim::ClockMode::Fast : sim::ClockMode::Real;
    s.options.consolePort = uint16_t(s.port);
    s.options.programCode = &lowlevel_blob;
    s.options.programResources = &brelk_res_file;
    return std::nullopt;
}

// The snapshot options and the profile, checked before anything is built
// (the snapshots' files are checked as they are loaded); a message and false
// when one of them cannot be used.
bool checkInputs(Settings& s) {
    try {
        for (const std::string& option : s.snapshotOptions)
            s.options.snapshots.push_back(sim::parseSnapshot(option));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brelk: %s\n", e.what());
        return false;
    }
    try {
        sim::loadProfile(s.options.profile);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brelk: cannot load profile: %s\n", e.what());
        return false;
    }
    if (!s.exeFile.empty()) {
        // An executable brings its own code and resources.
        try {
            s.exe = sim::readExeImage(s.exeFile);
            sim::ExeProcess::checkImports(*s.exe);
        } catch (const sim::ExeError& e) {
            std::fprintf(stderr, "brelk: %s: %s\n", s.exeFile.c_str(), e.what());
            return false;
        }
        s.options.programCode = nullptr;
        s.options.programResources = nullptr;
    }
    return true;
}

// A signal while the handheld is being built ends the start at once, as
// the signal itself would: nothing has been shown and nothing needs to be
// closed.
[[noreturn]] void endStartBySignal(int sig) {
    std::fflush(stdout);
    std::signal(sig, SIG_DFL);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, sig);
    pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    raise(sig);
    std::_Exit(128 + sig);
}

// SIGINT and SIGTERM are blocked in every thread and taken here. While the
// handheld is being built the first one ends the start; once the dialog
// exists it closes the dialog as its close box would, so the program ends
// through its own clean-up; a second one, while the dialog's thread is still
// busy (a long script cannot be interrupted), ends the process at once.
void waitForSignals(sigset_t signals) {
    bool closing = false;
    for (;;) {
        int sig = 0;
        if (sigwait(&signals, &sig) != 0) continue;
        sim::WindowSystem* screen = dialogScreen.load();
        if (!screen) endStartBySignal(sig);
        if (closing) {
            std::fflush(stdout);
            std::_Exit(128 + sig);
        }
        closing = true;
        screen->closeDialog();
    }
}

// Before any other thread exists: the signals go to the signal thread only,
// a peer that closes its connection must not kill the process, and a file
// that may grow no more (a file size limit) is a write that fails, reported
// by the program like a full disk.
void takeOverSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
    std::thread(waitForSignals, signals).detach();
}

// The handheld lives until the process ends: console threads may still be
// using it when WinMain returns (see endProcess). Null, with a message, when
// it cannot be built.
sim::Handheld* buildHandheld(const Settings& s) {
    try {
        return new sim::Handheld(s.options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brelk: cannot start the simulated handheld: %s\n", e.what());
        return nullptr;
    }
}

// What the program reported decides the status of a run that ended well.
int runStatus() {
    return errorsReported.load() == 0 ? kStatusDone : kStatusErrors;
}

void saveScreenshot(sim::Handheld& machine, const std::string& file, int& status) {
    if (file.empty()) return;
    const std::string error = host::saveScreenshot(machine, file);
    if (error.empty()) return;
    std::fprintf(stderr, "brelk: screenshot: %s\n", error.c_str());
    status = kStatusErrors;
}

[[noreturn]] void exitFlushed(int status) {
    transcript.endConsoleLine();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

// The program hands the machine to a kernel: report, keep the image if
// asked, and end (the simulation does not run Linux).
void endAtKernelEntry(sim::Handheld& machine, const Settings& s) {
    machine.cpu().setHandOverHandler([&machine, &s](const sim::Cpu::Departure& d) {
        for (const std::string& l : host::handOffReport(d))
            transcript.line("handoff", sim::codepage::utf8ToUtf16(l));
        int status = d.end == sim::Cpu::Departure::End::Kernel ? runStatus() : kStatusErrors;
        if (d.end == sim::Cpu::Departure::End::Kernel && !s.handoffImage.empty()) {
            const std::string error = host::writeHandOffImage(machine, d, s.handoffImage);
            if (error.empty()) {
                transcript.line("handoff", sim::codepage::utf8ToUtf16(
                                               "RAM image " + s.handoffImage + ", entry state " +
                                               s.handoffImage + ".json"));
            } else {
                std::fprintf(stderr, "brelk: hand-off image: %s\n", error.c_str());
                status = kStatusErrors;
            }
        }
        // The program ends here: the screen (with its RAM page map) as it is.
        int ignored = status;
        saveScreenshot(machine, s.screenshotFile, ignored);
        exitFlushed(status);
    });
}

// The front-end's own commands, typed on stdin while the program runs. End
// of input ends the reader only: the program goes on (it may run with no
// terminal at all).
void readCommands(sim::Handheld& machine) {
    sim::WindowSystem& screen = machine.windows();
    std::string input;
    while (std::getline(std::cin, input)) {
        const std::string command = trim(input);
        if (command.empty()) continue;
        const size_t space = command.find_first_of(" \t");
        const std::string word = command.substr(0, space);
        const std::string rest = space == std::string::npos ? "" : trim(command.substr(space));
        if (word == "run") {
            if (!rest.empty())
                screen.setControlText(IDC_SCRIPT_NAME, sim::codepage::utf8ToUtf16(rest));
            screen.pressButton(IDC_RUN);
        } else if (word == "listen" && rest.empty()) {
            screen.pressButton(IDC_LISTEN);
        } else if (word == "quit" && rest.empty()) {
            screen.closeDialog();
        } else if (word == "screenshot" && !rest.empty()) {
            const std::string error = host::saveScreenshot(machine, rest);
            if (!error.empty()) std::fprintf(stderr, "brelk: screenshot: %s\n", error.c_str());
        } else {
            std::fprintf(stderr,
                         "brelk: unknown command '%s' (commands: run [NAME], listen, quit, "
                         "screenshot FILE)\n",
                         command.c_str());
        }
    }
}

// The dialog's screen is shown, Listen comes back after each connection if
// asked, and the start-up actions are queued: the dialog carries them out
// after its initialisation (and so after the start-up script).
void prepareDialog(sim::Handheld& machine, const Settings& s) {
    sim::WindowSystem& screen = machine.windows();
    screen.setObserver(&transcript);
    // Console text that no client takes reaches the system's debug output,
    // from the program built for Linux and from the executable alike.
    if (s.consoleToStdout)
        machine.kernel().setDebugListener(
            [](const std::u16string& text) { transcript.consoleText(text); });
    if (s.listen == ListenMode::Again) {
        machine.kernel().setThreadExitListener([&screen](bool acceptedConnection) {
            if (acceptedConnection) screen.pressButton(IDC_LISTEN);
        });
    }
    if (s.listen != ListenMode::None) screen.pressButton(IDC_LISTEN);
    if (!s.runName.empty()) {
        screen.setControlText(IDC_SCRIPT_NAME, sim::codepage::utf8ToUtf16(s.runName));
        screen.pressButton(IDC_RUN);
    }
    if (s.exitAfterStart) screen.closeDialog();
    dialogScreen = &screen;
}

// The dialog has ended and with it the program's work. Console threads may
// still be blocked in the network: the kernel closes their sockets, and the
// process ends without running destructors, as a Windows CE process ends
// with its threads still in it.
[[noreturn]] void endProcess(sim::Handheld& machine, const Settings& s, int status) {
    machine.windows().setObserver(nullptr); // what the shutdown itself causes is not shown
    saveScreenshot(machine, s.screenshotFile, status);
    machine.kernel().shutdown();
    exitFlushed(status);
}

} // namespace

int main(int argc, char** argv) {
    static Settings settings;
    if (const std::optional<int> end = parseCommandLine(argc, argv, settings)) return *end;
    if (settings.listProfiles) {
        for (const std::string& name : sim::builtinProfileNames())
            std::printf("%s\n", name.c_str());
        return kStatusDone;
    }
    if (!checkInputs(settings)) return kStatusStartFailed;

    takeOverSignals();
    sim::Handheld* machine = buildHandheld(settings);
    if (!machine) exitFlushed(kStatusStartFailed);
    endAtKernelEntry(*machine, settings);
    prepareDialog(*machine, settings);
    std::thread(readCommands, std::ref(*machine)).detach();

    if (settings.exe) {
        // A fault of the executable ends with its own status (after its report).
        const int result = sim::runExe(*machine, std::move(*settings.exe), kShowNormal);
        endProcess(*machine, settings,
                   result == sim::ExeProcess::kFaultStatus ? result
                   : result != 0                           ? kStatusErrors
                                                           : runStatus());
    }
    char16_t commandLine[] = u"";
    const int result = WinMain(reinterpret_cast<HINSTANCE>(uintptr_t(0x00010000)), nullptr,
                               commandLine, kShowNormal);
    endProcess(*machine, settings, result != 0 ? kStatusErrors : runStatus());
}
