// An X display of a test's own in front of a real X server: each client
// connection is passed on to the server, or dropped or refused as the test
// asks, to make the moments that a busy or resetting server makes by chance.
// It listens on the display's abstract socket only, so it leaves no file.
#pragma once

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ProxyDisplay {
public:
    enum class Action {
        PassOn,  // to the server behind
        Drop,    // closed unanswered, as a reset drops a connection being set up
        Refuse,  // answered with a failed setup that gives the reason
    };
    // What to do with a connection as it sends its setup: the connections
    // before it counted from 0, and whether every connection that had been
    // set up has closed since the last one sent its setup.
    using Rule = std::function<Action(int index, bool allLeft)>;

    // A server that resets when its last client leaves: a connection that
    // sends its setup after every set-up client has left is dropped. (A
    // server that notices a client leave and a new one come in the same turn
    // of its loop resets, and drops the new one; here that turn lasts until
    // the next connection comes.)
    static Rule ResetsWhenTheLastClientLeaves() {
        return [](int, bool allLeft) { return allLeft ? Action::Drop : Action::PassOn; };
    }

    // upstreamDisplay as ":N", a server of this machine.
    ProxyDisplay(const std::string& upstreamDisplay, Rule rule, std::string reason = "")
        : upstream_("/tmp/.X11-unix/X" + upstreamDisplay.substr(1)), rule_(std::move(rule)), reason_(std::move(reason)) {
        if (pipe(wake_) != 0) return;
        for (int n = 4600 + getpid() % 300; n < 4600 + getpid() % 300 + 200 && listener_ < 0; ++n) {
            const std::string name = "/tmp/.X11-unix/X" + std::to_string(n);
            if (access(name.c_str(), F_OK) == 0 || access(("/tmp/.X" + std::to_string(n) + "-lock").c_str(), F_OK) == 0)
                continue;
            const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address = Abstract(name);
            if (bind(fd, reinterpret_cast<sockaddr*>(&address), Length(name)) == 0 && listen(fd, 64) == 0) {
                listener_ = fd;
                display_ = ":" + std::to_string(n);
            } else {
                close(fd);
            }
        }
        if (listener_ >= 0) thread_ = std::thread([this] { Serve(); });
    }
    ~ProxyDisplay() {
        if (thread_.joinable()) {
            char c = 0;
            ssize_t ignored = write(wake_[1], &c, 1);
            (void)ignored;
            thread_.join();
        }
        for (Link& link : links_) Close(link);
        if (listener_ >= 0) close(listener_);
        close(wake_[0]);
        close(wake_[1]);
    }
    ProxyDisplay(const ProxyDisplay&) = delete;
    ProxyDisplay& operator=(const ProxyDisplay&) = delete;

    // The display name ":N", empty when no display number was free.
    const std::string& Display() const { return display_; }

    // What happened to each connection, in order: "passed on", "dropped",
    // "refused".
    std::vector<std::string> Log() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return log_;
    }

private:
    struct Link {
        int client = -1;
        int server = -1;
        int index = 0;
        bool setupSent = false;
        bool established = false;
    };

    static sockaddr_un Abstract(const std::string& name) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path + 1, name.data(), name.size());
        return address;
    }
    static socklen_t Length(const std::string& name) {
        return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    }

    void Close(Link& link) {
        if (link.client >= 0) close(link.client);
        if (link.server >= 0) close(link.server);
        link.client = link.server = -1;
        if (link.established && --established_ == 0) allLeft_ = true;
        link.established = false;
    }

    void Note(const char* what) {
        std::lock_guard<std::mutex> lock(mutex_);
        log_.push_back(what);
    }

    // A failed setup as the server sends it, in the client's byte order.
    void SendRefusal(int fd, char byteOrder) {
        std::string reply(8, '\0');
        const std::size_t padded = (reason_.size() + 3) / 4 * 4;
        const auto put16 = [&](std::size_t at, std::uint16_t value) {
            reply[at] = static_cast<char>(byteOrder == 'B' ? value >> 8 : value & 0xFF);
            reply[at + 1] = static_cast<char>(byteOrder == 'B' ? value & 0xFF : value >> 8);
        };
        reply[1] = static_cast<char>(reason_.size());
        put16(2, 11);
        put16(6, static_cast<std::uint16_t>(padded / 4));
        reply += reason_ + std::string(padded - reason_.size(), '\0');
        ssize_t ignored = write(fd, reply.data(), reply.size());
        (void)ignored;
    }

    // Moves what one side sent to the other, with the file descriptors that
    // came with it (the toolkit hands the server shared memory so); false
    // once the link is done.
    bool Pass(Link& link, bool fromClient) {
        char buffer[65536];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 16)];
        iovec data{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = recvmsg(fromClient ? link.client : link.server, &message, MSG_CMSG_CLOEXEC);
        if (n <= 0) return false;
        std::vector<int> fds;
        for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c))
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS)
                for (std::size_t i = 0; i < (c->cmsg_len - CMSG_LEN(0)) / sizeof(int); ++i)
                    fds.push_back(reinterpret_cast<const int*>(CMSG_DATA(c))[i]);
        const bool passed = Forward(link, fromClient, buffer, static_cast<std::size_t>(n), fds);
        for (const int fd : fds) close(fd);
        return passed;
    }

    bool Forward(Link& link, bool fromClient, const char* buffer, std::size_t n, const std::vector<int>& fds) {
        if (fromClient && !link.setupSent) {
            link.setupSent = true;
            const Action action = rule_(link.index, allLeft_);
            allLeft_ = false;
            if (action == Action::Drop) {
                Note("dropped");
                return false;
            }
            if (action == Action::Refuse) {
                Note("refused");
                SendRefusal(link.client, buffer[0]);
                return false;
            }
            Note("passed on");
        }
        if (!fromClient && !link.established && buffer[0] == 1) {
            link.established = true;
            ++established_;
        }
        const int to = fromClient ? link.server : link.client;
        for (std::size_t done = 0; done < n;) {
            iovec data{const_cast<char*>(buffer) + done, n - done};
            msghdr message{};
            message.msg_iov = &data;
            message.msg_iovlen = 1;
            alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * 16)];
            if (done == 0 && !fds.empty()) {
                message.msg_control = control;
                message.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
                cmsghdr* c = CMSG_FIRSTHDR(&message);
                c->cmsg_level = SOL_SOCKET;
                c->cmsg_type = SCM_RIGHTS;
                c->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
                std::memcpy(CMSG_DATA(c), fds.data(), sizeof(int) * fds.size());
            }
            const ssize_t w = sendmsg(to, &message, MSG_NOSIGNAL);
            if (w <= 0) return false;
            done += static_cast<std::size_t>(w);
        }
        return true;
    }

    void Serve() {
        int accepted = 0;
        for (;;) {
            std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
            for (const Link& link : links_) {
                fds.push_back({link.client, POLLIN, 0});
                fds.push_back({link.server, POLLIN, 0});
            }
            if (poll(fds.data(), fds.size(), -1) < 0) continue;
            if (fds[0].revents) return;
            // Leaving clients first, then the new ones, as a server's turn.
            for (std::size_t i = 0; i < links_.size(); ++i) {
                for (const bool fromClient : {true, false}) {
                    const short events = fds[2 + 2 * i + (fromClient ? 0 : 1)].revents;
                    if (links_[i].client >= 0 && events && !Pass(links_[i], fromClient)) Close(links_[i]);
                }
            }
            std::erase_if(links_, [](const Link& link) { return link.client < 0; });
            if (fds[1].revents & POLLIN) {
                Link link;
                link.client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
                link.index = accepted++;
                link.server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::memcpy(address.sun_path, upstream_.c_str(), upstream_.size() + 1);
                if (link.client >= 0 &&
                    connect(link.server, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
                    links_.push_back(link);
                else
                    Close(link);
            }
        }
    }

    std::string upstream_;
    Rule rule_;
    std::string reason_;
    int wake_[2] = {-1, -1};
    int listener_ = -1;
    std::string display_;
    std::thread thread_;
    std::vector<Link> links_;
    int established_ = 0;
    bool allLeft_ = false;
    mutable std::mutex mutex_;
    std::vector<std::string> log_;
};
