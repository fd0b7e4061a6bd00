/*
 * Keeps a locked map from host socket descriptor to the port an accepted connection holds, 0 for
 * other sockets. Shutting the sockets down wakes threads blocked on them but leaves the
 * descriptors open and recorded; closing them also empties the map.
 */
#include "sim/os/socket_services.h"

#include <sys/socket.h>
#include <unistd.h>

namespace sim {

void SocketServices::registerSocket(int fd, uint16_t connectedPort) {
    std::lock_guard lock(socketLock_);
    sockets_[fd] = connectedPort;
}

bool SocketServices::unregisterSocket(int fd) {
    std::lock_guard lock(socketLock_);
    return sockets_.erase(fd) > 0;
}

bool SocketServices::socketRegistered(int fd) const {
    std::lock_guard lock(socketLock_);
    return sockets_.count(fd) > 0;
}

bool SocketServices::portHeldByConnection(uint16_t port) const {
    std::lock_guard lock(socketLock_);
    for (const auto& [fd, p] : sockets_)
        if (p == port) return true;
    return false;
}

void SocketServices::shutDownSockets() {
    std::lock_guard lock(socketLock_);
    for (const auto& [fd, port] : sockets_)
        ::shutdown(fd, SHUT_RDWR);
}

void SocketServices::closeSockets() {
    std::lock_guard lock(socketLock_);
    for (const auto& [fd, port] : sockets_)
        ::close(fd);
    // Emptied under the same lock, since the host may give a closed descriptor's number to another
    // file.
    sockets_.clear();
}

} // namespace sim
