/*
 * Binds a throwaway TCP socket to loopback, reads back the port it was given, and closes it before
 * returning the number.
 */
#include "FreePort.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

std::uint16_t FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw std::runtime_error(std::string("FreeLoopbackPort: socket: ") + std::strerror(errno));
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    // getsockname runs only after a successful bind and overwrites the zero in addr.sin_port with
    // the assigned port.
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        // Saved first, since close() may change errno.
        int e = errno;
        close(fd);
        throw std::runtime_error(std::string("FreeLoopbackPort: bind: ") + std::strerror(e));
    }
    close(fd);
    return ntohs(addr.sin_port);
}

} // namespace testsupport
