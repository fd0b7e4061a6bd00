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
// SIGTERM), never because stdin is closed.

#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <CLI/CLI.hpp>

#include "host/handoff.h"
#include "host/screenshot.h"
#include "host/transcript.h"
#include "platform/cpu.h"
#include "platform/wince.h"
#include "sim/handheld.h"
#include "sim/harness/snapshot.h"
#include "sim/os/codepage.h"
#include "sim/os/kernel.h"
#include "sim/os/windows.h"
#include "sim/profile.h"

namespace {

constexpr const char* kVersion = "brelk gnu-200607101702";

// Controls of the main dialog that the front-end presses or fills in.
constexpr int kListenButton = 21;
constexpr int kRunButton = 22;
constexpr int kScriptField = 23;
// The show mode WinMain is given (SW_SHOW; the program does not use it).
constexpr int kShowNormal = 5;

enum class ListenMode { None, Once, Again };

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Commands typed on stdin while the program runs. End of input ends the
// reader only: the program goes on (it may run with no terminal at all).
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
                screen.setControlText(kScriptField, sim::codepage::utf8ToUtf16(rest));
            screen.pressButton(kRunButton);
        } else if (word == "listen" && rest.empty()) {
            screen.pressButton(kListenButton);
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

// SIGINT and SIGTERM are blocked in every thread and taken here: the first
// one closes the dialog as its close box would, so the program ends through
// its own clean-up; a second one, while the dialog's thread is still busy
// (a long script cannot be interrupted), ends the process at once.
void waitForSignals(sigset_t signals, sim::WindowSystem& screen) {
    bool closing = false;
    for (;;) {
        int sig = 0;
        if (sigwait(&signals, &sig) != 0) continue;
        if (closing) {
            std::fflush(stdout);
            std::_Exit(128 + sig);
        }
        closing = true;
        screen.closeDialog();
    }
}

} // namespace

int main(int argc, char** argv) {
    sim::Options options;
    std::string root = ".";
    std::string clock = "real";
    bool listProfiles = false;
    bool listenOnce = false, listenAgain = false, noListen = false;
    bool exitAfterStart = false;
    std::string runName;
    std::string screenshotFile;
    std::vector<std::string> snapshotOptions;
    std::string handoffImage;
    int port = 9999;

    CLI::App app{
        "Brelk, the hardware examination tool and Linux boot loader, on a simulated "
        "Windows CE handheld.\nThe dialog's caption, log box, status line and message "
        "boxes appear on stdout;\ncommands on stdin: run [NAME], listen, quit, screenshot FILE.",
        "brelk"};
    app.set_version_flag("--version", kVersion);
    app.add_option("--root", root,
                   "The handheld's file system: this folder is \\ (the program is \\brelk.exe; "
                   "scripts such as startupN.txt lie beside it)")
        ->check(CLI::ExistingDirectory)
        ->capture_default_str();
    app.add_option("--profile", options.profile,
                   "The simulated handheld: a built-in profile name or a JSON profile file")
        ->type_name("NAME|FILE")
        ->capture_default_str();
    app.add_flag("--list-profiles", listProfiles, "List the built-in profiles and exit");
    app.add_option("--port", port, "TCP port of the remote console")
        ->check(CLI::Range(1, 65535))
        ->type_name("N")
        ->capture_default_str();
    app.add_option("--listen-address", options.listenAddress,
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
    app.add_option("--run", runName, "After start-up, put NAME into the script field and press Run")
        ->type_name("NAME");
    app.add_flag("--exit", exitAfterStart,
                 "After start-up (and the --run script), close the dialog and exit");
    app.add_option("--clock", clock, "Virtual clock: real (paced to real time) or fast")
        ->check(CLI::IsMember({"real", "fast"}))
        ->capture_default_str();
    app.add_option("--scenario", options.scenarioFile, "Timed events on the virtual clock (JSON)")
        ->check(CLI::ExistingFile);
    app.add_option("--screenshot", screenshotFile,
                   "When the program ends, write what the handheld's screen shows to FILE as a "
                   "PNG picture")
        ->type_name("FILE");
    app.add_option("--snapshot", snapshotOptions,
                   "Before start-up, load a capture of a real device (raw bytes, as PWF saves "
                   "them) at a physical address: RAM takes the bytes, a register block takes "
                   "them as its state; may be given more than once")
        ->type_name("ADDRESS=FILE");
    app.add_option("--handoff-image", handoffImage,
                   "When a booted Linux kernel is entered, write the handheld's RAM to FILE and "
                   "the entry registers to FILE.json")
        ->type_name("FILE");
    CLI11_PARSE(app, argc, argv);

    if (listProfiles) {
        for (const std::string& name : sim::builtinProfileNames())
            std::printf("%s\n", name.c_str());
        return 0;
    }
    const ListenMode listen = noListen     ? ListenMode::None
                              : listenOnce ? ListenMode::Once
                                           : ListenMode::Again;

    options.root = root;
    options.clock = clock == "fast" ? sim::ClockMode::Fast : sim::ClockMode::Real;
    options.consolePort = uint16_t(port);
    options.programCode = &lowlevel_blob;
    options.programResources = &brelk_res_file;

    try {
        for (const std::string& option : snapshotOptions)
            options.snapshots.push_back(sim::parseSnapshot(option));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brelk: %s\n", e.what());
        return 2;
    }
    try {
        sim::loadProfile(options.profile);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brelk: cannot load profile: %s\n", e.what());
        return 2;
    }

    // Before any thread exists: the signals go to the signal thread only, and
    // a peer that closes its connection must not kill the process.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    signal(SIGPIPE, SIG_IGN);

    // The handheld lives until the process ends: console threads may still
    // be using it when WinMain returns (see the end of main).
    sim::Handheld* machine = nullptr;
    try {
        machine = new sim::Handheld(options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "brelk: cannot start the simulated handheld: %s\n", e.what());
        return 2;
    }
    sim::WindowSystem& screen = machine->windows();
    static host::Transcript transcript(stdout);
    screen.setObserver(&transcript);

    // The program hands the machine to a kernel: report, keep the image if
    // asked, and end (the simulation does not run Linux).
    machine->cpu().setHandOverHandler([machine, handoffImage,
                                       screenshotFile](const sim::Cpu::Departure& d) {
        for (const std::string& l : host::handOffReport(d))
            transcript.line("handoff", sim::codepage::utf8ToUtf16(l));
        int status = d.end == sim::Cpu::Departure::End::Kernel ? 0 : 1;
        if (status == 0 && !handoffImage.empty()) {
            const std::string error = host::writeHandOffImage(*machine, d, handoffImage);
            if (error.empty()) {
                transcript.line("handoff", sim::codepage::utf8ToUtf16("RAM image " + handoffImage +
                                                                      ", entry state " +
                                                                      handoffImage + ".json"));
            } else {
                std::fprintf(stderr, "brelk: hand-off image: %s\n", error.c_str());
                status = 1;
            }
        }
        // The program ends here: the screen (with its RAM page map) as it is.
        if (!screenshotFile.empty()) {
            const std::string error = host::saveScreenshot(*machine, screenshotFile);
            if (!error.empty()) std::fprintf(stderr, "brelk: screenshot: %s\n", error.c_str());
        }
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(status);
    });

    if (listen == ListenMode::Again) {
        machine->kernel().setThreadExitListener([&screen](bool acceptedConnection) {
            if (acceptedConnection) screen.pressButton(kListenButton);
        });
    }

    // Start-up actions: queued now, carried out by the dialog after its
    // initialisation (and so after the start-up script).
    if (listen != ListenMode::None) screen.pressButton(kListenButton);
    if (!runName.empty()) {
        screen.setControlText(kScriptField, sim::codepage::utf8ToUtf16(runName));
        screen.pressButton(kRunButton);
    }
    if (exitAfterStart) screen.closeDialog();

    std::thread(waitForSignals, signals, std::ref(screen)).detach();
    std::thread(readCommands, std::ref(*machine)).detach();

    char16_t commandLine[] = u"";
    const int result = WinMain(reinterpret_cast<HINSTANCE>(uintptr_t(0x00010000)), nullptr,
                               commandLine, kShowNormal);

    // The dialog has ended and with it the program's work. Console threads
    // may still be blocked in the network: the kernel closes their sockets,
    // and the process ends without running destructors, as a Windows CE
    // process ends with its threads still in it.
    screen.setObserver(nullptr); // what the shutdown itself causes is not shown
    int status = result;
    if (!screenshotFile.empty()) {
        const std::string error = host::saveScreenshot(*machine, screenshotFile);
        if (!error.empty()) {
            std::fprintf(stderr, "brelk: screenshot: %s\n", error.c_str());
            status = 1;
        }
    }
    machine->kernel().shutdown();
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}
