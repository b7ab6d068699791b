#include "DriverHost/ConnectionThreads.h"

#include <sys/socket.h>
#include <unistd.h>

namespace DriverHost {

ConnectionThreads::~ConnectionThreads() { CloseAll(); }

void ConnectionThreads::Add(int socket, Serve serve)
{
    std::lock_guard guard(mLock);
    for (auto it = mConnections.begin(); it != mConnections.end();) {
        if ((*it)->done) {
            (*it)->thread.join();
            it = mConnections.erase(it);
        } else {
            ++it;
        }
    }
    auto connection = std::make_unique<Connection>();
    connection->socket = socket;
    Connection* raw = connection.get();
    // The thread's end waits for this lock, so the entry is in the list before then.
    raw->thread = std::thread([this, raw, serve = std::move(serve)] {
        serve(raw->socket);
        std::lock_guard ended(mLock);
        ::close(raw->socket);
        raw->socket = -1;
        raw->done = true;
    });
    mConnections.push_back(std::move(connection));
}

void ConnectionThreads::CloseAll()
{
    std::list<std::unique_ptr<Connection>> connections;
    {
        std::lock_guard guard(mLock);
        connections.swap(mConnections);
        // Under the lock: a socket whose serving has ended is closed, and its number
        // may already be another's.
        for (const auto& connection : connections)
            if (connection->socket >= 0)
                ::shutdown(connection->socket, SHUT_RDWR);
    }
    for (const auto& connection : connections)
        connection->thread.join();
}

} // namespace DriverHost
