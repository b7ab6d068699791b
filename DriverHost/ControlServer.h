#pragma once
// The driver host's control socket: one command per message, one reply per command
// (DriverHost::Execute), and "quit", which ends the host. Only the host's own user and
// group may connect.
#include <atomic>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace DriverHost {

class ControlServer {
public:
    using Executor = std::function<std::string(const std::string& command)>;

    ControlServer(Executor executor, std::function<void()> onQuit);
    ~ControlServer();
    ControlServer(const ControlServer&) = delete;
    ControlServer& operator=(const ControlServer&) = delete;

    bool Start(const std::string& path);
    void Stop();

    static std::string DefaultPath();

private:
    struct Client {
        int socket;
        std::thread thread;
        std::atomic<bool> done{false};
    };
    void Accept();
    void Serve(Client* client);

    Executor mExecutor;
    std::function<void()> mOnQuit;
    std::string mPath;
    int mSocket = -1;
    std::thread mAcceptor;
    std::mutex mLock;
    std::list<std::unique_ptr<Client>> mClients;
};

} // namespace DriverHost
