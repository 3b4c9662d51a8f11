// A server of the desktop suite's own on the loopback, to see whether a
// page of the program reaches the network.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace desktop {

// A server on the loopback that counts the connections made to it, and
// answers each with an empty page, or with body of the type given.
class LoopbackServer {
public:
    explicit LoopbackServer(const std::string& type = "text/html", const std::string& body = "")
        : reply_("HTTP/1.0 200 OK\r\nContent-Type: " + type + "\r\nContent-Length: " + std::to_string(body.size()) +
                 "\r\n\r\n" + body) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener_, 64) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        accepting_ = std::thread([this] {
            while (!stop_) {
                pollfd ready{listener_, POLLIN, 0};
                if (poll(&ready, 1, 50) <= 0) continue;
                const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                if (connection < 0) continue;
                ++connections_;
                char request[512];
                pollfd readable{connection, POLLIN, 0};
                if (poll(&readable, 1, 500) > 0) (void)!read(connection, request, sizeof request);
                (void)!write(connection, reply_.data(), reply_.size());
                close(connection);
            }
        });
    }
    ~LoopbackServer() {
        stop_ = true;
        if (accepting_.joinable()) accepting_.join();
        close(listener_);
    }
    int Port() const { return port_; }
    int Connections() const { return connections_; }

private:
    const std::string reply_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::thread accepting_;
};

}  // namespace desktop
