// The kernel's record of the program's sockets: the host sockets open for it
// (winsock_api.cpp makes them), so that shutting the handheld down can
// unblock the threads waiting on them, and the ports that accepted
// connections hold.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

namespace sim {

class SocketServices {
  public:
    SocketServices() = default;
    SocketServices(const SocketServices&) = delete;
    SocketServices& operator=(const SocketServices&) = delete;

    // connectedPort: the local port of an accepted connection (0 otherwise).
    void registerSocket(int fd, uint16_t connectedPort);
    bool unregisterSocket(int fd);
    bool socketRegistered(int fd) const;
    // Whether an accepted connection that is still open holds the port.
    bool portHeldByConnection(uint16_t port) const;

  protected:
    // Shuts every socket down for reading and writing: a thread blocked in
    // a socket call returns. The sockets stay open.
    void shutDownSockets();
    // Closes every socket still registered.
    void closeSockets();

  private:
    mutable std::mutex socketLock_;
    std::map<int, uint16_t> sockets_;
};

} // namespace sim
