/*
 * Listens on a packet socket and answers each client's commands through the executor, with "quit"
 * going to the quit callback instead. One thread accepts, and every client is served on a thread
 * of its own in mClients, so the executor can be called from several threads at once and must do
 * its own locking. Stop ends the acceptor before the clients, so that none can be added while they
 * are being closed.
 */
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
    // Kept for Stop, which removes the file again. A socket file left by an earlier run is
    // unlinked first, because binding to an existing path fails.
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
    // A negative socket means not started or already stopped, so the destructor may follow an
    // explicit Stop.
    if (mSocket < 0)
        return;
    ::unlink(mPath.c_str());
    ::shutdown(mSocket, SHUT_RDWR);
    // The shutdown wakes the blocked accept. The socket is closed only after the join, or its
    // number could be reused while the acceptor still passes it to accept4.
    mAcceptor.join();
    ::close(mSocket);
    mSocket = -1;
    mClients.CloseAll();
}

void ControlServer::Accept()
{
    for (;;) {
        const int socket = ::accept4(mSocket, nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) {
            // These two concern a single attempt; an error such as the one Stop's shutdown causes
            // ends the thread.
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        mClients.Add(socket, [this](int client) { Serve(client); });
    }
}

void ControlServer::Serve(int socket)
{
    using Platform::Posix::ReceiveResult;
    std::vector<uint8_t> bytes;
    std::vector<int> descriptors;
    for (;;) {
        std::string reply;
        bool quit = false;
        switch (Platform::Posix::ReceivePacket(socket, kMaxCommand, 0, bytes, descriptors)) {
        case ReceiveResult::Closed:
        case ReceiveResult::Failed: return;
        // A malformed message costs only an error reply: the connection stays open for the next
        // command.
        case ReceiveResult::Truncated: reply = "error command too long"; break;
        case ReceiveResult::TooManyDescriptors: reply = "error a command takes no descriptors"; break;
        case ReceiveResult::Message: {
            const std::string command(bytes.begin(), bytes.end());
            if (command.empty()) {
                reply = "error empty command";
            } else if (command == "quit") {
                reply = "ok";
                quit = true;
            } else {
                reply = mExecutor(command);
            }
            break;
        }
        }
        const std::vector<uint8_t> out(reply.begin(), reply.end());
        if (!Platform::Posix::SendPacket(socket, out, {}))
            return;
        // Called after the reply is sent, so the client still hears "ok". It runs on a serving
        // thread, so the callback must not call Stop, which would wait for this very thread.
        if (quit)
            mOnQuit();
    }
}

} // namespace DriverHost
