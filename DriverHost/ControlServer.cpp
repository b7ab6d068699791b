#include "DriverHost/ControlServer.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "Platform/Paths.h"
#include "Platform/Posix/UnixSocket.h"

namespace DriverHost {

namespace {
constexpr size_t kMaxCommand = 256;
}

ControlServer::ControlServer(Executor executor, std::function<void()> onQuit)
    : mExecutor(std::move(executor)), mOnQuit(std::move(onQuit))
{
}

ControlServer::~ControlServer() { Stop(); }

std::string ControlServer::DefaultPath() { return Platform::RuntimeRoot() + "/host/control"; }

bool ControlServer::Start(const std::string& path)
{
    mPath = path;
    ::unlink(path.c_str());
    mSocket = Platform::Posix::ListenPacketSocket(path, 0660);
    if (mSocket < 0)
        return false;
    mAcceptor = std::thread([this] { Accept(); });
    return true;
}

void ControlServer::Stop()
{
    if (mSocket < 0)
        return;
    ::unlink(mPath.c_str());
    ::shutdown(mSocket, SHUT_RDWR);
    mAcceptor.join();
    ::close(mSocket);
    mSocket = -1;
    std::list<std::unique_ptr<Client>> clients;
    {
        std::lock_guard guard(mLock);
        clients.swap(mClients);
    }
    for (auto& client : clients) {
        ::shutdown(client->socket, SHUT_RDWR);
        client->thread.join();
        ::close(client->socket);
    }
}

void ControlServer::Accept()
{
    for (;;) {
        const int socket = ::accept4(mSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        auto client = std::make_unique<Client>();
        client->socket = socket;
        Client* raw = client.get();
        client->thread = std::thread([this, raw] { Serve(raw); });
        std::lock_guard guard(mLock);
        for (auto it = mClients.begin(); it != mClients.end();) {
            if ((*it)->done.load()) {
                (*it)->thread.join();
                ::close((*it)->socket);
                it = mClients.erase(it);
            } else {
                ++it;
            }
        }
        mClients.push_back(std::move(client));
    }
}

void ControlServer::Serve(Client* client)
{
    std::vector<uint8_t> bytes;
    std::vector<int> descriptors;
    for (;;) {
        const auto outcome = Platform::Posix::ReceivePacket(client->socket, kMaxCommand, 0, bytes, descriptors);
        if (outcome == Platform::Posix::ReceiveResult::Closed || outcome == Platform::Posix::ReceiveResult::Failed)
            break;
        std::string command(bytes.begin(), bytes.end());
        std::string reply;
        bool quit = false;
        if (outcome == Platform::Posix::ReceiveResult::Truncated) {
            reply = "error command too long";
        } else if (command == "quit") {
            reply = "ok";
            quit = true;
        } else {
            reply = mExecutor(command);
        }
        const std::vector<uint8_t> out(reply.begin(), reply.end());
        if (!Platform::Posix::SendPacket(client->socket, out, {}))
            break;
        if (quit)
            mOnQuit();
    }
    client->done.store(true);
}

} // namespace DriverHost
