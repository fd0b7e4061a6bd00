// The Windows CE sockets library (platform/wince/winsock.h) over the host's
// sockets. Open sockets are registered with the kernel, so that shutting the
// handheld down closes them and unblocks the threads waiting on them.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/sim/handheld.h"
#include "platform/sim/kernel.h"

// The host may define the byte order conversions as macros.
#undef htons
#undef ntohs
#undef htonl
#undef ntohl
// The library's own names for these constants take over from the host's.
#undef AF_INET
#undef SOCK_STREAM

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
    if (kernel()->portHeldByConnection(::ntohs(address->sin_port))) return SOCKET_ERROR;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    ::sockaddr_in a;
    toHost(*address, a);
    return ::bind(fd, reinterpret_cast<const ::sockaddr*>(&a), sizeof a) == 0 ? 0 : SOCKET_ERROR;
}

int listen(SOCKET s, int backlog) {
    if (!known(s)) return SOCKET_ERROR;
    return ::listen(int(s), backlog) == 0 ? 0 : SOCKET_ERROR;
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
    return n < 0 ? SOCKET_ERROR : int(n);
}

int recv(SOCKET s, char* buffer, int length, int flags) {
    if (!known(s) || length < 0 || (length > 0 && !buffer)) return SOCKET_ERROR;
    ssize_t n;
    do {
        n = ::recv(int(s), buffer, size_t(length), flags & (MSG_OOB | MSG_PEEK));
    } while (n < 0 && errno == EINTR);
    return n < 0 ? SOCKET_ERROR : int(n);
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
