// The remote console: waits for one telnet connection, greets it with a
// description of the device and serves command lines until the client leaves
// or types QUIT. While the connection lasts, netOutput is the console output
// hook, so every console text of the program, from any thread, reaches it.
#include "console/console.h"

#include <cstring>
#include <mutex>
#include <string>

#include "console/terminal.h"
#include "memory/coproc.h"
#include "memory/cpuid.h"
#include "memory/translate.h"
#include "script/script.h"
#include "shell/output/output.h"

ws::SOCKET connSocket = ws::INVALID_SOCKET;

namespace {

// Held around a whole netOutput, so that texts written by two threads at once
// never interleave on the wire, and around closing the connection, so that no
// text is sent on a socket that is being closed.
std::mutex outputLock;

// Narrow text per piece, before the line ends are expanded.
constexpr size_t pieceSize = 300;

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

// Sends one piece of narrow text with its LF expanded to CR LF. False when
// the connection is broken.
bool sendPiece(const char* text, size_t length) {
    char wire[pieceSize * 2];
    size_t n = 0;
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n') wire[n++] = '\r';
        wire[n++] = text[i];
    }
    size_t sent = 0;
    while (sent < n) {
        const int r = ws::send(connSocket, wire + sent, int(n - sent), 0);
        if (r <= 0) return false;
        sent += size_t(r);
    }
    return true;
}

// Peer address in dotted form and its port, for the status and log lines.
struct Peer {
    char address[16];
    int port;
};

// Closes the connection under the output lock: a text being sent by another
// thread finishes first, and later ones find no socket.
void closeConnection() {
    std::lock_guard<std::mutex> guard(outputLock);
    ws::closesocket(connSocket);
    connSocket = ws::INVALID_SOCKET;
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

    const std::string cpu = cpuIdText(cpRead(15, 0));
    const char* mode = cpuModeName(cpuGetPSR() & 0x1F);
    conPrintf(u"CPU is %hs running in %hs mode\nEnter 'HELP' for a short command summary.\n",
              cpu.c_str(), mode);
    conPrintf(u"-----------------");

    // The display driver's raw frame buffer and its game-API description;
    // a driver that does not answer a query leaves its record zeroed.
    RawFrameBufferInfo raw{};
    HDC dc = GetDC(nullptr);
    ExtEscape(dc, GETRAWFRAMEBUFFER, 0, nullptr, sizeof raw, reinterpret_cast<char*>(&raw));
    ReleaseDC(nullptr, dc);
    conPrintf(u"FB1: form=%d bpp=%d fbaddr=%08X/%08X x=%d/%d y=%d/%d", raw.wFormat, raw.wBPP,
              raw.pFramePointer, virtToPhys(raw.pFramePointer), raw.cxPixels, raw.cxStride,
              raw.cyPixels, raw.cyStride);

    GXDeviceInfo gx{};
    gx.idVersion = 100;
    dc = GetDC(nullptr);
    ExtEscape(dc, GETGXINFO, 0, nullptr, sizeof gx, reinterpret_cast<char*>(&gx));
    ReleaseDC(nullptr, dc);
    conPrintf(u"FB0: form=%d bpp=%d fbaddr=%08X/%08X x=%d/%d y=%d/%d", gx.ffFormat, gx.cBPP,
              gx.pvFrameBuffer, virtToPhys(gx.pvFrameBuffer), gx.cxWidth, gx.cbStride, gx.cyHeight,
              gx.cbStride);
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

void serve(const Peer& peer) {
    outputHook = netOutput;
    printBanner();
    {
        brelkNetworkTerminal terminal(connSocket);
        terminal.sendTelnetOptions();
        for (int32_t n = 1;; ++n) {
            char prompt[17];
            makePrompt(n, prompt);
            if (!terminal.readLine(prompt)) break;
            if (!executeLine(terminal.getLine(), n)) break;
        }
    }
    outputHook = nullptr;
    closeConnection();
    logAppend(u"Connection from %hs:%d terminated", peer.address, peer.port);
    logStatus(u"");
}

} // namespace

void netOutput(const char16_t* text, const char16_t* caption) {
    std::lock_guard<std::mutex> guard(outputLock);
    if (connSocket == ws::INVALID_SOCKET) return;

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

    // A text longer than one piece goes out in several pieces; nothing is
    // cut. Once the peer has gone the sends fail, and the rest is dropped:
    // the command goes on, and the console loop notices at its next read.
    for (size_t at = 0; at < out.size(); at += pieceSize) {
        const size_t length = out.size() - at < pieceSize ? out.size() - at : pieceSize;
        if (!sendPiece(out.data() + at, length)) return;
    }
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
    {
        std::lock_guard<std::mutex> guard(outputLock);
        connSocket = accepted;
    }

    Peer peer{};
    const char* dotted = ws::inet_ntoa(remote.sin_addr);
    std::strncpy(peer.address, dotted ? dotted : "", sizeof peer.address - 1);
    peer.port = ws::ntohs(remote.sin_port);
    logStatus(u"Connect from %hs:%d", peer.address, peer.port);
    logAppend(u"Incoming connection from %hs:%d", peer.address, peer.port);

    // A second client is refused until Listen is pressed again.
    ws::closesocket(listener);

    serve(peer);
    return 0;
}
