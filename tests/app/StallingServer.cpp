/*
 * Listens on a loopback port and runs one thread that accepts connections and keeps them open
 * without reading from them or writing to them. The constructor binds and listens before it starts
 * the thread, so url() names a reachable port as soon as the object exists. The destructor stops
 * and joins the thread first, then closes the sockets it collected.
 */
#include "StallingServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

StallingServer::StallingServer() {
    listenFd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname below reads the choice back into addr.
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (listenFd_ < 0 || bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        listen(listenFd_, 16) != 0 ||
        getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        throw std::runtime_error("stalling server: cannot listen on 127.0.0.1");
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] {
        while (!stopping_.load()) {
            pollfd p{listenFd_, POLLIN, 0};
            // The 50 ms timeout bounds how long the destructor's join waits for the loop to notice
            // stopping_.
            if (poll(&p, 1, 50) > 0) {
                const int fd = accept(listenFd_, nullptr, nullptr);
                if (fd >= 0) {
                    clients_.push_back(fd);
                    ++accepted_;
                }
            }
        }
    });
}

StallingServer::~StallingServer() {
    stopping_ = true;
    thread_.join();
    for (int fd : clients_)
        close(fd);
    close(listenFd_);
}

std::string StallingServer::url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/stall";
}

} // namespace testsupport
