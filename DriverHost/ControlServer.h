#pragma once
// The driver host's control socket: one command per message and exactly one reply to
// each (DriverHost::Execute), and "quit", which ends the host. A message that is no
// command (empty, too long, or with descriptors) is answered with an error. Only the
// host's own user and group may connect.
#include <functional>
#include <string>
#include <thread>

#include "DriverHost/ConnectionThreads.h"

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
    void Accept();
    void Serve(int socket);

    Executor mExecutor;
    std::function<void()> mOnQuit;
    std::string mPath;
    int mSocket = -1;
    std::thread mAcceptor;
    ConnectionThreads mClients;
};

} // namespace DriverHost
