// Windows CE sockets library (WINSOCK), over the host's sockets where simulated.
// The calls live in namespace ws so that they never clash with a host's own
// socket declarations.
#pragma once

#include "platform/wince/types.h"

namespace ws {

using SOCKET = intptr_t;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;
constexpr int AF_INET = 2;
constexpr int SOCK_STREAM = 1;

// setsockopt levels and options (values of the WINSOCK headers).
constexpr int SOL_SOCKET = 0xFFFF;
constexpr int SO_KEEPALIVE = 0x0008;
constexpr int SO_SNDTIMEO = 0x1005; // DWORD, milliseconds; 0 waits for ever
constexpr int SO_RCVTIMEO = 0x1006; // DWORD, milliseconds; 0 waits for ever
constexpr int IPPROTO_TCP = 6;
constexpr int TCP_NODELAY = 0x0001; // BOOL

// shutdown directions.
constexpr int SD_RECEIVE = 0;
constexpr int SD_SEND = 1;
constexpr int SD_BOTH = 2;

// WSAGetLastError codes that callers tell apart.
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAECONNABORTED = 10053;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAESHUTDOWN = 10058;
constexpr int WSAETIMEDOUT = 10060;

// WSAIoctl: keepalive probes on a connection, times in milliseconds.
constexpr DWORD SIO_KEEPALIVE_VALS = 0x98000004;
struct tcp_keepalive {
    uint32_t onoff;
    uint32_t keepalivetime;     // idle time before the first probe
    uint32_t keepaliveinterval; // between unanswered probes
};
static_assert(sizeof(tcp_keepalive) == 12);

struct in_addr {
    uint32_t s_addr; // network byte order
};
struct sockaddr_in {
    int16_t sin_family;
    uint16_t sin_port; // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};
static_assert(sizeof(sockaddr_in) == 16);

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
    uint16_t iMaxSockets;
    uint16_t iMaxUdpDg;
    DWORD lpVendorInfo; // device address
};
static_assert(sizeof(WSADATA) == 400);

int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
SOCKET socket(int family, int type, int protocol);
int bind(SOCKET s, const sockaddr_in* address, int length);
int listen(SOCKET s, int backlog);
SOCKET accept(SOCKET s, sockaddr_in* address, int* length);
int closesocket(SOCKET s);
// A send to a peer that has gone fails with SOCKET_ERROR; it never ends the process.
int send(SOCKET s, const char* buffer, int length, int flags);
int recv(SOCKET s, char* buffer, int length, int flags);
// A send or receive that times out (SO_SNDTIMEO, SO_RCVTIMEO) fails with
// WSAETIMEDOUT; a send may also return fewer bytes than asked for.
int setsockopt(SOCKET s, int level, int name, const char* value, int length);
int shutdown(SOCKET s, int how);
int WSAIoctl(SOCKET s, DWORD code, const void* in, DWORD inLength, void* out, DWORD outLength,
             DWORD* returned, void* overlapped, void* completion);
// The error of the calling thread's last failed socket call.
int WSAGetLastError();
uint16_t htons(uint16_t value);
uint16_t ntohs(uint16_t value);
uint32_t inet_addr(const char* text);
// Dotted form in a buffer owned by the library (per thread).
const char* inet_ntoa(in_addr address);

} // namespace ws
