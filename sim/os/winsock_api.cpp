// The Windows CE sockets library (platform/wince/winsock.h) over the host's
// sockets. Open sockets are registered with the kernel, so that shutting the
// handheld down closes them and unblocks the threads waiting on them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "sim/handheld.h"
#include "sim/os/kernel.h"

// The host may define the byte order conversions as macros.
#undef htons
#undef ntohs
#undef htonl
#undef ntohl
// The host's values of the names that the library defines as well.
namespace host {
constexpr int solSocket = SOL_SOCKET;
constexpr int soKeepalive = SO_KEEPALIVE;
constexpr int soSndtimeo = SO_SNDTIMEO;
constexpr int soRcvtimeo = SO_RCVTIMEO;
constexpr int ipprotoTcp = IPPROTO_TCP;
constexpr int tcpNodelay = TCP_NODELAY;
} // namespace host

// The library's own names for these constants take over from the host's.
#undef AF_INET
#undef SOCK_STREAM
#undef SOL_SOCKET
#undef SO_KEEPALIVE
#undef SO_SNDTIMEO
#undef SO_RCVTIMEO
#undef IPPROTO_TCP
#undef TCP_NODELAY

#include "platform/wince/winsock.h"

namespace {

sim::Kernel* kernel() {
    sim::Handheld* m = sim::Handheld::current();
    return m ? &m->kernel() : nullptr;
}

// Only sockets this library made are passed to the host.
bool known(ws::SOCKET s) {
    sim::Kernel* k = kernel();
    return k && s >= 0 && s <= 0x7FFFFFFF && k->socketRegistered(int(s));
}

void toHost(const ws::sockaddr_in& in, ::sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = PF_INET;
    out.sin_port = in.sin_port;
    out.sin_addr.s_addr = in.sin_addr.s_addr;
}

// The error of this thread's last failed call, as WSAGetLastError reports it.
thread_local int lastError = 0;

int fail(int code) {
    lastError = code;
    return ws::SOCKET_ERROR;
}

// The host's errno in the library's terms. A blocking call that ran into its
// SO_SNDTIMEO or SO_RCVTIMEO reports EAGAIN on the host.
int failFromErrno() {
    switch (errno) {
    case EAGAIN: return fail(ws::WSAETIMEDOUT);
    case ECONNRESET: return fail(ws::WSAECONNRESET);
    case EPIPE: return fail(ws::WSAECONNABORTED);
    case ENOTCONN: return fail(ws::WSAENOTCONN);
    case ETIMEDOUT: return fail(ws::WSAETIMEDOUT);
    default: return fail(ws::WSAECONNABORTED);
    }
}

// The address that a bind to every interface is given instead. A developer's
// machine is not a handheld on a USB cable: the listener stays on loopback
// unless the front-end was told to open it wider.
uint32_t anyAddress() {
    sim::Handheld* m = sim::Handheld::current();
    ::in_addr a{};
    if (m && ::inet_pton(PF_INET, m->options().listenAddress.c_str(), &a) == 1) return a.s_addr;
    return ::htonl(0x7F000001);
}

// Milliseconds as the host's timeval (0: no time limit).
::timeval toTimeval(uint32_t ms) {
    ::timeval tv{};
    tv.tv_sec = time_t(ms / 1000);
    tv.tv_usec = suseconds_t((ms % 1000) * 1000);
    return tv;
}

// A socket that cannot listen fails as on the handheld, where the program
// can say only that it failed; the operator of the host also learns where
// and why, on standard error.
void cannotListen(const ::sockaddr_in& a, const char* why) {
    char address[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(PF_INET, &a.sin_addr, address, sizeof address);
    std::fprintf(stderr, "brelk: cannot listen on %s port %u: %s\n", address,
                 unsigned(::ntohs(a.sin_port)), why);
}

uint16_t localPort(int fd) {
    ::sockaddr_in a{};
    socklen_t len = sizeof a;
    if (::getsockname(fd, reinterpret_cast<::sockaddr*>(&a), &len) != 0) return 0;
    return ::ntohs(a.sin_port);
}

} // namespace

namespace ws {

int WSAStartup(WORD version, WSADATA* data) {
    if (!kernel()) return -1;
    if (data) {
        std::memset(data, 0, sizeof *data);
        data->wVersion = version;
        data->wHighVersion = 0x0202;
        std::snprintf(data->szDescription, sizeof data->szDescription, "WinSock 2.2");
        std::snprintf(data->szSystemStatus, sizeof data->szSystemStatus, "Running");
    }
    return 0;
}

int WSACleanup() {
    return kernel() ? 0 : SOCKET_ERROR;
}

SOCKET socket(int family, int type, int protocol) {
    sim::Kernel* k = kernel();
    if (!k || family != AF_INET || type != SOCK_STREAM) return INVALID_SOCKET;
    const int fd = ::socket(PF_INET, ::SOCK_STREAM | SOCK_CLOEXEC, protocol);
    if (fd < 0) return INVALID_SOCKET;
    k->registerSocket(fd, 0);
    return fd;
}

int bind(SOCKET s, const sockaddr_in* address, int length) {
    if (!known(s) || !address || length < int(sizeof(sockaddr_in))) return SOCKET_ERROR;
    const int fd = int(s);
    // A listener may take the port again as soon as the last connection on it
    // has ended (its closing handshake may still linger on the host), but not
    // while a connection on it is open or another socket listens on it.
    ::sockaddr_in a;
    toHost(*address, a);
    if (address->sin_addr.s_addr == 0) a.sin_addr.s_addr = anyAddress();
    if (kernel()->portHeldByConnection(::ntohs(address->sin_port))) {
        cannotListen(a, "a connection on this port is still open");
        return SOCKET_ERROR;
    }
    const int on = 1;
    ::setsockopt(fd, host::solSocket, SO_REUSEADDR, &on, sizeof on);
    if (::bind(fd, reinterpret_cast<const ::sockaddr*>(&a), sizeof a) == 0) return 0;
    cannotListen(a, std::strerror(errno));
    return SOCKET_ERROR;
}

int listen(SOCKET s, int backlog) {
    if (!known(s)) return SOCKET_ERROR;
    if (::listen(int(s), backlog) == 0) return 0;
    const int error = errno;
    ::sockaddr_in a{};
    socklen_t len = sizeof a;
    ::getsockname(int(s), reinterpret_cast<::sockaddr*>(&a), &len);
    cannotListen(a, std::strerror(error));
    return SOCKET_ERROR;
}

SOCKET accept(SOCKET s, sockaddr_in* address, int* length) {
    if (!known(s)) return INVALID_SOCKET;
    ::sockaddr_in a{};
    socklen_t len = sizeof a;
    int fd;
    do {
        fd = ::accept4(int(s), reinterpret_cast<::sockaddr*>(&a), &len, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return INVALID_SOCKET;
    // The handheld's stack holds a few tens of kilobytes of what is sent
    // before a send waits, not the megabytes a host's stack grows to.
    const int sendBuffer = 64 * 1024;
    ::setsockopt(fd, host::solSocket, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
    sim::Kernel* k = kernel();
    if (!k) {
        ::close(fd);
        return INVALID_SOCKET;
    }
    k->registerSocket(fd, localPort(fd));
    k->markConnectionAccepted();
    if (address && length && *length >= int(sizeof(sockaddr_in))) {
        std::memset(address, 0, sizeof *address);
        address->sin_family = AF_INET;
        address->sin_port = a.sin_port;
        address->sin_addr.s_addr = a.sin_addr.s_addr;
        *length = sizeof(sockaddr_in);
    }
    return fd;
}

int closesocket(SOCKET s) {
    sim::Kernel* k = kernel();
    if (!k || s < 0 || s > 0x7FFFFFFF || !k->unregisterSocket(int(s))) return SOCKET_ERROR;
    return ::close(int(s)) == 0 ? 0 : SOCKET_ERROR;
}

int send(SOCKET s, const char* buffer, int length, int flags) {
    if (!known(s) || length < 0 || (length > 0 && !buffer)) return SOCKET_ERROR;
    ssize_t n;
    do {
        n = ::send(int(s), buffer, size_t(length), MSG_NOSIGNAL | (flags & MSG_OOB));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? failFromErrno() : int(n);
}

int recv(SOCKET s, char* buffer, int length, int flags) {
    if (!known(s) || length < 0 || (length > 0 && !buffer)) return SOCKET_ERROR;
    ssize_t n;
    do {
        n = ::recv(int(s), buffer, size_t(length), flags & (MSG_OOB | MSG_PEEK));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? failFromErrno() : int(n);
}

int setsockopt(SOCKET s, int level, int name, const char* value, int length) {
    if (!known(s) || !value) return fail(WSAENOTCONN);
    const int fd = int(s);
    if (level == SOL_SOCKET && (name == SO_SNDTIMEO || name == SO_RCVTIMEO)) {
        if (length < int(sizeof(DWORD))) return fail(WSAENOTCONN);
        DWORD ms;
        std::memcpy(&ms, value, sizeof ms);
        const ::timeval tv = toTimeval(ms);
        const int hostName = name == SO_SNDTIMEO ? host::soSndtimeo : host::soRcvtimeo;
        return ::setsockopt(fd, host::solSocket, hostName, &tv, sizeof tv) == 0 ? 0
                                                                                : failFromErrno();
    }
    if (length < int(sizeof(int))) return fail(WSAENOTCONN);
    int on;
    std::memcpy(&on, value, sizeof on);
    on = on != 0;
    if (level == SOL_SOCKET && name == SO_KEEPALIVE)
        return ::setsockopt(fd, host::solSocket, host::soKeepalive, &on, sizeof on) == 0
                   ? 0
                   : failFromErrno();
    if (level == IPPROTO_TCP && name == TCP_NODELAY)
        return ::setsockopt(fd, host::ipprotoTcp, host::tcpNodelay, &on, sizeof on) == 0
                   ? 0
                   : failFromErrno();
    return fail(WSAENOTCONN);
}

int shutdown(SOCKET s, int how) {
    if (!known(s)) return fail(WSAENOTCONN);
    const int hostHow = how == SD_RECEIVE ? SHUT_RD : how == SD_SEND ? SHUT_WR : SHUT_RDWR;
    return ::shutdown(int(s), hostHow) == 0 ? 0 : failFromErrno();
}

int WSAIoctl(SOCKET s, DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength,
             DWORD* returned, void* overlapped, void* completion) {
    if (!known(s) || code != SIO_KEEPALIVE_VALS || !in || inLength < sizeof(tcp_keepalive))
        return fail(WSAENOTCONN);
    tcp_keepalive values;
    std::memcpy(&values, in, sizeof values);
    const int fd = int(s);
    const int on = values.onoff != 0;
    if (::setsockopt(fd, host::solSocket, host::soKeepalive, &on, sizeof on) != 0)
        return failFromErrno();
    if (on) {
        // Whole seconds on the host; the stack's own probe count stands in for
        // the device's fixed number of probes.
        const int idle = int((values.keepalivetime + 999) / 1000);
        const int interval = int((values.keepaliveinterval + 999) / 1000);
        const int probes = 5;
        if (::setsockopt(fd, host::ipprotoTcp, TCP_KEEPIDLE, &idle, sizeof idle) != 0 ||
            ::setsockopt(fd, host::ipprotoTcp, TCP_KEEPINTVL, &interval, sizeof interval) != 0 ||
            ::setsockopt(fd, host::ipprotoTcp, TCP_KEEPCNT, &probes, sizeof probes) != 0)
            return failFromErrno();
    }
    if (returned) *returned = 0;
    return 0;
}

int WSAGetLastError() {
    return lastError;
}

uint16_t htons(uint16_t value) {
    return uint16_t((value >> 8) | (value << 8));
}
uint16_t ntohs(uint16_t value) {
    return uint16_t((value >> 8) | (value << 8));
}

uint32_t inet_addr(const char* text) {
    return text ? ::inet_addr(text) : INADDR_NONE;
}

const char* inet_ntoa(in_addr address) {
    thread_local char buffer[16];
    const uint8_t* b = reinterpret_cast<const uint8_t*>(&address.s_addr);
    std::snprintf(buffer, sizeof buffer, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return buffer;
}

} // namespace ws
