#pragma once
// A control filter that answers from a script instead of the driver, published where
// the driver host publishes the real one, for what the mixer's driver never does: its
// sample-rate list is one fixed rate and its buffer-size range moves only in its
// default, so a list that changes between its entries or a range with new limits can
// only be told this way. Every property read goes to the test's handler; the
// device-control event that the server enables can be set from the test.
//
//   ScriptedControlFilter filter([&](const ScriptedControlFilter::Read& read, std::span<uint8_t> data) {
//       ... fill data, answer a status
//   });
//   QS::RCPtr<LDriver> driver(new LDriver(filter.Path(), &receiver));
//   filter.SignalChange();
//
// Threading: the handler runs on the filter's own thread, one request at a time.
#include <atomic>
#include <cstring>
#include <functional>
#include <mutex>
#include <poll.h>
#include <span>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Pardune/ServerApp/KsRequests.h"
#include "Pardune/Unit/DriverTestSupport.h"
#include "Platform/DeviceNotification.h"
#include "Platform/Posix/DeviceIoWire.h"
#include "Platform/Posix/UnixSocket.h"
#include "QSFramework/Utilities/Storage/LittleEndian.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace TestSupport {

class ScriptedControlFilter {
public:
    struct Read {
        KsRequests::GuidBytes set{};
        uint32_t id = 0;
        uint32_t index = 0; // of an indexed request; 0 otherwise
    };
    // Fills `data` (zeroed, the size the server asked for) and answers the status.
    using Handler = std::function<int32_t(const Read& read, std::span<uint8_t> data)>;

    explicit ScriptedControlFilter(Handler handler) : mHandler(std::move(handler))
    {
        const std::string folder = Platform::DeviceInterfaceFolder(kTopologyCategory);
        mPath = folder + "/scripted" + kControlFilterReference;
        if (Platform::Posix::MakeFolders(folder, 0755))
            mListener = Platform::Posix::ListenPacketSocket(mPath, 0600);
        if (mListener >= 0)
            mThread = std::thread([this] { Serve(); });
    }
    ~ScriptedControlFilter()
    {
        mStopping.store(true);
        if (mListener >= 0)
            ::shutdown(mListener, SHUT_RDWR);
        if (mThread.joinable())
            mThread.join();
        if (mListener >= 0)
            ::close(mListener);
        std::lock_guard guard(mLock);
        if (mChangeEvent >= 0)
            ::close(mChangeEvent);
    }
    ScriptedControlFilter(const ScriptedControlFilter&) = delete;
    ScriptedControlFilter& operator=(const ScriptedControlFilter&) = delete;

    QS::WString Path() const { return QS::WString(mPath.c_str()); }

    // Sets the device-control event the server enabled; false before it has.
    bool SignalChange()
    {
        std::lock_guard guard(mLock);
        const uint64_t one = 1;
        return mChangeEvent >= 0 && ::write(mChangeEvent, &one, sizeof one) == sizeof one;
    }

private:
    void Serve()
    {
        while (!mStopping.load()) {
            const int connection = ::accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0)
                return;
            ServeConnection(connection);
            ::close(connection);
        }
    }

    void ServeConnection(int connection)
    {
        for (;;) {
            pollfd readable{connection, POLLIN, 0};
            if (mStopping.load())
                return;
            if (::poll(&readable, 1, 50) <= 0)
                continue;
            std::vector<uint8_t> message;
            std::vector<int> descriptors;
            if (Platform::Posix::ReceivePacket(connection, 70000, 8, message, descriptors) !=
                Platform::Posix::ReceiveResult::Message)
                return;
            const std::vector<uint8_t> reply = Answer(message, descriptors);
            if (!Platform::Posix::SendPacket(connection, reply, {}))
                return;
        }
    }

    std::vector<uint8_t> Answer(const std::vector<uint8_t>& message, std::vector<int>& descriptors)
    {
        Platform::Posix::WireRequest wire;
        if (!Platform::Posix::DecodeRequest(message, descriptors.size(), 65536, 8, wire) ||
            wire.input.size() < KsRequests::kIdentifierSize) {
            for (int fd : descriptors)
                ::close(fd);
            return Platform::Posix::EncodeReply(wire.kind == Platform::Posix::WireKind::Open ? 0 : -1, 0, {});
        }
        Read read;
        std::memcpy(read.set.data(), wire.input.data(), read.set.size());
        read.id = QS::LoadLE32(wire.input.data() + 16);
        if (wire.input.size() >= KsRequests::kIndexedIdentifierSize)
            read.index = QS::LoadLE32(wire.input.data() + 24);
        const uint32_t flags = QS::LoadLE32(wire.input.data() + 20);

        if (wire.code == KsRequests::kIoctlEnableEvent || wire.code == KsRequests::kIoctlDisableEvent) {
            std::lock_guard guard(mLock);
            const bool changeEvent = read.set == KsRequests::kDeviceControlSet;
            for (int fd : descriptors) {
                if (changeEvent && wire.code == KsRequests::kIoctlEnableEvent && mChangeEvent < 0)
                    mChangeEvent = fd;
                else
                    ::close(fd);
            }
            return Platform::Posix::EncodeReply(0, 0, {});
        }
        for (int fd : descriptors)
            ::close(fd);
        std::vector<uint8_t> data(wire.output.size(), 0);
        if (wire.code != KsRequests::kIoctlProperty || flags != KsRequests::kPropertyGet)
            return Platform::Posix::EncodeReply(int32_t(0xC0000010), 0, data);
        const int32_t status = mHandler(read, data);
        return Platform::Posix::EncodeReply(status, status >= 0 ? uint32_t(data.size()) : 0, data);
    }

    Handler mHandler;
    std::string mPath;
    int mListener = -1;
    std::thread mThread;
    std::atomic<bool> mStopping{false};
    std::mutex mLock;
    int mChangeEvent = -1;
};

} // namespace TestSupport
