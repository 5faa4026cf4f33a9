#pragma once
// A station that accepts connections on 127.0.0.1 and never answers: an open to it waits for
// the engine's own bound. Connections are held until the server is destroyed.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class StallingServer {
  public:
    StallingServer();
    ~StallingServer();
    StallingServer(const StallingServer&) = delete;
    StallingServer& operator=(const StallingServer&) = delete;
    std::string url() const; // http://127.0.0.1:PORT/stall
    int accepted() const { return accepted_.load(); }

  private:
    int listenFd_ = -1;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<int> accepted_{0};
    std::vector<int> clients_; // accept thread only, closed after it is joined
    std::thread thread_;
};

} // namespace testsupport
