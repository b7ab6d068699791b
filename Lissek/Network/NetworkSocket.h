#pragma once
// One IPv4 socket of the network transport: a stream (TCP) or a datagram (UDP) socket
// that binds with a port search, connects with a time-out, listens and accepts (a
// datagram listener through a handshake datagram that yields a per-peer socket), and
// sends and receives with bounded waits. Every operation answers a NetworkError; none
// throws.
//
//   QS::RCPtr<QS::LNetworkSocket> socketRCPtr = QS::LNetworkSocket::Create(QS::LNetworkSocket::kStream);
//   if (socketRCPtr && socketRCPtr->Connect(address, port, false, 2000000) == QS::NETWORK_NO_ERROR) ...
//
// Addresses and ports are in host byte order; time-outs count microseconds.
//
// Threading: any thread may call any operation. The send lock serialises Bind,
// Connect, Send and SendTo; the receive lock serialises the receiving calls and every
// change of the blocking option, so one thread may send while another receives.
#include <array>
#include <atomic>
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/System/LightLock.h"
#include "QSFramework/System/Mutex.h"
#include "QSFramework/Utilities/Storage/Array.h"
#include "QSFramework/Utilities/Storage/Buffer.h"
#include "QSFramework/Utilities/Storage/RCPtrArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

enum NetworkError : int32_t {
    NETWORK_NO_ERROR = 0,
    NETWORK_CONNECTION_FAILED = -100,
    NETWORK_ALREADY_CONNECTED = -101,
    NETWORK_BIND_FAILED = -102,
    NETWORK_ALREADY_BINDED = -103,
    NETWORK_SOCKET_NOT_SET_CORRECTLY = -104,
    NETWORK_SEND_FAILED = -105,
    NETWORK_RECEIVE_FAILED = -106,
    NETWORK_ALREADY_LISTENING = -107,
    NETWORK_LISTEN_FAILED = -108,
    NETWORK_ACCEPT_FAILED = -109,
    NETWORK_CONNECTION_CLOSED = -110,
    NETWORK_OBJECT_OUT_OF_MEMORY = -111,
    NETWORK_RECEIVE_TIMEOUT = -112,
};

// The value's name as in the enumeration; "Undefined Error" for any other value.
WString NetworkErrorToString(int32_t error);

// A hardware address, six bytes in wire order.
struct NetworkMACAddress {
    std::array<uint8_t, 6> bytes{};
    bool operator==(const NetworkMACAddress&) const = default;
};

class LNetworkSocket : public virtual LRefCountedObject {
public:
    static constexpr int32_t kStream = 0;
    static constexpr int32_t kDatagram = 1;
    static constexpr uint16_t kDefaultPort = 51000;
    static constexpr uint32_t kLoopbackAddress = 0x7F000001;

    // A socket of `kind` (kStream, kDatagram; any other kind makes no handle).
    explicit LNetworkSocket(int32_t kind);
    ~LNetworkSocket() override;
    LNetworkSocket(const LNetworkSocket&) = delete;
    LNetworkSocket& operator=(const LNetworkSocket&) = delete;

    // Empty when the object cannot be allocated.
    static RCPtr<LNetworkSocket> Create(int32_t kind);

    // Port 0 means 51000; with the search on (port 0 or allowSearch) a port in use
    // moves on to the next, at most 100 ports in all. A datagram listener compares
    // each incoming handshake with a private copy of `handshakeRCPtr`.
    int32_t Bind(uint32_t address, uint16_t port, bool allowSearch,
                 const ConstRCPtr<LIBuffer>& handshakeRCPtr = ConstRCPtr<LIBuffer>());
    int32_t Listen();
    // A stream listener's next connection, or a datagram listener's next handshake,
    // answered from a new per-peer socket.
    int32_t Accept(RCPtr<LNetworkSocket>& outSocketRCPtr, bool blocking);
    // Address 0 means 127.0.0.1, port 0 means 51000. A non-blocking connect waits
    // twice for half of `timeoutUs`.
    int32_t Connect(uint32_t address, uint16_t port, bool blocking, uint32_t timeoutUs);
    int32_t Send(const void* data, int32_t length, int32_t& bytesSent);
    int32_t SendTo(uint32_t address, uint16_t port, const void* data, int32_t length, int32_t& bytesSent);
    // One read. A non-blocking read with nothing waiting answers NETWORK_NO_ERROR with
    // 0 bytes; a stream whose peer closed answers NETWORK_CONNECTION_CLOSED.
    int32_t Receive(void* buffer, int32_t capacity, int32_t& bytesReceived, bool blocking);
    int32_t ReceiveFrom(void* buffer, int32_t capacity, int32_t& bytesReceived, uint32_t& senderAddress,
                        uint16_t& senderPort, bool blocking);

    // Data can be read: a connected socket that is not bound, or any datagram socket.
    bool WaitReadable(uint32_t timeoutUs);
    // A bound socket that is not connected has a pending connection or datagram.
    bool WaitForConnection(uint32_t timeoutUs);
    // Mode 0 readable, 1 writable, 2 writable without a pending socket error.
    bool Wait(uint32_t timeoutUs, int32_t mode);
    // The sockets of `sockets` that can be read, in their order; false when none
    // (or when the wait failed). At most 64 sockets are watched.
    static bool SelectReadable(const RCPtrArray<LNetworkSocket>& sockets, uint32_t timeoutUs,
                               RCPtrArray<LNetworkSocket>& outReadable);

    void SetBlocking(bool blocking);
    // Socket options by the platform's neutral names (Platform/Sockets.h).
    int32_t SetOption(int32_t level, int32_t option, const void* value, int32_t length);
    int32_t GetLocalAddress(uint32_t& outAddress, uint16_t& outPort);
    // The error of this thread's last failed socket call, as a Platform::SocketError
    // value (would-block, in-progress, address-in-use, other).
    static int32_t GetLastError();

    static int32_t GetLocalAddresses(Array<uint32_t>& outAddresses);
    static int32_t GetMacAddress(Array<NetworkMACAddress>& outAddresses);
    static int32_t GetPrimaryMacAddress(NetworkMACAddress& outAddress);
    static int32_t GetFirstMacAddress(NetworkMACAddress& outAddress);

    // The number of live handles in the process.
    static int32_t GetHandleCount();

    int32_t GetKind() const { return mKind; }
    uint32_t GetAddress() const { return mAddress; }
    uint16_t GetPort() const { return mPort; }
    bool IsConnected() const { return mConnected; }
    bool IsBound() const { return mBound; }
    bool IsListening() const { return mListening; }
    bool IsBlocking() const { return mBlocking; }
    bool IsValid() const { return mHandle >= 0; }

    // The send lock, which the connection holds around a header and its payload so
    // that no other message comes between them. Re-entrant: Send takes it again.
    Mutex& GetSendLock() { return mSendLock; }

private:
    // An accepted handle; connected and blocking.
    LNetworkSocket(intptr_t handle, int32_t kind, uint32_t peerAddress, uint16_t peerPort);
    // Sets the handle's blocking option; the flag changes only when the system took it.
    // Called under the receive lock.
    bool ApplyBlocking(bool blocking);
    int32_t AcceptStream(RCPtr<LNetworkSocket>& outSocketRCPtr, bool blocking);
    int32_t AcceptHandshake(RCPtr<LNetworkSocket>& outSocketRCPtr, bool blocking);

    intptr_t mHandle = -1;
    int32_t mKind = -1;
    std::atomic<uint32_t> mAddress{0};
    std::atomic<uint16_t> mPort{0};
    std::atomic<bool> mConnected{false};
    std::atomic<bool> mBound{false};
    std::atomic<bool> mListening{false};
    std::atomic<bool> mBlocking{true};
    Mutex mSendLock;
    ConstRCPtr<LIBuffer> mHandshakeRCPtr;
    LightLock mReceiveLock;
};

} // namespace QS
