#pragma once

// A server on 127.0.0.1 that takes TCP connections and never answers: a
// client's connect waits for it until the client gives up, or until the
// test drops the connection.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace cep::test {

class TSilentServer {
  public:
    TSilentServer() {
        FListener = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(FListener, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(FListener, 4) != 0 ||
            ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("no listening socket on 127.0.0.1");
        FPort = ntohs(address.sin_port);
    }
    ~TSilentServer() {
        Hang();
        ::close(FListener);
    }
    TSilentServer(const TSilentServer&) = delete;
    TSilentServer& operator=(const TSilentServer&) = delete;

    int Port() const { return FPort; }
    /// True while a client is connected and still waiting for an answer
    /// (it has sent its request, and not given up).
    bool ClientWaiting() {
        if (FClient < 0)
            FClient = ::accept4(FListener, nullptr, nullptr, SOCK_NONBLOCK);
        char byte;
        return FClient >= 0 && ::recv(FClient, &byte, 1, MSG_PEEK | MSG_DONTWAIT) > 0;
    }
    /// Drops the client's connection: its call fails at once.
    void Hang() {
        if (FClient >= 0)
            ::close(FClient);
        FClient = -1;
    }

  private:
    int FListener = -1, FClient = -1, FPort = 0;
};

}  // namespace cep::test
