// The remote console: waits for one telnet connection, greets it with a
// description of the device and serves command lines until the client leaves
// or types QUIT. While the connection lasts, netOutput is the console output
// hook, so every console text of the program, from any thread, reaches it;
// the connection is the thread's stop source, so that the client can stop a
// long command; and another client that connects is told that the console
// is busy.
#include "console/console.h"

#include <atomic>
#include <cstring>
#include <exception>
#include <string>

#include "board/frame_buffer.h"
#include "console/connection.h"
#include "console/terminal.h"
#include "memory/coproc.h"
#include "memory/cpuid.h"
#include "memory/translate.h"
#include "output/format.h"
#include "output/output.h"
#include "output/stop.h"
#include "platform/devmem.h"
#include "platform/thread.h"
#include "script/script.h"

std::atomic<ws::SOCKET> connSocket{ws::INVALID_SOCKET};

namespace {

// Guards the connection that netOutput writes to, so that it cannot end
// while a text is being handed to it.
plat::Mutex outputLock;
ConsoleConnection* activeConnection = nullptr;

// Wide to narrow in the device's ANSI code page, blanks for what it cannot
// represent.
std::string toNarrow(const char16_t* wide) {
    std::string out;
    if (!wide) return out;
    const int length = int(std::char_traits<char16_t>::length(wide));
    if (length == 0) return out;
    const int size = WideCharToMultiByte(CP_ACP, 0, wide, length, nullptr, 0, " ", nullptr);
    if (size <= 0) return out;
    out.resize(size_t(size));
    const int written =
        WideCharToMultiByte(CP_ACP, 0, wide, length, out.data(), size, " ", nullptr);
    out.resize(written > 0 ? size_t(written) : 0);
    // No terminator was asked for; drop any that the conversion wrote anyway.
    while (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out;
}

// Peer address in dotted form and its port, for the status and log lines.
struct Peer {
    char address[16];
    int port;
};

// Reports an error on the console while the connection can still take it.
template <class... A> void report(const char16_t* format, const A&... a) {
    try {
        conAlert(format, a...);
    } catch (const OutputGone&) {
    }
}

// virtToPhys for the banner: a translation table that cannot be read (its
// base register pointing nowhere, say) gives the unmapped value, and the
// fault is reported after the line.
uint32_t bannerV2P(uint32_t va, bool& faulted, uint32_t& where) {
    try {
        return virtToPhys(va);
    } catch (const dev::AccessFault& fault) {
        faulted = true;
        where = fault.address;
        return 0xFFFFFFFF;
    }
}

void printBanner() {
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(&version);
    WCHAR platformType[128] = {}; // 256 bytes
    WCHAR oemInfo[128] = {};
    SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof platformType, platformType, 0);
    SystemParametersInfoW(SPI_GETOEMINFO, sizeof oemInfo, oemInfo, 0);
    platformType[127] = 0;
    oemInfo[127] = 0;
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    conPrintf(u"Welcome, this is GNU/Brelk running on WindowsCE v%d.%d\n%s\n%s\n"
              u"Minimal virtual address: %08x, maximal virtual address: %08x",
              version.dwMajorVersion, version.dwMinorVersion, platformType, oemInfo,
              system.lpMinimumApplicationAddress, system.lpMaximumApplicationAddress);

    // What cannot be read is named unknown; the banner goes on.
    bool faulted = false;
    uint32_t where = 0;
    std::string cpu = "unknown", mode = "unknown";
    try {
        cpu = cpuIdText(cpRead(15, 0));
        mode = cpuModeName(cpuGetPSR() & 0x1F);
    } catch (const dev::AccessFault& fault) {
        faulted = true;
        where = fault.address;
    }
    conPrintf(u"CPU is %hs running in %hs mode\nEnter 'HELP' for a short command summary.\n",
              cpu.c_str(), mode.c_str());
    if (faulted) conAlert(u"<0>Access fault at address %08x", where);
    conPrintf(u"-----------------");

    // The display driver's raw frame buffer and its game-API description;
    // a driver that does not answer a query leaves its record zeroed.
    const FrameBufferQuery fb = queryFrameBufferDriver();
    faulted = false;
    const uint32_t rawPhys = bannerV2P(fb.raw.pFramePointer, faulted, where);
    conPrintf(u"%hs", rawFrameBufferLine(fb.raw, rawPhys));
    if (faulted) conAlert(u"<0>Access fault at address %08x", where);
    faulted = false;
    const uint32_t gxPhys = bannerV2P(fb.gx.pvFrameBuffer, faulted, where);
    conPrintf(u"%hs", gxFrameBufferLine(fb.gx, gxPhys));
    if (faulted) conAlert(u"<0>Access fault at address %08x", where);
}

// The prompt for command n, at most 16 characters, in narrow form (the low
// byte of each character).
void makePrompt(int32_t n, char (&prompt)[17]) {
    const fmt::Arg args[] = {fmt::Arg(n)};
    const std::u16string wide = fmt::formatWide(u"Brelk(%d)# ", args, 16);
    size_t i = 0;
    for (; i < wide.size() && i < 16; ++i)
        prompt[i] = char(wide[i] & 0xFF);
    prompt[i] = 0;
}

// One line read by the terminal: run, refused, or stopped at the client's
// request. False after QUIT.
bool runLine(ConsoleConnection& connection, brelkTerminal& terminal, int32_t n) {
    if (terminal.lineRefused()) {
        conAlert(u"<0>line %d: Line longer than %d characters refused", n,
                 int32_t(brelkTerminal::maxLineLength));
        return true;
    }
    connection.commandBegins();
    try {
        return executeLine(terminal.getLine(), n);
    } catch (const CommandStopped&) {
        // The command, and a script it was part of, has ended; what it held
        // was given back on the way. A client that is behind does not wait
        // for the rest of its output to hear that; one that has gone hears
        // nothing.
        connection.commandStopped();
        if (connection.open()) conAlert(u"<6>line %d: Command stopped", n);
        return true;
    }
}

// The command loop on the terminal, until the client leaves, types QUIT or
// the connection breaks.
void commandLoop(ConsoleConnection& connection) {
    printBanner();
    brelkNetworkTerminal terminal(connection);
    terminal.sendTelnetOptions();
    for (int32_t n = 1; connection.open(); ++n) {
        char prompt[17];
        makePrompt(n, prompt);
        if (!terminal.readLine(prompt)) break;
        const bool goOn = runLine(connection, terminal, n);
        connection.lineDone();
        if (!goOn) break;
    }
}

// The line a client gets while another one is served: that the console is
// busy and since when (the moment that connection was accepted, in the
// device's UTC time).
std::string busyLine(const SYSTEMTIME& since) {
    const fmt::Arg args[] = {fmt::Arg(since.wYear),   fmt::Arg(since.wMonth),
                             fmt::Arg(since.wDay),    fmt::Arg(since.wHour),
                             fmt::Arg(since.wMinute), fmt::Arg(since.wSecond)};
    return fmt::formatNarrow("The console has been busy with another connection since "
                             "%04d-%02d-%02d %02d:%02d:%02d UTC\r\n",
                             args);
}

// While a connection is served, the listening socket stays open: every other
// client that connects is given the busy line and closed, instead of being
// refused without a word. The listener is closed when the gate goes, so
// that the next client is served only after Listen was pressed again.
class BusyGate {
  public:
    BusyGate(ws::SOCKET listener, const SYSTEMTIME& since)
        : listener_(listener), line_(busyLine(since)), thread_([this] { turnAway(); }) {}
    ~BusyGate() { close(); }
    BusyGate(const BusyGate&) = delete;
    BusyGate& operator=(const BusyGate&) = delete;

    void close() {
        if (!thread_.joinable()) return;
        stopping_ = true;
        // Ends the wait in accept: shutting a listener down does that on
        // some stacks, closing it on others.
        ws::shutdown(listener_, ws::SD_BOTH);
        ws::closesocket(listener_);
        thread_.join();
    }

  private:
    void turnAway() {
        while (!stopping_) {
            ws::sockaddr_in remote{};
            int remoteLength = sizeof remote;
            const ws::SOCKET s = ws::accept(listener_, &remote, &remoteLength);
            if (s == ws::INVALID_SOCKET) return; // closed, or cannot accept: refused from now on
            const char* dotted = ws::inet_ntoa(remote.sin_addr);
            logAppend(u"Connection from %hs:%d turned away: the console is busy",
                      dotted ? dotted : "", int32_t(ws::ntohs(remote.sin_port)));
            ConsoleConnection busy(s);
            busy.write(line_.data(), line_.size());
            busy.close();
        }
    }

    ws::SOCKET listener_;
    const std::string line_;
    std::atomic<bool> stopping_{false};
    plat::Thread thread_;
};

void serve(const Peer& peer, ws::SOCKET accepted, BusyGate& gate) {
    ConsoleConnection connection(accepted);
    {
        plat::Lock<plat::Mutex> guard(outputLock);
        activeConnection = &connection;
        connSocket = accepted;
    }
    outputHook = netOutput;
    // Whatever goes wrong on this thread is reported (while the client can
    // still read it), and the connection still ends properly: the hook is
    // removed and the port freed for the next client.
    try {
        const StopScope stops(connection);
        commandLoop(connection);
    } catch (const OutputGone&) {
        // The client has gone or stopped reading; nothing can be reported
        // to it.
    } catch (const dev::AccessFault& fault) {
        report(u"<0>Access fault at address %08x", fault.address);
    } catch (const std::exception& e) {
        report(u"<0>Console failed: %hs", e.what());
    } catch (...) {
        report(u"<0>Console failed");
    }
    OutputHookFn mine = netOutput;
    outputHook.compare_exchange_strong(mine, nullptr);
    {
        plat::Lock<plat::Mutex> guard(outputLock);
        activeConnection = nullptr;
        connSocket = ws::INVALID_SOCKET;
    }
    const ConsoleConnection::State state = connection.state();
    connection.close();
    gate.close();
    if (state == ConsoleConnection::State::Stalled)
        logAppend(u"Connection from %hs:%d stopped reading for %d ms, closed", peer.address,
                  peer.port, int32_t(consoleSettings.sendTimeoutMs));
    logAppend(u"Connection from %hs:%d terminated", peer.address, peer.port);
    logStatus(u"");
}

} // namespace

void consoleAttach(ConsoleConnection* connection) {
    plat::Lock<plat::Mutex> guard(outputLock);
    activeConnection = connection;
}

void netOutput(const char16_t* text, const char16_t* caption) {
    std::string out;
    if (caption) {
        out = toNarrow(caption);
        out += ": ";
    }
    out += toNarrow(text);
    // A text that ends in a tab continues the line.
    if (!out.empty() && out.back() == '\t')
        out.pop_back();
    else
        out += '\n';

    // LF -> CR LF. A text longer than the device's 300-byte buffer goes out
    // whole: nothing is cut.
    std::string wire;
    wire.reserve(out.size() + out.size() / 8 + 2);
    for (const char c : out) {
        if (c == '\n') wire += '\r';
        wire += c;
    }

    bool stop = false;
    {
        plat::Lock<plat::Mutex> guard(outputLock);
        if (!activeConnection) return;
        // One text is appended whole, so texts of two threads never mix.
        if (!activeConnection->write(wire.data(), wire.size()))
            stop = activeConnection->ownedByCaller();
    }
    // The console is gone: a command it runs stops at its next output
    // instead of running on for nobody. Other threads' texts are dropped.
    if (stop) throw OutputGone{};
}

DWORD consoleServer(LPVOID portParameter) {
    const uint16_t port = uint16_t(reinterpret_cast<uintptr_t>(portParameter));

    ws::SOCKET listener = ws::socket(ws::AF_INET, ws::SOCK_STREAM, 0);
    if (listener == ws::INVALID_SOCKET) {
        conAlert(u"<0>Failed to create socket");
        return 0;
    }
    ws::sockaddr_in local{};
    local.sin_family = ws::AF_INET;
    local.sin_port = ws::htons(port);
    local.sin_addr.s_addr = ws::inet_addr("0.0.0.0");
    if (ws::bind(listener, &local, sizeof local) == ws::SOCKET_ERROR) {
        conAlert(u"<0>Failed to bind socket");
        ws::closesocket(listener);
        logStatus(u"");
        return 0;
    }
    logStatus(u"Waiting for connection ...");
    if (ws::listen(listener, 1) == ws::SOCKET_ERROR) {
        conAlert(u"<0>Connection failed");
        ws::closesocket(listener);
        logStatus(u"");
        return 0;
    }

    ShowCursor(TRUE);
    HCURSOR previousCursor = GetCursor();
    SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    ws::sockaddr_in remote{};
    int remoteLength = sizeof remote;
    ws::SOCKET accepted = ws::accept(listener, &remote, &remoteLength);
    SetCursor(previousCursor);
    if (accepted == ws::INVALID_SOCKET) {
        conAlert(u"<0>Connection failed");
        ws::closesocket(listener);
        logStatus(u"");
        return 0;
    }
    Peer peer{};
    const char* dotted = ws::inet_ntoa(remote.sin_addr);
    std::strncpy(peer.address, dotted ? dotted : "", sizeof peer.address - 1);
    peer.port = ws::ntohs(remote.sin_port);
    logStatus(u"Connect from %hs:%d", peer.address, peer.port);
    logAppend(u"Incoming connection from %hs:%d", peer.address, peer.port);

    SYSTEMTIME since{};
    GetSystemTime(&since);
    BusyGate gate(listener, since);
    serve(peer, accepted, gate);
    return 0;
}
