// The socket on loopback: binding with the port search, connecting, listening and
// accepting (streams, and datagrams by handshake), the bounded reads and writes, and
// what the host's tables say inside the test's own network, where `lo` is all there is.
#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Lissek/Network/NetworkSocket.h"
#include "Platform/Sockets.h"
#include "tests/Network/TransportTestSupport.h"
#include "tests/Support/Network/NetworkNamespace.h"

using QS::LNetworkSocket;
using QS::RCPtr;

namespace NetworkSocketTests {

using TransportTest::kLoopback;
// Streams leave their ports lingering a while after a close; the tests that need no
// particular port keep theirs away from the default one, which one test needs free.
constexpr uint16_t kStreamPorts = 52000;

// Gives back an empty pointer when the bind is refused, so callers test the pointer and lose the
// error code; a test that checks the code binds by hand instead. The handshake matters only to a
// datagram listener, whose Accept compares it.
RCPtr<LNetworkSocket> BoundSocket(int32_t kind, uint16_t port, bool allowSearch,
                                  const QS::ConstRCPtr<QS::LIBuffer>& handshake = QS::ConstRCPtr<QS::LIBuffer>())
{
    RCPtr<LNetworkSocket> socket = LNetworkSocket::Create(kind);
    // A port of 0 is passed on as it is and means the default port, which Bind then searches
    // upward from whatever allowSearch says.
    if (socket && socket->Bind(kLoopback, port, allowSearch, handshake) != QS::NETWORK_NO_ERROR)
        socket = RCPtr<LNetworkSocket>();
    return socket;
}

// Copies the characters without a terminating zero, so "HELLO" makes a handshake of exactly 5
// bytes.
QS::ConstRCPtr<QS::LIBuffer> TextBuffer(std::string_view text)
{
    QS::ConstRCPtr<QS::LIBuffer> buffer = QS::NewByteBuffer(static_cast<uint32_t>(text.size()), false);
    std::memcpy(buffer->GetData(), text.data(), text.size());
    return buffer;
}

// A listener on loopback, a client connected to it and the listener's side of the
// connection.
struct StreamPair {
    // Bound as soon as the pair is built, with the search on, so a port still lingering from an
    // earlier test only moves it upward. A failed bind leaves this empty, which Connect() reports.
    RCPtr<LNetworkSocket> listener = BoundSocket(LNetworkSocket::kStream, kStreamPorts, true);
    // Holds a handle from the start but stays unconnected until Connect(), so handle counts taken
    // between the two already include it.
    RCPtr<LNetworkSocket> client = LNetworkSocket::Create(LNetworkSocket::kStream);
    // Empty until Connect() succeeds; dropping it closes the listener's side of the connection.
    RCPtr<LNetworkSocket> server;

    // The steps depend on their order, and the first that fails stops the rest. One thread is
    // enough: the system completes the client's connection in the listener's backlog, so the
    // blocking connect returns before anyone accepts. The wait before Accept bounds the test if no
    // connection turns up.
    bool Connect()
    {
        return listener && listener->Listen() == QS::NETWORK_NO_ERROR &&
               client->Connect(kLoopback, listener->GetPort(), true, 0) == QS::NETWORK_NO_ERROR &&
               listener->WaitForConnection(5000000) && listener->Accept(server, true) == QS::NETWORK_NO_ERROR;
    }
};

// The codes are written as numbers, not through their constants, so renumbering one fails here.
// The values on either side of the run, -99 and -113, and the positive 1 must fall through to the
// common text.
TEST(NetworkError, NamesEveryCodeAndNothingElse)
{
    const struct {
        int32_t code;
        std::string_view name;
    } kCases[] = {
        {0, "NETWORK_NO_ERROR"},
        {-100, "NETWORK_CONNECTION_FAILED"},
        {-101, "NETWORK_ALREADY_CONNECTED"},
        {-102, "NETWORK_BIND_FAILED"},
        {-103, "NETWORK_ALREADY_BINDED"},
        {-104, "NETWORK_SOCKET_NOT_SET_CORRECTLY"},
        {-105, "NETWORK_SEND_FAILED"},
        {-106, "NETWORK_RECEIVE_FAILED"},
        {-107, "NETWORK_ALREADY_LISTENING"},
        {-108, "NETWORK_LISTEN_FAILED"},
        {-109, "NETWORK_ACCEPT_FAILED"},
        {-110, "NETWORK_CONNECTION_CLOSED"},
        {-111, "NETWORK_OBJECT_OUT_OF_MEMORY"},
        {-112, "NETWORK_RECEIVE_TIMEOUT"},
        {1, "Undefined Error"},
        {-99, "Undefined Error"},
        {-113, "Undefined Error"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.code);
        // The converted text is a temporary; copying it into a std::string within the same
        // expression lets it be compared by content.
        EXPECT_EQ(std::string(QS::NetworkErrorToString(c.code).ToUtf8().GetString()), c.name);
    }
}

// Needs no private network: the sockets that get a handle are never bound, and the one Bind is
// made on a socket without a handle.
TEST(NetworkSocket, CountsLiveHandlesAcrossTheLastOneAndANewOne)
{
    // The count is shared by the whole process, so the checks compare against this starting value
    // rather than against fixed numbers.
    const int32_t before = LNetworkSocket::GetHandleCount();
    {
        RCPtr<LNetworkSocket> stream = LNetworkSocket::Create(LNetworkSocket::kStream);
        RCPtr<LNetworkSocket> datagram = LNetworkSocket::Create(LNetworkSocket::kDatagram);
        ASSERT_TRUE(stream->IsValid() && datagram->IsValid());
        EXPECT_EQ(LNetworkSocket::GetHandleCount(), before + 2);
    }
    // Both sockets went out of scope with the block, and each gave its handle back.
    EXPECT_EQ(LNetworkSocket::GetHandleCount(), before);
    RCPtr<LNetworkSocket> again = LNetworkSocket::Create(LNetworkSocket::kDatagram);
    EXPECT_TRUE(again->IsValid());
    EXPECT_EQ(LNetworkSocket::GetHandleCount(), before + 1);

    // A kind that is neither makes no handle, counts nothing and cannot bind.
    RCPtr<LNetworkSocket> neither = LNetworkSocket::Create(2);
    // Create still returns an object for the unknown kind, so a caller has to ask IsValid() rather
    // than test the pointer.
    EXPECT_FALSE(neither->IsValid());
    EXPECT_EQ(LNetworkSocket::GetHandleCount(), before + 1);
    EXPECT_EQ(neither->Bind(kLoopback, 0, true), QS::NETWORK_BIND_FAILED);
}

TEST(NetworkSocket, AcceptedConnectionsCountAsHandles)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    StreamPair pair;
    // Taken after the pair was built, so the listener and the client are already in it and only
    // the accepted socket can add to it.
    const int32_t before = LNetworkSocket::GetHandleCount();
    ASSERT_TRUE(pair.Connect());
    EXPECT_EQ(LNetworkSocket::GetHandleCount(), before + 1);
    EXPECT_TRUE(pair.server->IsConnected());
    EXPECT_TRUE(pair.server->IsBlocking());
    // An accepted socket has a local port, yet it does not count as bound, because Bind was never
    // called on it.
    EXPECT_FALSE(pair.server->IsBound());
    // On an accepted socket the address and port are those of the far end, which is why the port
    // is compared below with the client's own local one.
    EXPECT_EQ(pair.server->GetAddress(), kLoopback);
    uint32_t clientAddress = 0;
    uint16_t clientPort = 0;
    EXPECT_EQ(pair.client->GetLocalAddress(clientAddress, clientPort), QS::NETWORK_NO_ERROR);
    EXPECT_EQ(pair.server->GetPort(), clientPort);
    pair.server = RCPtr<LNetworkSocket>();
    EXPECT_EQ(LNetworkSocket::GetHandleCount(), before);
}

// Datagram sockets hold the ports here: a closed one frees its port at once, where a
// stream's may linger.
TEST(NetworkSocket, BindSearchesUpwardAtMostAHundredPorts)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    // Keeps every holder alive to the end of the test; letting one go would free its port and give
    // the search a gap to stop in.
    std::vector<RCPtr<LNetworkSocket>> holders;
    holders.push_back(BoundSocket(LNetworkSocket::kDatagram, LNetworkSocket::kDefaultPort, false));
    ASSERT_TRUE(holders.back());

    // Port 0 stands for the default port and is searched even with allowSearch false. The default
    // is held, so the next one up is taken.
    RCPtr<LNetworkSocket> next = BoundSocket(LNetworkSocket::kDatagram, 0, false);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->GetPort(), LNetworkSocket::kDefaultPort + 1);
    uint32_t address = 0;
    uint16_t port = 0;
    // Asks for the address the socket is really bound to, as a second source besides the port the
    // object remembers.
    next->GetLocalAddress(address, port);
    EXPECT_EQ(address, kLoopback);
    EXPECT_EQ(port, LNetworkSocket::kDefaultPort + 1);
    holders.push_back(next);

    // Fills default + 2 to default + 99. With the two ports already held, that makes the hundred
    // that a search may try.
    for (uint16_t taken = LNetworkSocket::kDefaultPort + 2; taken < LNetworkSocket::kDefaultPort + 100; ++taken) {
        holders.push_back(BoundSocket(LNetworkSocket::kDatagram, taken, false));
        ASSERT_TRUE(holders.back()) << taken;
    }
    RCPtr<LNetworkSocket> refused = LNetworkSocket::Create(LNetworkSocket::kDatagram);
    // Cleared first, so that the value checked below can only have been set by the failed bind.
    errno = 0;
    EXPECT_EQ(refused->Bind(kLoopback, 0, false), QS::NETWORK_BIND_FAILED);
    EXPECT_EQ(errno, EADDRINUSE) << "the failed bind's error stays for the caller";
    EXPECT_EQ(LNetworkSocket::GetLastError(), static_cast<int32_t>(Platform::SocketError::AddressInUse));
    EXPECT_FALSE(refused->IsBound());
    // After a failed search the object keeps the last port it tried: the hundredth, default + 99.
    EXPECT_EQ(refused->GetPort(), LNetworkSocket::kDefaultPort + 99);

    // The hundred-and-first port is free: the search stopped before it.
    RCPtr<LNetworkSocket> beyond = BoundSocket(LNetworkSocket::kDatagram, LNetworkSocket::kDefaultPort + 100, false);
    EXPECT_TRUE(beyond);
}

TEST(NetworkSocket, GivenPortIsSearchedOnlyWhenAsked)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    // Any port other than 0 shows the difference: 0 is searched in any case, a given port only on
    // request.
    RCPtr<LNetworkSocket> holder = BoundSocket(LNetworkSocket::kDatagram, 6000, false);
    ASSERT_TRUE(holder);

    RCPtr<LNetworkSocket> exact = LNetworkSocket::Create(LNetworkSocket::kDatagram);
    // One attempt and no search, so the held port is refused at once and 6000 stays as the port
    // tried.
    EXPECT_EQ(exact->Bind(kLoopback, 6000, false), QS::NETWORK_BIND_FAILED);
    EXPECT_EQ(exact->GetPort(), 6000);

    RCPtr<LNetworkSocket> searching = LNetworkSocket::Create(LNetworkSocket::kDatagram);
    EXPECT_EQ(searching->Bind(kLoopback, 6000, true), QS::NETWORK_NO_ERROR);
    // 6000 is held, so the search settles on the next one, 6001.
    EXPECT_EQ(searching->GetPort(), 6001);
}

// The calls are made while the table below is being built, in the order of its rows, and all of
// them share one connected pair. The loop afterwards only compares stored results, so a row that
// changed a socket's state would affect the rows after it.
TEST(NetworkSocket, RefusesWhatItsStateDoesNotAllow)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    StreamPair pair;
    ASSERT_TRUE(pair.Connect());
    RCPtr<LNetworkSocket> unbound = LNetworkSocket::Create(LNetworkSocket::kStream);
    RCPtr<LNetworkSocket> datagram = LNetworkSocket::Create(LNetworkSocket::kDatagram);
    RCPtr<LNetworkSocket> accepted;
    // Starts at -1, so the 0 found at the end shows that a refused transfer still writes its
    // count.
    int32_t count = -1;
    uint8_t byte = 0;
    uint32_t senderAddress = 0;
    uint16_t senderPort = 0;

    const struct {
        std::string_view name;
        int32_t result;
        int32_t expected;
    } kCases[] = {
        {"bind twice", pair.listener->Bind(kLoopback, 0, true), QS::NETWORK_ALREADY_BINDED},
        {"bind after connect", pair.client->Bind(kLoopback, 0, true), QS::NETWORK_ALREADY_CONNECTED},
        {"connect twice", pair.client->Connect(kLoopback, pair.listener->GetPort(), true, 0),
         QS::NETWORK_ALREADY_CONNECTED},
        {"connect a bound stream", pair.listener->Connect(kLoopback, 1, true, 0), QS::NETWORK_ALREADY_BINDED},
        {"listen twice", pair.listener->Listen(), QS::NETWORK_ALREADY_LISTENING},
        {"listen unbound", unbound->Listen(), QS::NETWORK_SOCKET_NOT_SET_CORRECTLY},
        {"listen connected", pair.client->Listen(), QS::NETWORK_SOCKET_NOT_SET_CORRECTLY},
        {"accept unbound", unbound->Accept(accepted, false), QS::NETWORK_SOCKET_NOT_SET_CORRECTLY},
        {"accept connected", pair.client->Accept(accepted, false), QS::NETWORK_SOCKET_NOT_SET_CORRECTLY},
        {"send unconnected", unbound->Send("x", 1, count), QS::NETWORK_SOCKET_NOT_SET_CORRECTLY},
        {"send on the listener", pair.listener->Send("x", 1, count), QS::NETWORK_SOCKET_NOT_SET_CORRECTLY},
        {"send nothing", pair.client->Send("x", 0, count), QS::NETWORK_SEND_FAILED},
        {"send less than nothing", pair.client->Send("x", -1, count), QS::NETWORK_SEND_FAILED},
        {"send to on a stream", pair.client->SendTo(kLoopback, 1, "x", 1, count),
         QS::NETWORK_SOCKET_NOT_SET_CORRECTLY},
        {"send to nothing", datagram->SendTo(kLoopback, 1, "x", 0, count), QS::NETWORK_SEND_FAILED},
        {"receive unconnected", unbound->Receive(&byte, 1, count, false), QS::NETWORK_SOCKET_NOT_SET_CORRECTLY},
        {"receive on the listener", pair.listener->Receive(&byte, 1, count, false),
         QS::NETWORK_SOCKET_NOT_SET_CORRECTLY},
        {"receive from on a stream", pair.client->ReceiveFrom(&byte, 1, count, senderAddress, senderPort, false),
         QS::NETWORK_SOCKET_NOT_SET_CORRECTLY},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, c.expected);
    }
    // Both refused accepts left the output pointer empty.
    EXPECT_FALSE(accepted);
    EXPECT_EQ(count, 0);
}

TEST(NetworkSocket, AStreamPortLingeringAfterItsConnectionCanBeListenedOnAgain)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    // Declared outside the block because the port is needed after every socket of the pair is
    // gone.
    uint16_t port = 0;
    {
        StreamPair pair;
        ASSERT_TRUE(pair.Connect());
        // Read before the listener is released, while there is still an object to ask.
        port = pair.listener->GetPort();
        // The listener's side closes first: its port lingers in TIME_WAIT.
        pair.server = RCPtr<LNetworkSocket>();
        pair.listener = RCPtr<LNetworkSocket>();
        uint8_t byte = 0;
        int32_t got = 0;
        // The close arrives as readiness to read. Taking it here makes sure the client has seen
        // the far end's close before it closes its own side at the end of the block, which is what
        // leaves the lingering end on the listener's port.
        ASSERT_TRUE(pair.client->WaitReadable(5000000));
        pair.client->Receive(&byte, 1, got, false);
    }
    // The search is off: with it on, the bind could succeed on the next port and prove nothing
    // about this one.
    const RCPtr<LNetworkSocket> again = BoundSocket(LNetworkSocket::kStream, port, false);
    ASSERT_TRUE(again) << "port " << port;
    ASSERT_EQ(again->Listen(), QS::NETWORK_NO_ERROR);
    // A port that a listener holds is still refused.
    EXPECT_FALSE(BoundSocket(LNetworkSocket::kStream, port, false));
}

TEST(NetworkSocket, ConnectWithoutAddressOrPortReachesLoopbackDefaultPort)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    // The exact default port with no search, since the client below names no port and can only
    // reach this one.
    RCPtr<LNetworkSocket> listener = BoundSocket(LNetworkSocket::kStream, LNetworkSocket::kDefaultPort, false);
    ASSERT_TRUE(listener);
    ASSERT_EQ(listener->Listen(), QS::NETWORK_NO_ERROR);
    EXPECT_TRUE(listener->IsListening());

    RCPtr<LNetworkSocket> client = LNetworkSocket::Create(LNetworkSocket::kStream);
    // Address 0 becomes loopback and port 0 the default port; the getters below return the values
    // filled in, not the zeros passed. The last argument bounds the wait of a non-blocking
    // connect, here 2 seconds.
    ASSERT_EQ(client->Connect(0, 0, false, 2000000), QS::NETWORK_NO_ERROR);
    EXPECT_TRUE(client->IsConnected());
    EXPECT_FALSE(client->IsBlocking());
    EXPECT_EQ(client->GetAddress(), kLoopback);
    EXPECT_EQ(client->GetPort(), LNetworkSocket::kDefaultPort);

    RCPtr<LNetworkSocket> server;
    ASSERT_TRUE(listener->WaitForConnection(5000000));
    ASSERT_EQ(listener->Accept(server, false), QS::NETWORK_NO_ERROR);
    // The client closes first, so the lingering end of the connection is its own port.
    client = RCPtr<LNetworkSocket>();
}

TEST(NetworkSocket, ConnectToAListenerThatDoesNotAnswerTakesTheTimeOut)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    using Clock = std::chrono::steady_clock;
    // Starts 500 above the other stream tests. A search covers a hundred ports at most, so theirs,
    // from 52000 to 52099, cannot run into this range.
    RCPtr<LNetworkSocket> listener = BoundSocket(LNetworkSocket::kStream, kStreamPorts + 500, true);
    ASSERT_TRUE(listener);
    ASSERT_EQ(listener->Listen(), QS::NETWORK_NO_ERROR);

    // Nobody accepts: once the backlog is full the listener drops further requests
    // without a word, as a host that does not answer would.
    std::vector<RCPtr<LNetworkSocket>> queued;
    // Set by the first connect that fails, which is taken as the sign of a full backlog. The
    // backlog's real length is up to the system, so the loop finds it by trying, 32 times at most
    // with 0.2 seconds each.
    bool full = false;
    for (int attempt = 0; attempt < 32 && !full; ++attempt) {
        RCPtr<LNetworkSocket> filler = LNetworkSocket::Create(LNetworkSocket::kStream);
        full = filler->Connect(kLoopback, listener->GetPort(), false, 200000) != QS::NETWORK_NO_ERROR;
        // The fillers must stay open: each one that connected occupies a place in the backlog
        // until the test ends.
        queued.push_back(filler);
    }
    ASSERT_TRUE(full) << "the backlog never filled";

    constexpr uint32_t kTimeoutUs = 600000;
    RCPtr<LNetworkSocket> probe = LNetworkSocket::Create(LNetworkSocket::kStream);
    const Clock::time_point start = Clock::now();
    // The backlog is full by now, so this connect gets neither an acceptance nor a refusal and can
    // only end by its timeout.
    EXPECT_EQ(probe->Connect(kLoopback, listener->GetPort(), false, kTimeoutUs), QS::NETWORK_CONNECTION_FAILED);
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start).count();
    // The bound is 480000 of the 600000 microseconds. A connect that gave up after one half, at
    // about 300000, would fall below it, while the remaining fifth allows for coarse timers.
    EXPECT_GE(elapsed, kTimeoutUs * 8 / 10) << "failed at once instead of waiting both halves";
    EXPECT_LT(elapsed, 5 * 1000000);
    EXPECT_FALSE(probe->IsConnected());
    // The target port is kept even though the connect failed.
    EXPECT_EQ(probe->GetPort(), listener->GetPort());
}

TEST(NetworkSocket, ConnectToAClosedPortFails)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    // Both modes must give the same code, although a non-blocking connect learns of the refusal
    // only while waiting and not from the call itself.
    for (bool blocking : {true, false}) {
        SCOPED_TRACE(blocking ? "blocking" : "non-blocking");
        RCPtr<LNetworkSocket> client = LNetworkSocket::Create(LNetworkSocket::kStream);
        // Nothing listens on this port inside the private network, so the system refuses the
        // connection; the timeout is only an upper limit.
        EXPECT_EQ(client->Connect(kLoopback, 7, blocking, 2000000), QS::NETWORK_CONNECTION_FAILED);
        EXPECT_FALSE(client->IsConnected());
    }
}

TEST(NetworkSocket, DatagramListenerAcceptsOnlyItsHandshake)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    const QS::ConstRCPtr<QS::LIBuffer> handshake = TextBuffer("HELLO");
    RCPtr<LNetworkSocket> listener = BoundSocket(LNetworkSocket::kDatagram, 0, true, handshake);
    ASSERT_TRUE(listener);
    // Listening on a datagram socket succeeds however often it is called and changes no state,
    // whereas a stream answers the second call with NETWORK_ALREADY_LISTENING.
    for (int time = 0; time < 2; ++time)
        EXPECT_EQ(listener->Listen(), QS::NETWORK_NO_ERROR);
    EXPECT_FALSE(listener->IsListening());

    // Never bound by hand: its first send gives it a port, and the listener's side answers to that
    // port.
    RCPtr<LNetworkSocket> peer = LNetworkSocket::Create(LNetworkSocket::kDatagram);
    // The rows cover a difference at either end of the handshake and a correct beginning that is
    // too short, so comparing only a part of it would let one of them in.
    const struct {
        std::string_view name;
        std::string_view datagram;
    } kStrangers[] = {
        {"first byte differs", "JELLO"},
        {"last byte differs", "HELLX"},
        {"shorter", "HELL"},
    };
    // Taken once the listener and the peer exist. An accept that turns a datagram away must leave
    // no per-peer handle behind.
    const int32_t handlesBefore = LNetworkSocket::GetHandleCount();
    for (const auto& c : kStrangers) {
        SCOPED_TRACE(c.name);
        int32_t sent = 0;
        ASSERT_EQ(peer->SendTo(kLoopback, listener->GetPort(), c.datagram.data(),
                               static_cast<int32_t>(c.datagram.size()), sent),
                  QS::NETWORK_NO_ERROR);
        // Without this wait the accept could run before the datagram arrived and fail for want of
        // one, with the same code as a wrong handshake.
        ASSERT_TRUE(listener->WaitForConnection(5000000));
        RCPtr<LNetworkSocket> accepted;
        // The refused datagram is used up as well: the accept after this loop finds the right
        // handshake although three others came before it.
        EXPECT_EQ(listener->Accept(accepted, true), QS::NETWORK_ACCEPT_FAILED);
        EXPECT_FALSE(accepted);
        EXPECT_EQ(LNetworkSocket::GetHandleCount(), handlesBefore);
    }

    int32_t sent = 0;
    ASSERT_EQ(peer->SendTo(kLoopback, listener->GetPort(), "HELLO", 5, sent), QS::NETWORK_NO_ERROR);
    ASSERT_TRUE(listener->WaitForConnection(5000000));
    RCPtr<LNetworkSocket> accepted;
    ASSERT_EQ(listener->Accept(accepted, true), QS::NETWORK_NO_ERROR);
    ASSERT_TRUE(accepted);
    EXPECT_TRUE(accepted->IsConnected());
    EXPECT_EQ(accepted->GetKind(), LNetworkSocket::kDatagram);

    // The echo comes from the per-peer socket, whose port the peer uses from now on.
    char echo[16] = {};
    int32_t received = 0;
    uint32_t from = 0;
    uint16_t fromPort = 0;
    ASSERT_TRUE(peer->WaitReadable(5000000));
    // The buffer is larger than the handshake, so an echo with extra bytes would show in the
    // comparison instead of being cut to fit.
    ASSERT_EQ(peer->ReceiveFrom(echo, sizeof echo, received, from, fromPort, true), QS::NETWORK_NO_ERROR);
    EXPECT_EQ(std::string_view(echo, static_cast<size_t>(received)), "HELLO");
    EXPECT_EQ(from, kLoopback);
    uint32_t acceptedAddress = 0;
    uint16_t acceptedPort = 0;
    accepted->GetLocalAddress(acceptedAddress, acceptedPort);
    EXPECT_EQ(fromPort, acceptedPort);
    // The listener's own port stays free for further peers; the accepted socket has a different
    // one.
    EXPECT_NE(fromPort, listener->GetPort());
}

TEST(NetworkSocket, DatagramAcceptWithNothingToTakeFails)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    RCPtr<LNetworkSocket> withHandshake = BoundSocket(LNetworkSocket::kDatagram, 0, true, TextBuffer("HELLO"));
    ASSERT_TRUE(withHandshake);
    // Starts out filled, to show that a failed accept empties the caller's pointer rather than
    // leaving the old socket in it.
    RCPtr<LNetworkSocket> accepted = LNetworkSocket::Create(LNetworkSocket::kDatagram);
    // No datagram has been sent, and the code is the same as for a wrong handshake.
    EXPECT_EQ(withHandshake->Accept(accepted, false), QS::NETWORK_ACCEPT_FAILED);
    EXPECT_FALSE(accepted);

    // Bound without a handshake, a datagram listener has nothing to compare with.
    RCPtr<LNetworkSocket> withoutHandshake = BoundSocket(LNetworkSocket::kDatagram, 0, true);
    ASSERT_TRUE(withoutHandshake);
    EXPECT_EQ(withoutHandshake->Accept(accepted, false), QS::NETWORK_SOCKET_NOT_SET_CORRECTLY);
    EXPECT_FALSE(accepted);
}

TEST(NetworkSocket, StreamCarriesBytesAndTellsAClose)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    StreamPair pair;
    ASSERT_TRUE(pair.Connect());

    uint8_t buffer[64] = {};
    // Starts at -1, so the 0 below must have been written by the call.
    int32_t received = -1;
    // With nothing to read, a non-blocking receive succeeds with 0 bytes. A closed connection also
    // gives 0 bytes, so only the result code tells the two apart, as the end of this test shows.
    EXPECT_EQ(pair.server->Receive(buffer, sizeof buffer, received, false), QS::NETWORK_NO_ERROR);
    EXPECT_EQ(received, 0);
    // The last argument of Receive changes the socket's mode lastingly: accepted as blocking, it
    // is now non-blocking, and the receive further down turns it back.
    EXPECT_FALSE(pair.server->IsBlocking());
    EXPECT_FALSE(pair.server->WaitReadable(0));

    int32_t sent = 0;
    ASSERT_EQ(pair.client->Send("framed", 6, sent), QS::NETWORK_NO_ERROR);
    EXPECT_EQ(sent, 6);
    ASSERT_TRUE(pair.server->WaitReadable(5000000));
    ASSERT_EQ(pair.server->Receive(buffer, sizeof buffer, received, true), QS::NETWORK_NO_ERROR);
    EXPECT_EQ(std::string_view(reinterpret_cast<char*>(buffer), static_cast<size_t>(received)), "framed");
    EXPECT_TRUE(pair.server->IsBlocking());

    // Drops the only reference to the client, which closes its end and wakes the blocking receive
    // below.
    pair.client = RCPtr<LNetworkSocket>();
    EXPECT_EQ(pair.server->Receive(buffer, sizeof buffer, received, true), QS::NETWORK_CONNECTION_CLOSED);
    EXPECT_EQ(received, 0);
}

TEST(NetworkSocket, OneThreadSendsWhileAnotherReceives)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    StreamPair pair;
    ASSERT_TRUE(pair.Connect());
    // 1048576 bytes, sent in a single call but read and echoed in pieces of 4096 at most.
    constexpr int32_t kTotal = 1 << 20;
    std::vector<uint8_t> outgoing(kTotal);
    for (int32_t i = 0; i < kTotal; ++i)
        outgoing[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7);

    // The far end echoes, so the client's send fills only as fast as its own receive
    // drains: neither side can finish unless both run at once.
    std::thread echo([&] {
        std::vector<uint8_t> chunk(4096);
        // Counts what really arrived, since a receive may return less than a full chunk. Any error
        // ends the thread, so the join below is not left waiting for the full total.
        for (int32_t echoed = 0; echoed < kTotal;) {
            int32_t got = 0, sent = 0;
            if (pair.server->Receive(chunk.data(), static_cast<int32_t>(chunk.size()), got, true) != QS::NETWORK_NO_ERROR ||
                pair.server->Send(chunk.data(), got, sent) != QS::NETWORK_NO_ERROR)
                return;
            echoed += got;
        }
    });
    // Starts as a failure, so only a send that really succeeded can pass. The sender thread writes
    // it, and it is read only after that thread has been joined.
    int32_t sendResult = QS::NETWORK_SEND_FAILED;
    std::thread sender([&] {
        int32_t sent = 0;
        sendResult = pair.client->Send(outgoing.data(), kTotal, sent);
    });
    std::vector<uint8_t> incoming;
    std::vector<uint8_t> chunk(4096);
    // Ends when all bytes are back, when nothing arrives within the wait, or on a failed receive,
    // so a stall becomes a failed comparison instead of a hang.
    while (static_cast<int32_t>(incoming.size()) < kTotal && pair.client->WaitReadable(5000000)) {
        int32_t got = 0;
        if (pair.client->Receive(chunk.data(), static_cast<int32_t>(chunk.size()), got, true) != QS::NETWORK_NO_ERROR)
            break;
        incoming.insert(incoming.end(), chunk.begin(), chunk.begin() + got);
    }
    // Must come before the client is released, because the sender thread is still using that
    // pointer.
    sender.join();
    pair.client = RCPtr<LNetworkSocket>(); // ends the echo if anything fell short
    echo.join();
    EXPECT_EQ(sendResult, QS::NETWORK_NO_ERROR);
    EXPECT_TRUE(incoming == outgoing);
}

TEST(NetworkSocket, StalledNonBlockingSendGivesUpAfterItsWaits)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    StreamPair pair;
    ASSERT_TRUE(pair.Connect());
    // Asking for no send buffer keeps little on the client's side, so the send stalls sooner.
    const int32_t noBuffer = 0;
    ASSERT_EQ(pair.client->SetOption(Platform::kSocketLevelSocket, Platform::kSocketOptionSendBufferSize, &noBuffer,
                                     sizeof noBuffer),
              QS::NETWORK_NO_ERROR);
    pair.client->SetBlocking(false);
    EXPECT_FALSE(pair.client->IsBlocking());

    // The far end never reads: the bytes fill both ends' buffers and the send stalls.
    constexpr int32_t kTotal = 64 << 20;
    std::vector<uint8_t> bytes(kTotal);
    int32_t sent = -1;
    const auto start = std::chrono::steady_clock::now();
    // A failed send still reports how much went out: more than 0, because the buffers took the
    // first part, and less than the total, because nobody read the rest.
    EXPECT_EQ(pair.client->Send(bytes.data(), kTotal, sent), QS::NETWORK_SEND_FAILED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << "the waits are bounded";
    EXPECT_GT(sent, 0);
    EXPECT_LT(sent, kTotal);
}

TEST(NetworkSocket, WaitsTellReadableAndWritable)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    StreamPair pair;
    ASSERT_TRUE(pair.Connect());
    // Nothing has been sent, so the client can be written to but has nothing to read: modes 1 and
    // 2 are met at once, mode 0 is not. The first argument is the longest wait.
    EXPECT_TRUE(pair.client->Wait(0, 1));
    EXPECT_TRUE(pair.client->Wait(0, 2));
    EXPECT_FALSE(pair.client->Wait(0, 0));
    EXPECT_FALSE(pair.client->Wait(1000000, 3)) << "an unknown mode answers false at once";
    // A listener reads no data, and a connected socket takes no connection.
    EXPECT_FALSE(pair.listener->WaitReadable(0));
    EXPECT_FALSE(pair.client->WaitForConnection(0));
}

TEST(NetworkSocket, SelectReadableListsTheReadableOnesInOrder)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    RCPtr<LNetworkSocket> quiet = BoundSocket(LNetworkSocket::kDatagram, 0, true);
    RCPtr<LNetworkSocket> first = BoundSocket(LNetworkSocket::kDatagram, 0, true);
    RCPtr<LNetworkSocket> second = BoundSocket(LNetworkSocket::kDatagram, 0, true);
    ASSERT_TRUE(quiet && first && second);

    QS::RCPtrArray<LNetworkSocket> sockets;
    sockets.Add(second);
    sockets.Add(quiet);
    sockets.Add(first);
    sockets.Add(second); // watched once, listed where it stands
    QS::RCPtrArray<LNetworkSocket> readable;
    // Put in beforehand to show that the call empties the list even when no socket is ready.
    readable.Add(quiet);
    EXPECT_FALSE(LNetworkSocket::SelectReadable(sockets, 0, readable));
    EXPECT_EQ(readable.GetCount(), 0u);

    RCPtr<LNetworkSocket> sender = LNetworkSocket::Create(LNetworkSocket::kDatagram);
    int32_t sent = 0;
    ASSERT_EQ(sender->SendTo(kLoopback, first->GetPort(), "a", 1, sent), QS::NETWORK_NO_ERROR);
    ASSERT_EQ(sender->SendTo(kLoopback, second->GetPort(), "b", 1, sent), QS::NETWORK_NO_ERROR);
    // Both datagrams must have arrived first: the select returns as soon as one socket is readable
    // and could otherwise list only that one.
    ASSERT_TRUE(first->WaitReadable(5000000) && second->WaitReadable(5000000));
    ASSERT_TRUE(LNetworkSocket::SelectReadable(sockets, 1000000, readable));
    // The list follows the order of the input, not of arrival: first was sent to before second,
    // yet second leads because it was added first. The quiet socket is left out and the repeated
    // one appears twice.
    ASSERT_EQ(readable.GetCount(), 3u);
    EXPECT_EQ(readable[0], second);
    EXPECT_EQ(readable[1], first);
    EXPECT_EQ(readable[2], second);

    // With nothing to watch the answer is false, and the three entries from the call before are
    // cleared.
    EXPECT_FALSE(LNetworkSocket::SelectReadable(QS::RCPtrArray<LNetworkSocket>(), 0, readable));
    EXPECT_EQ(readable.GetCount(), 0u);
}

TEST(NetworkSocket, SetOptionTakesTheTransportsOptionsOnly)
{
    RCPtr<LNetworkSocket> stream = LNetworkSocket::Create(LNetworkSocket::kStream);
    RCPtr<LNetworkSocket> datagram = LNetworkSocket::Create(LNetworkSocket::kDatagram);
    const int32_t zero = 0;
    const int32_t one = 1;
    const struct {
        std::string_view name;
        // A plain pointer that owns nothing; the two sockets above outlive the table.
        LNetworkSocket* socket;
        int32_t level;
        int32_t option;
        const int32_t* value;
        int32_t expected;
    } kCases[] = {
        {"no send buffer", stream.Get(), Platform::kSocketLevelSocket, Platform::kSocketOptionSendBufferSize, &zero,
         QS::NETWORK_NO_ERROR},
        {"no delay", stream.Get(), Platform::kSocketLevelTcp, Platform::kSocketOptionNoDelay, &one,
         QS::NETWORK_NO_ERROR},
        {"no delay on a datagram socket", datagram.Get(), Platform::kSocketLevelTcp,
         Platform::kSocketOptionNoDelay, &one, QS::NETWORK_SOCKET_NOT_SET_CORRECTLY},
        {"unknown level", stream.Get(), 99, Platform::kSocketOptionNoDelay, &one,
         QS::NETWORK_SOCKET_NOT_SET_CORRECTLY},
        {"unknown option", stream.Get(), Platform::kSocketLevelSocket, 99, &one,
         QS::NETWORK_SOCKET_NOT_SET_CORRECTLY},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // The size is that of the integer pointed to, 4 bytes, not that of the pointer.
        EXPECT_EQ(c.socket->SetOption(c.level, c.option, c.value, sizeof *c.value), c.expected);
    }
}

TEST(NetworkHost, InsideTheTestNetworkOnlyLoopbackIsKnown)
{
    QS_SKIP_UNLESS_PRIVATE_NETWORK();
    QS::Array<uint32_t> addresses;
    // A leftover entry: the count of 1 below holds only if the call replaces the list instead of
    // adding to it.
    addresses.Add(1);
    ASSERT_EQ(LNetworkSocket::GetLocalAddresses(addresses), QS::NETWORK_NO_ERROR);
    ASSERT_EQ(addresses.GetCount(), 1u);
    EXPECT_EQ(addresses[0], kLoopback);

    QS::Array<QS::NetworkMACAddress> macs;
    macs.Add(QS::NetworkMACAddress{{1, 2, 3, 4, 5, 6}});
    // Having no hardware address to list counts as success with an empty list, unlike the two
    // single-address calls below, which report an error.
    EXPECT_EQ(LNetworkSocket::GetMacAddress(macs), QS::NETWORK_NO_ERROR);
    EXPECT_EQ(macs.GetCount(), 0u);

    // No default route and no hardware address: the all-zero address, with the code for
    // a socket layer that cannot name one.
    const QS::NetworkMACAddress stale{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
    // Filled with non-zero bytes, so the comparison shows that the failing call still overwrites
    // the caller's value.
    QS::NetworkMACAddress primary = stale;
    EXPECT_EQ(LNetworkSocket::GetPrimaryMacAddress(primary), QS::NETWORK_SOCKET_NOT_SET_CORRECTLY);
    EXPECT_EQ(primary, QS::NetworkMACAddress{});
    QS::NetworkMACAddress first = stale;
    EXPECT_EQ(LNetworkSocket::GetFirstMacAddress(first), QS::NETWORK_SOCKET_NOT_SET_CORRECTLY);
    EXPECT_EQ(first, QS::NetworkMACAddress{});
}

// Works on text handed to the parser, so it depends on neither the host's real routes nor the
// private network.
TEST(NetworkHost, DefaultRouteIsTheSmallestMetricFirstOnATie)
{
    // The column titles come before the rows in every case, so the first case has a table with
    // titles and no routes.
    const std::string kHeader =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    // A default route is a row whose destination is all zeros. With metrics 600 and 100 the second
    // row wins, so position alone does not decide; with 100 and 100 the earlier wlan0 stays. The
    // cut eth1 row ends before its metric and is passed over, leaving eth0 with metric 5.
    const struct {
        std::string_view name;
        std::string rows;
        Platform::HostLookup expected;
        std::string_view interfaceName;
    } kCases[] = {
        {"no routes", "", Platform::HostLookup::NotFound, ""},
        {"no default route", "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
         Platform::HostLookup::NotFound, ""},
        {"one default route",
         "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
         "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         Platform::HostLookup::Found, "eth0"},
        {"smallest metric wins",
         "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
         "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         Platform::HostLookup::Found, "eth0"},
        {"first on a tie",
         "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
         "eth0\t00000000\t0100A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         Platform::HostLookup::Found, "wlan0"},
        {"a cut line is skipped",
         "eth1\t00000000\t0100A8C0\n"
         "eth0\t00000000\t0100A8C0\t0003\t0\t0\t5\t00000000\t0\t0\t0\n",
         Platform::HostLookup::Found, "eth0"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        // Cases without a default route expect an empty name, so the parser must clear what the
        // caller passed in.
        std::string interfaceName = "stale";
        EXPECT_EQ(Platform::DefaultRouteInTable(kHeader + c.rows, interfaceName), c.expected);
        EXPECT_EQ(interfaceName, c.interfaceName);
    }
}

} // namespace NetworkSocketTests
