#pragma once
// A server on the loopback that takes connections and never says a word: the kernel completes each
// connection on the listening socket, nothing ever reads or answers. Closed with the object.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace vantrel::test {

// A socket listening on the loopback at a port the system chose: its descriptor, and the port in `port`.
// Throws when there is none; the caller closes it.
inline int listenOnLoopback(unsigned& port, int backlog = 8) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), len) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("cannot listen on the loopback");
    }
    port = ntohs(a.sin_port);
    return fd;
}

class SilentServer {
public:
    SilentServer() : fd_(listenOnLoopback(port_)) {}
    ~SilentServer() { ::close(fd_); }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    unsigned port() const { return port_; }

private:
    unsigned port_ = 0; // before fd_, which fills it in
    int fd_ = -1;
};

} // namespace vantrel::test
