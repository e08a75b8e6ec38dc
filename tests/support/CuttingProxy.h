#pragma once
// A TCP proxy on the loopback in front of a MySQL/MariaDB server (the test server), which loses
// connections at chosen moments of the protocol: for tests of what a client does when the connection is
// lost while a write is under way. Plain protocol only (the test server offers no TLS). It forwards on
// its own thread until it is destroyed.

#include <atomic>
#include <mutex>
#include <thread>

namespace vantrel::test {

class CuttingProxy {
public:
    // Listens on 127.0.0.1 at a free port; each connection is forwarded to 127.0.0.1:serverPort.
    explicit CuttingProxy(unsigned serverPort);
    ~CuttingProxy();
    CuttingProxy(const CuttingProxy&) = delete;
    CuttingProxy& operator=(const CuttingProxy&) = delete;

    unsigned port() const { return port_; }

    enum class Cut {
        BeforeTheServer, // the statement never reaches the server
        AfterTheServer,  // the server runs it and answers (with autocommit, once committed); the answer
                         // never reaches the client
    };
    // The next prepared statement a client executes (COM_STMT_EXECUTE) loses its connection, as `where`
    // says. Once only.
    void cutNextExecute(Cut where);
    // Closes every connection at once, as a server that restarts or drops idle sessions does.
    void cutAll();
    // While set, every new connection is closed as soon as it is accepted.
    void setRefusing(bool refusing) { refusing_ = refusing; }

private:
    void run();
    void wake();

    unsigned serverPort_;
    unsigned port_ = 0;
    int listener_ = -1;
    int wakeRead_ = -1, wakeWrite_ = -1;

    std::mutex mutex_; // guards the requests below
    enum class Request { None, CutBefore, CutAfter } nextExecute_ = Request::None;
    bool cutAll_ = false;
    bool stop_ = false;
    std::atomic<bool> refusing_ = false;

    std::thread thread_;
};

} // namespace vantrel::test
