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

struct in_addr {
    uint32_t s_addr; // network byte order
};
struct sockaddr_in {
    int16_t sin_family;
    uint16_t sin_port; // network byte order
    in_addr sin_addr;
    char sin_zero[8];
};

struct WSADATA {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[257];
    char szSystemStatus[129];
};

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
uint16_t htons(uint16_t value);
uint16_t ntohs(uint16_t value);
uint32_t inet_addr(const char* text);
// Dotted form in a buffer owned by the library (per thread).
const char* inet_ntoa(in_addr address);

} // namespace ws
