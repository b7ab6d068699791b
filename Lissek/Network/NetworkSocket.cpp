/*
 * Wraps one system socket, stream or datagram, and turns the system's results into NETWORK_ codes.
 * A server calls Bind, Listen and Accept, which hands out a new connected socket per peer; a
 * client calls Connect; both ends then use Send and Receive. Datagram sockets can also exchange
 * data without a connection through SendTo and ReceiveFrom. mBound and mConnected decide which
 * calls are allowed. mSendLock serialises senders and mReceiveLock serialises receivers, but both
 * directions share one blocking mode, so the mode a receive asks for also governs how a later send
 * reacts to a full buffer.
 */
#include "Lissek/Network/NetworkSocket.h"

#include <cstring>
#include <vector>

#include "Platform/Sockets.h"

namespace QS {
namespace {

// Live handles in the process. The system's socket layer needs no start or clean-up
// here; the count is what tells whether any socket is alive.
std::atomic<int32_t> gHandleCount{0};

// Stalled sends wait in bounded steps, so a peer that stops reading costs a sender at
// most this long per step.
constexpr uint32_t kStreamSendWaitUs = 250000;
// A datagram send waits one such step per stall and a stream send up to two of 250 ms, so both
// give up after half a second without room.
constexpr uint32_t kDatagramSendWaitUs = 500000;
// Counts the first bind as well: a search starting at port 5000 ends with 5099.
constexpr uint32_t kPortSearchAttempts = 100;
constexpr int32_t kListenBacklog = 5;

Platform::SocketHandle Handle(intptr_t handle) { return static_cast<Platform::SocketHandle>(handle); }

// Reads the error of the last socket call, so ask right after the failing call, before another one
// can replace it.
bool WouldBlock()
{
    const Platform::SocketError error = Platform::LastSocketError();
    return error == Platform::SocketError::WouldBlock;
}

} // namespace

// A new code needs its own case here, or it reads as "Undefined Error".
WString NetworkErrorToString(int32_t error)
{
    switch (error) {
    case NETWORK_NO_ERROR: return WString(QSW("NETWORK_NO_ERROR"));
    case NETWORK_CONNECTION_FAILED: return WString(QSW("NETWORK_CONNECTION_FAILED"));
    case NETWORK_ALREADY_CONNECTED: return WString(QSW("NETWORK_ALREADY_CONNECTED"));
    case NETWORK_BIND_FAILED: return WString(QSW("NETWORK_BIND_FAILED"));
    case NETWORK_ALREADY_BINDED: return WString(QSW("NETWORK_ALREADY_BINDED"));
    case NETWORK_SOCKET_NOT_SET_CORRECTLY: return WString(QSW("NETWORK_SOCKET_NOT_SET_CORRECTLY"));
    case NETWORK_SEND_FAILED: return WString(QSW("NETWORK_SEND_FAILED"));
    case NETWORK_RECEIVE_FAILED: return WString(QSW("NETWORK_RECEIVE_FAILED"));
    case NETWORK_ALREADY_LISTENING: return WString(QSW("NETWORK_ALREADY_LISTENING"));
    case NETWORK_LISTEN_FAILED: return WString(QSW("NETWORK_LISTEN_FAILED"));
    case NETWORK_ACCEPT_FAILED: return WString(QSW("NETWORK_ACCEPT_FAILED"));
    case NETWORK_CONNECTION_CLOSED: return WString(QSW("NETWORK_CONNECTION_CLOSED"));
    case NETWORK_OBJECT_OUT_OF_MEMORY: return WString(QSW("NETWORK_OBJECT_OUT_OF_MEMORY"));
    case NETWORK_RECEIVE_TIMEOUT: return WString(QSW("NETWORK_RECEIVE_TIMEOUT"));
    default: return WString(QSW("Undefined Error"));
    }
}


// A failed open does not throw: the object exists with a negative handle, is left out of the
// count, and Bind and Connect then answer with their own failure codes.
LNetworkSocket::LNetworkSocket(int32_t kind) : mKind(kind)
{
    if (kind != kStream && kind != kDatagram)
        return;
    mHandle = Platform::OpenSocket(kind == kStream ? Platform::SocketKind::Stream : Platform::SocketKind::Datagram);
    if (mHandle >= 0)
        ++gHandleCount;
}

// Takes ownership of a handle the system has already accepted; the destructor closes it. The
// socket starts out connected, so it can send and receive without a call to Connect.
LNetworkSocket::LNetworkSocket(intptr_t handle, int32_t kind, uint32_t peerAddress, uint16_t peerPort)
    : mHandle(handle), mKind(kind), mAddress(peerAddress), mPort(peerPort), mConnected(true)
{
    if (mHandle >= 0)
        ++gHandleCount;
}

LNetworkSocket::~LNetworkSocket()
{
    if (mHandle < 0)
        return;
    Platform::CloseSocket(Handle(mHandle));
    int32_t count = gHandleCount.load();
    // Lowers the count without ever taking it below zero. A failed exchange reloads `count`: if
    // two threads both read 2, one stores 1, the other fails, sees 1 and stores 0.
    while (count > 0 && !gHandleCount.compare_exchange_weak(count, count - 1)) {
    }
}

// An empty pointer means the object could not be made. A socket whose open failed still comes back
// as an object, so a non-empty result does not prove there is a usable handle.
RCPtr<LNetworkSocket> LNetworkSocket::Create(int32_t kind)
{
    try {
        return RCPtr<LNetworkSocket>(new LNetworkSocket(kind));
    } catch (...) {
        return RCPtr<LNetworkSocket>();
    }
}

int32_t LNetworkSocket::GetHandleCount() { return gHandleCount.load(); }

// Called with mReceiveLock held, so two receivers cannot change the mode at once; sends read
// mBlocking under mSendLock alone. Connect and the receives ignore the result and test mBlocking
// afterwards, which is the mode really in force, not the one they asked for.
bool LNetworkSocket::ApplyBlocking(bool blocking)
{
    // The flag follows the handle only when the system took the change.
    if (mBlocking.load() == blocking)
        return true;
    if (!Platform::SetSocketBlocking(Handle(mHandle), blocking))
        return false;
    mBlocking = blocking;
    return true;
}

// Port 0 does not mean a port of the system's choice: it starts at kDefaultPort and searches
// upwards even without allowSearch. After success mPort holds the port really bound, which may
// differ from the one asked for.
int32_t LNetworkSocket::Bind(uint32_t address, uint16_t port, bool allowSearch, const ConstRCPtr<LIBuffer>& handshakeRCPtr)
{
    MutexGuard sendGuard(mSendLock);
    if (mHandle < 0)
        return NETWORK_BIND_FAILED;
    if (mConnected)
        return NETWORK_ALREADY_CONNECTED;
    if (mBound)
        return NETWORK_ALREADY_BINDED;
    if (handshakeRCPtr) {
        try {
            // A copy of its own, so that later changes to the caller's buffer cannot alter what
            // AcceptHandshake compares and sends back. It is made before the bind, so a failed
            // copy leaves the socket unbound.
            mHandshakeRCPtr = handshakeRCPtr->CreateCopyRange(handshakeRCPtr->GetSize(), 0);
        } catch (...) {
            return NETWORK_BIND_FAILED;
        }
    }
    const bool search = port == 0 || allowSearch;
    mAddress = address;
    mPort = port == 0 ? kDefaultPort : port;
    for (uint32_t attempt = 1;; ++attempt) {
        if (Platform::BindSocket(Handle(mHandle), address, mPort)) {
            mBound = true;
            return NETWORK_NO_ERROR;
        }
        // errno keeps the bind's error for the caller: nothing below touches it.
        if (!search || Platform::LastSocketError() != Platform::SocketError::AddressInUse ||
            attempt >= kPortSearchAttempts || mPort == 0xFFFF)
            return NETWORK_BIND_FAILED;
        // mPort is below 0xFFFF here, so the step cannot wrap to 0, which the system would take as
        // a request for any free port. With 7000 to 7002 in use, the fourth attempt binds 7003.
        mPort = static_cast<uint16_t>(mPort + 1);
    }
}

int32_t LNetworkSocket::Listen()
{
    if (mConnected || !mBound)
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    if (mListening)
        return NETWORK_ALREADY_LISTENING;
    // mListening stays false on this path, so calling Listen again on a datagram socket succeeds
    // again instead of answering NETWORK_ALREADY_LISTENING.
    if (mKind == kDatagram)
        return NETWORK_NO_ERROR; // a datagram listener takes handshakes in Accept
    if (mKind != kStream || !Platform::ListenSocket(Handle(mHandle), kListenBacklog))
        return NETWORK_LISTEN_FAILED;
    mListening = true;
    return NETWORK_NO_ERROR;
}

int32_t LNetworkSocket::Accept(RCPtr<LNetworkSocket>& outSocketRCPtr, bool blocking)
{
    // Cleared before any check, so a refused call does not leave the caller with a socket from an
    // earlier accept.
    outSocketRCPtr = RCPtr<LNetworkSocket>();
    if (!mBound || mConnected)
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    if (mKind == kStream)
        return AcceptStream(outSocketRCPtr, blocking);
    if (mKind == kDatagram)
        return AcceptHandshake(outSocketRCPtr, blocking);
    return NETWORK_ACCEPT_FAILED;
}

int32_t LNetworkSocket::AcceptStream(RCPtr<LNetworkSocket>& outSocketRCPtr, bool blocking)
{
    Platform::SocketHandle accepted = Platform::kInvalidSocket;
    uint32_t peerAddress = 0;
    uint16_t peerPort = 0;
    {
        // Mode change and accept share one hold of the lock, so no other receiver can switch the
        // mode between them. A blocking accept keeps the lock until a peer arrives, and
        // SetBlocking waits that long too.
        LightLockGuard receiveGuard(mReceiveLock);
        ApplyBlocking(blocking);
        accepted = Platform::AcceptSocket(Handle(mHandle), peerAddress, peerPort);
    }
    // A non-blocking accept with nobody waiting ends here as well: the code does not tell that
    // apart from a real failure.
    if (accepted == Platform::kInvalidSocket)
        return NETWORK_ACCEPT_FAILED;
    try {
        outSocketRCPtr = RCPtr<LNetworkSocket>(new LNetworkSocket(accepted, kStream, peerAddress, peerPort));
    } catch (...) {
        // No object took the handle over, so no destructor will close it.
        Platform::CloseSocket(accepted);
        return NETWORK_ACCEPT_FAILED;
    }
    return NETWORK_NO_ERROR;
}

// Datagram counterpart of a stream accept. It reads one datagram, compares it with the handshake
// given to Bind, then opens a second socket connected to the sender and returns the same handshake
// through it. A datagram that does not match is used up and fails the call; the caller has to call
// again for the next one.
int32_t LNetworkSocket::AcceptHandshake(RCPtr<LNetworkSocket>& outSocketRCPtr, bool blocking)
{
    // Without a handshake there is nothing to tell a peer's hello from any datagram.
    if (!mHandshakeRCPtr || mHandshakeRCPtr->GetSize() == 0)
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    const uint32_t length = mHandshakeRCPtr->GetSize();
    std::vector<uint8_t> received;
    try {
        received.assign(length, 0);
    } catch (...) {
        return NETWORK_ACCEPT_FAILED;
    }
    uint32_t senderAddress = 0;
    uint16_t senderPort = 0;
    intptr_t got;
    {
        LightLockGuard receiveGuard(mReceiveLock);
        ApplyBlocking(blocking);
        got = Platform::SocketReceiveFrom(Handle(mHandle), received.data(), received.size(), senderAddress,
                                          senderPort);
    }
    // A shorter datagram leaves zeros behind it, which the comparison catches.
    if (got < 0 || std::memcmp(received.data(), mHandshakeRCPtr->GetData(), length) != 0)
        return NETWORK_ACCEPT_FAILED;

    RCPtr<LNetworkSocket> peerRCPtr = Create(kDatagram);
    if (!peerRCPtr)
        return NETWORK_ACCEPT_FAILED;
    // Handed out before the connect and the reply, so the caller may hold a socket although the
    // call fails: go by the return code, not by the pointer.
    outSocketRCPtr = peerRCPtr;
    // In blocking mode the time-out of 0 plays no part, and connecting a datagram socket only
    // fixes its peer, with nothing to wait for. A peer socket whose open failed is caught here
    // too.
    if (peerRCPtr->Connect(senderAddress, senderPort, true, 0) != NETWORK_NO_ERROR)
        return NETWORK_ACCEPT_FAILED;
    // The reply comes from the per-peer socket, so its source port tells the peer where
    // to send from now on.
    int32_t sent = 0;
    const int32_t result = peerRCPtr->Send(mHandshakeRCPtr->GetData(), static_cast<int32_t>(length), sent);
    return result == NETWORK_NO_ERROR && sent == static_cast<int32_t>(length) ? NETWORK_NO_ERROR
                                                                               : NETWORK_ACCEPT_FAILED;
}

// Address 0 stands for the loopback address and port 0 for kDefaultPort. A bound datagram socket
// may still connect, which keeps its local port; a bound stream may not. `timeoutUs` matters only
// when the connect is non-blocking.
int32_t LNetworkSocket::Connect(uint32_t address, uint16_t port, bool blocking, uint32_t timeoutUs)
{
    MutexGuard sendGuard(mSendLock);
    if (mConnected)
        return NETWORK_ALREADY_CONNECTED;
    if (mBound && mKind == kStream)
        return NETWORK_ALREADY_BINDED;
    // Lock order is mSendLock, then mReceiveLock; code that needs both must keep it or risk a
    // deadlock. Both are held through the waits below, so sends and receives on this socket stand
    // still until the connect is decided.
    LightLockGuard receiveGuard(mReceiveLock);
    ApplyBlocking(blocking);
    mAddress = address == 0 ? kLoopbackAddress : address;
    mPort = port == 0 ? kDefaultPort : port;
    if (mHandle < 0)
        return NETWORK_CONNECTION_FAILED;
    if (Platform::ConnectSocket(Handle(mHandle), mAddress, mPort)) {
        mConnected = true;
        return NETWORK_NO_ERROR;
    }
    // A non-blocking connect goes on in the background ("in progress" here, "would block"
    // elsewhere): give it the time-out in two halves before calling it failed.
    const Platform::SocketError error = Platform::LastSocketError();
    if (mBlocking || (error != Platform::SocketError::InProgress && error != Platform::SocketError::WouldBlock))
        return NETWORK_CONNECTION_FAILED;
    // A time-out of 1000000 gives two waits of 500000. An odd value loses one microsecond, and 0
    // or 1 gives two immediate checks.
    const uint32_t halfUs = timeoutUs / 2;
    for (int half = 0; half < 2; ++half) {
        // Writable alone is not enough: a refused connect can also make a socket writable, so the
        // wait must rule out a pending error.
        if (Platform::WaitSocket(Handle(mHandle), Platform::SocketWait::WritableWithoutError, halfUs) == 1) {
            mConnected = true;
            return NETWORK_NO_ERROR;
        }
    }
    return NETWORK_CONNECTION_FAILED;
}

// Sends everything or fails, looping over partial sends. bytesSent is valid on failure too: if
// 4000 of 10000 bytes went out before the peer stalled, the caller gets NETWORK_SEND_FAILED with
// bytesSent at 4000 and can tell where the stream stopped.
int32_t LNetworkSocket::Send(const void* data, int32_t length, int32_t& bytesSent)
{
    MutexGuard sendGuard(mSendLock);
    bytesSent = 0;
    if (!mConnected || (mBound && mKind == kStream))
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    if (length <= 0 || data == nullptr)
        return NETWORK_SEND_FAILED;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (bytesSent < length) {
        const size_t remaining = static_cast<size_t>(length - bytesSent);
        const intptr_t sent = Platform::SocketSend(Handle(mHandle), bytes + bytesSent, remaining);
        // The upper bound keeps bytesSent from passing `length`; a larger count falls through to
        // the failure below.
        if (sent >= 0 && static_cast<size_t>(sent) <= remaining) {
            bytesSent += static_cast<int32_t>(sent);
            continue;
        }
        // `sent >= 0` here means an impossible count, not an error, so the last socket error is
        // not consulted for it. In blocking mode any error is final.
        if (mBlocking || sent >= 0 || !WouldBlock())
            return NETWORK_SEND_FAILED;
        // The second step is waited only if the first brought no room. Progress starts the
        // allowance afresh, so a slow but reading peer can keep a long send going well beyond half
        // a second.
        if (Platform::WaitSocket(Handle(mHandle), Platform::SocketWait::Writable, kStreamSendWaitUs) != 1 &&
            Platform::WaitSocket(Handle(mHandle), Platform::SocketWait::Writable, kStreamSendWaitUs) != 1)
            return NETWORK_SEND_FAILED;
    }
    return NETWORK_NO_ERROR;
}

// Needs neither Bind nor Connect, only a datagram socket. As in Send, bytesSent counts what went
// out before a failure.
int32_t LNetworkSocket::SendTo(uint32_t address, uint16_t port, const void* data, int32_t length,
                               int32_t& bytesSent)
{
    bytesSent = 0;
    if (mKind != kDatagram)
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    MutexGuard sendGuard(mSendLock);
    if (length <= 0 || data == nullptr)
        return NETWORK_SEND_FAILED;
    const auto* bytes = static_cast<const uint8_t*>(data);
    while (bytesSent < length) {
        const size_t remaining = static_cast<size_t>(length - bytesSent);
        const intptr_t sent =
            Platform::SocketSendTo(Handle(mHandle), address, port, bytes + bytesSent, remaining);
        if (sent >= 0 && static_cast<size_t>(sent) <= remaining) {
            bytesSent += static_cast<int32_t>(sent);
            continue;
        }
        // The order of the tests matters: WouldBlock has to read the send's error before
        // WaitSocket makes further system calls.
        if (mBlocking || sent >= 0 || !WouldBlock() ||
            Platform::WaitSocket(Handle(mHandle), Platform::SocketWait::Writable, kDatagramSendWaitUs) != 1)
            return NETWORK_SEND_FAILED;
    }
    return NETWORK_NO_ERROR;
}

// NETWORK_NO_ERROR with bytesReceived at 0 means that a non-blocking socket had nothing waiting;
// callers must look at the count before using the buffer.
int32_t LNetworkSocket::Receive(void* buffer, int32_t capacity, int32_t& bytesReceived, bool blocking)
{
    bytesReceived = 0;
    if (!mConnected || (mBound && mKind == kStream))
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    LightLockGuard receiveGuard(mReceiveLock);
    ApplyBlocking(blocking);
    // A negative capacity becomes 0, since cast to size_t it would turn into a huge length.
    const intptr_t got =
        Platform::SocketReceive(Handle(mHandle), buffer, capacity > 0 ? static_cast<size_t>(capacity) : 0);
    if (got < 0)
        return !mBlocking && WouldBlock() ? NETWORK_NO_ERROR : NETWORK_RECEIVE_FAILED;
    // On a stream, 0 bytes is the peer's orderly close; having no data yet shows up as a negative
    // result with a would-block error instead.
    if (got == 0)
        return NETWORK_CONNECTION_CLOSED;
    bytesReceived = static_cast<int32_t>(got);
    return NETWORK_NO_ERROR;
}

int32_t LNetworkSocket::ReceiveFrom(void* buffer, int32_t capacity, int32_t& bytesReceived, uint32_t& senderAddress,
                                    uint16_t& senderPort, bool blocking)
{
    bytesReceived = 0;
    if (mKind != kDatagram)
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    LightLockGuard receiveGuard(mReceiveLock);
    ApplyBlocking(blocking);
    const intptr_t got = Platform::SocketReceiveFrom(Handle(mHandle), buffer,
                                                     capacity > 0 ? static_cast<size_t>(capacity) : 0,
                                                     senderAddress, senderPort);
    if (got < 0)
        return !mBlocking && WouldBlock() ? NETWORK_NO_ERROR : NETWORK_RECEIVE_FAILED;
    // Unlike in Receive, 0 is no sign of closing: an empty datagram is a valid message and leaves
    // the sender's address filled in.
    bytesReceived = static_cast<int32_t>(got);
    return NETWORK_NO_ERROR;
}

// For sockets that carry data: a connected one that is not bound, or any datagram socket. False
// covers a wrong state, a time-out and a failed wait alike.
bool LNetworkSocket::WaitReadable(uint32_t timeoutUs)
{
    if (!((mConnected && !mBound) || mKind == kDatagram))
        return false;
    return Platform::WaitSocket(Handle(mHandle), Platform::SocketWait::Readable, timeoutUs) == 1;
}

// The listener's side of WaitReadable, with the same state test as Accept. On a listening stream,
// readable means a connection is pending; on a datagram socket it means any datagram has arrived,
// which Accept may still reject as no handshake.
bool LNetworkSocket::WaitForConnection(uint32_t timeoutUs)
{
    if (!mBound || mConnected)
        return false;
    return Platform::WaitSocket(Handle(mHandle), Platform::SocketWait::Readable, timeoutUs) == 1;
}

// Unlike the two waits above it does not look at the socket's state. An unknown mode returns false
// at once, without waiting.
bool LNetworkSocket::Wait(uint32_t timeoutUs, int32_t mode)
{
    Platform::SocketWait what;
    switch (mode) {
    case 0: what = Platform::SocketWait::Readable; break;
    case 1: what = Platform::SocketWait::Writable; break;
    case 2: what = Platform::SocketWait::WritableWithoutError; break;
    default: return false;
    }
    return Platform::WaitSocket(Handle(mHandle), what, timeoutUs) == 1;
}

// Waits on many sockets in two passes: the first gathers the distinct handles, the second maps the
// answers back to the sockets. For A, null, A, B the handles are A and B; if only A is readable,
// outReadable receives A twice. It is cleared first, so it must not be the same array as
// `sockets`.
bool LNetworkSocket::SelectReadable(const RCPtrArray<LNetworkSocket>& sockets, uint32_t timeoutUs,
                                    RCPtrArray<LNetworkSocket>& outReadable)
{
    outReadable.RemoveAll();
    Platform::SocketHandle handles[Platform::kMaxSocketsInOneWait];
    bool readable[Platform::kMaxSocketsInOneWait] = {};
    size_t watched = 0;
    // Once kMaxSocketsInOneWait distinct handles are gathered, further ones are not watched and
    // their sockets are not reported, even if they have data.
    for (uint32_t i = 0; i < sockets.GetCount() && watched < Platform::kMaxSocketsInOneWait; ++i) {
        if (!sockets[i])
            continue;
        const Platform::SocketHandle handle = Handle(sockets[i]->mHandle);
        bool seen = false;
        for (size_t j = 0; j < watched && !seen; ++j)
            seen = handles[j] == handle;
        if (!seen)
            handles[watched++] = handle;
    }
    // Returns without waiting out the time-out, so a caller looping over an empty list gets no
    // pause from this call.
    if (watched == 0)
        return false;
    if (Platform::WaitSocketsReadable(std::span(handles, watched), timeoutUs, std::span(readable, watched)) <= 0)
        return false;
    for (uint32_t i = 0; i < sockets.GetCount(); ++i) {
        if (!sockets[i])
            continue;
        // readable[j] belongs to handles[j], so the position found here selects the answer.
        for (size_t j = 0; j < watched; ++j) {
            if (handles[j] == Handle(sockets[i]->mHandle)) {
                if (readable[j])
                    outReadable.Add(sockets[i]);
                break;
            }
        }
    }
    return true;
}

// Waits for a receive in progress to release the lock. The mode lasts only until the next Accept,
// Connect or receive, each of which applies its own.
void LNetworkSocket::SetBlocking(bool blocking)
{
    LightLockGuard receiveGuard(mReceiveLock);
    ApplyBlocking(blocking);
}

// A negative length is refused before the cast to size_t could turn it into a huge one.
int32_t LNetworkSocket::SetOption(int32_t level, int32_t option, const void* value, int32_t length)
{
    // A send-buffer size of 0 is taken, but the system keeps a small buffer of its own
    // minimum rather than none, so sends still complete into it.
    if (length < 0 || !Platform::SetSocketOption(Handle(mHandle), level, option, value, static_cast<size_t>(length)))
        return NETWORK_SOCKET_NOT_SET_CORRECTLY;
    return NETWORK_NO_ERROR;
}

int32_t LNetworkSocket::GetLocalAddress(uint32_t& outAddress, uint16_t& outPort)
{
    Platform::GetSocketLocalName(Handle(mHandle), outAddress, outPort);
    return NETWORK_NO_ERROR;
}

// The number is a Platform::SocketError value, not a NETWORK_ code, so NetworkErrorToString does
// not fit it.
int32_t LNetworkSocket::GetLastError() { return static_cast<int32_t>(Platform::LastSocketError()); }

int32_t LNetworkSocket::GetLocalAddresses(Array<uint32_t>& outAddresses)
{
    outAddresses.SetCount(0);
    try {
        std::vector<uint32_t> addresses;
        if (!Platform::LocalIPv4Addresses(addresses))
            return NETWORK_CONNECTION_CLOSED;
        // If adding throws part-way, the addresses added so far stay in the array; only
        // NETWORK_NO_ERROR promises the full list.
        for (uint32_t address : addresses)
            outAddresses.Add(address);
    } catch (...) {
        return NETWORK_CONNECTION_CLOSED;
    }
    return NETWORK_NO_ERROR;
}

int32_t LNetworkSocket::GetMacAddress(Array<NetworkMACAddress>& outAddresses)
{
    // The hardware addresses of the interfaces that hold the host's own addresses, read
    // from the local tables: nothing is asked of the network.
    outAddresses.RemoveAll();
    try {
        std::vector<uint32_t> addresses;
        if (!Platform::LocalIPv4Addresses(addresses))
            return NETWORK_CONNECTION_CLOSED;
        // An address whose lookup fails is skipped, so success can come with an empty list.
        // Duplicates are kept: two addresses on one interface give its hardware address twice.
        for (uint32_t address : addresses) {
            Platform::HardwareAddress hardware{};
            if (address == kLoopbackAddress ||
                Platform::HardwareAddressHolding(address, hardware) != Platform::HostLookup::Found)
                continue;
            NetworkMACAddress mac;
            mac.bytes = hardware;
            outAddresses.Add(mac);
        }
    } catch (...) {
        return NETWORK_CONNECTION_CLOSED;
    }
    return NETWORK_NO_ERROR;
}

// Prefers the interface of the default route. With no such route, or no hardware address found for
// its interface, it falls back to the first entry of GetMacAddress; a lookup that fails outright
// ends the call instead.
int32_t LNetworkSocket::GetPrimaryMacAddress(NetworkMACAddress& outAddress)
{
    try {
        std::string routeInterface;
        if (Platform::DefaultRouteInterface(routeInterface) == Platform::HostLookup::Failed)
            return NETWORK_CONNECTION_CLOSED;
        if (!routeInterface.empty()) {
            Platform::HardwareAddress hardware{};
            switch (Platform::InterfaceHardwareAddress(routeInterface, hardware)) {
            case Platform::HostLookup::Found: outAddress.bytes = hardware; return NETWORK_NO_ERROR;
            case Platform::HostLookup::Failed: return NETWORK_CONNECTION_CLOSED;
            case Platform::HostLookup::NotFound: break;
            }
        }
    } catch (...) {
        return NETWORK_CONNECTION_CLOSED;
    }
    return GetFirstMacAddress(outAddress);
}

int32_t LNetworkSocket::GetFirstMacAddress(NetworkMACAddress& outAddress)
{
    try {
        Array<NetworkMACAddress> addresses;
        const int32_t result = GetMacAddress(addresses);
        if (result != NETWORK_NO_ERROR)
            return result;
        if (addresses.GetCount() != 0) {
            outAddress = addresses[0];
            return NETWORK_NO_ERROR;
        }
    } catch (...) {
        return NETWORK_CONNECTION_CLOSED;
    }
    // An empty list is no error to GetMacAddress, so it gets its own code here, with the output
    // zeroed. The NETWORK_CONNECTION_CLOSED returns leave outAddress as the caller passed it.
    outAddress = NetworkMACAddress{};
    return NETWORK_SOCKET_NOT_SET_CORRECTLY;
}

} // namespace QS
