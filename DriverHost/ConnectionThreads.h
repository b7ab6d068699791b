#pragma once
// The connections a listening socket of the driver host has accepted, each served on a
// thread of its own. A connection's socket is closed the moment its serving ends, so
// no peer is left waiting on a connection nobody reads any more; the threads that
// have ended are joined when the next connection comes.
//
//   ConnectionThreads connections;
//   connections.Add(accepted, [](int socket) { /* receive and answer until the end */ });
//   ...
//   connections.CloseAll(); // once nothing adds any more
//
// Threading: Add and CloseAll from any thread, never from a serving thread.
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace DriverHost {

class ConnectionThreads {
public:
    using Serve = std::function<void(int socket)>;

    ConnectionThreads() = default;
    ~ConnectionThreads();
    ConnectionThreads(const ConnectionThreads&) = delete;
    ConnectionThreads& operator=(const ConnectionThreads&) = delete;

    // Takes the socket; `serve` runs on a thread of its own and returns when the
    // connection is over.
    void Add(int socket, Serve serve);
    // Ends every connection (a receive blocked in `serve` returns) and waits for them.
    void CloseAll();

private:
    struct Connection {
        int socket; // -1 once closed; under mLock
        bool done = false;
        std::thread thread;
    };

    std::mutex mLock;
    std::list<std::unique_ptr<Connection>> mConnections;
};

} // namespace DriverHost
