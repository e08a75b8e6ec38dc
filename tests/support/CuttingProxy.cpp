/*
 * Forwards loopback TCP connections to a MySQL/MariaDB server from one thread, whose poll loop
 * watches a wake pipe, the listener and the two sockets of each link. Other threads leave their
 * requests (cut the next execute, cut all, stop) under mutex_ and write a byte to the pipe so the
 * loop wakes and reads them under the same lock. Bytes from the server are forwarded as they
 * arrive, but bytes from the client are gathered into whole protocol packets, so that a
 * COM_STMT_EXECUTE can be spotted and then either dropped together with its link, or forwarded
 * with the server's answer marked to be discarded.
 */
#include "support/CuttingProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <iterator>
#include <list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace vantrel::test {

namespace {

// Command byte of COM_STMT_EXECUTE, the first byte of its packet's payload.
constexpr unsigned char kComStmtExecute = 0x17;

sockaddr_in loopback(unsigned port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    return a;
}

// Loops because send may write fewer bytes than asked for. MSG_NOSIGNAL makes a peer that has gone
// return an error instead of raising SIGPIPE, which would end the test process. Returns false on
// an error or a zero-byte write.
bool sendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// One client's connection and the proxy's own to the server.
struct Link {
    int client = -1, server = -1;
    std::string fromClient;   // bytes of a client packet not yet complete
    bool cutOnAnswer = false; // the server's next bytes end the link, unforwarded
    // Erasing a Link from the list, or clearing the list, closes both of its connections.
    ~Link() {
        ::close(client);
        if (server >= 0) ::close(server);
    }
};

} // namespace

// Binding to port 0 lets the system choose a free port, which getsockname then reads back. The
// thread is started last, after every descriptor it polls has been set.
CuttingProxy::CuttingProxy(unsigned serverPort) : serverPort_(serverPort) {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = loopback(0);
    socklen_t len = sizeof a;
    int wakePipe[2];
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&a), len) != 0 ||
        ::listen(listener_, 8) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &len) != 0 ||
        ::pipe(wakePipe) != 0)
        throw std::runtime_error("cutting proxy: cannot listen on the loopback");
    port_ = ntohs(a.sin_port);
    wakeRead_ = wakePipe[0];
    wakeWrite_ = wakePipe[1];
    thread_ = std::thread([this] { run(); });
}

// stop_ is set under the lock and then the loop is woken, because its poll otherwise waits
// forever. The thread is joined before the descriptors it polls are closed.
CuttingProxy::~CuttingProxy() {
    {
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake();
    thread_.join();
    ::close(listener_);
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void CuttingProxy::wake() {
    const char byte = 0;
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &byte, 1);
}

void CuttingProxy::cutNextExecute(Cut where) {
    const std::lock_guard lock(mutex_);
    // Whichever link sends the next execute packet takes the request.
    nextExecute_ = where == Cut::BeforeTheServer ? Request::CutBefore : Request::CutAfter;
}

void CuttingProxy::cutAll() {
    {
        const std::lock_guard lock(mutex_);
        cutAll_ = true;
    }
    wake();
    // Returns once the proxy has closed them, so that the caller's next step meets closed connections.
    for (;;) {
        {
            const std::lock_guard lock(mutex_);
            if (!cutAll_) return;
        }
        std::this_thread::yield();
    }
}

void CuttingProxy::run() {
    std::list<Link> links;
    // A 64 KiB read buffer shared by all links; each recv uses it only until the data is forwarded
    // or appended.
    std::vector<char> buffer(size_t(1) << 16);
    for (;;) {
        // Rebuilt on every pass because links come and go: entries 0 and 1 are the pipe and the
        // listener, then each link's client and server at 2+2k and 3+2k, the order the loop below
        // walks.
        std::vector<pollfd> fds{{wakeRead_, POLLIN, 0}, {listener_, POLLIN, 0}};
        for (const Link& link : links) {
            fds.push_back({link.client, POLLIN, 0});
            fds.push_back({link.server, POLLIN, 0});
        }
        // A failed poll, such as one interrupted by a signal, is simply retried.
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        {
            const std::lock_guard lock(mutex_);
            if (stop_) return;
            // Clearing the list closes every socket through the Link destructors. The loop then
            // goes back to poll, because the fds array no longer matches the list; clearing
            // cutAll_ is what releases cutAll().
            if (cutAll_) {
                links.clear();
                cutAll_ = false;
                char drained[64];
                [[maybe_unused]] const ssize_t n = ::read(wakeRead_, drained, sizeof drained);
                continue;
            }
        }
        // Drains the wake bytes so the pipe does not keep making poll return at once.
        if (fds[0].revents) {
            char drained[64];
            [[maybe_unused]] const ssize_t n = ::read(wakeRead_, drained, sizeof drained);
        }
        // A new connection is dropped at once, closing the client, while refusing or when the
        // server cannot be reached. The loop then polls again instead of reading fds for links it
        // does not list.
        if (fds[1].revents & POLLIN) {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client >= 0) {
                Link& link = links.emplace_back();
                link.client = client;
                link.server = ::socket(AF_INET, SOCK_STREAM, 0);
                const sockaddr_in server = loopback(serverPort_);
                if (refusing_ ||
                    ::connect(link.server, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0)
                    links.pop_back();
            }
            continue; // the list changed: poll again
        }
        size_t i = 2;
        // i advances with the iterator, so fds[i] and fds[i + 1] stay the client and the server of
        // the current link.
        for (auto link = links.begin(); link != links.end(); i += 2) {
            bool alive = true;
            if (fds[i + 1].revents) { // the server speaks
                const ssize_t n = ::recv(link->server, buffer.data(), buffer.size(), 0);
                // A closed or failed read, an answer marked to be cut, or a failed forward ends
                // the link; a marked answer is discarded without reaching the client.
                alive = n > 0 && !link->cutOnAnswer && sendAll(link->client, buffer.data(), size_t(n));
            }
            if (alive && fds[i].revents) { // the client speaks: whole packets are forwarded, one by one
                const ssize_t n = ::recv(link->client, buffer.data(), buffer.size(), 0);
                alive = n > 0;
                if (alive) link->fromClient.append(buffer.data(), size_t(n));
                std::string& in = link->fromClient;
                // A packet is a 3-byte little-endian length, a sequence byte, then the payload.
                // Example: 05 00 00 00 17 followed by four more bytes has length 5, sequence 0 and
                // command 0x17, and it is handled once 9 bytes are buffered.
                while (alive && in.size() >= 4) {
                    const size_t length = size_t(std::uint8_t(in[0])) | size_t(std::uint8_t(in[1])) << 8 |
                                          size_t(std::uint8_t(in[2])) << 16;
                    // An incomplete packet stays in fromClient until the next recv completes it.
                    if (in.size() < 4 + length) break;
                    // A command opens a new exchange, numbered 0.
                    const bool execute = in[3] == 0 && length > 0 && std::uint8_t(in[4]) == kComStmtExecute;
                    Request request = Request::None;
                    if (execute) {
                        const std::lock_guard lock(mutex_);
                        // std::exchange takes the request and resets it in the same step, so only
                        // one execute is cut.
                        request = std::exchange(nextExecute_, Request::None);
                    }
                    // The execute packet is never forwarded and its link is closed.
                    if (request == Request::CutBefore) {
                        alive = false;
                        break;
                    }
                    link->cutOnAnswer = request == Request::CutAfter;
                    alive = sendAll(link->server, in.data(), 4 + length);
                    in.erase(0, 4 + length);
                }
            }
            // erase returns the following link, so the walk goes on while i still advances by one
            // link.
            link = alive ? std::next(link) : links.erase(link);
        }
    }
}

} // namespace vantrel::test
