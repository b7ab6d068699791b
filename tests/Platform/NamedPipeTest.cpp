/*
 * Exercises two-way connections between processes on one machine, where a listener serves a name
 * and clients connect to it, each name being a socket in the pipe folder under the runtime root.
 * The usual path is Create, ConnectPipe, then Accept; a client can connect and even write before
 * it is accepted, so one thread can play both ends. After that, both ends read and write through
 * the same connection type, in message mode with boundaries kept or in byte mode as a plain
 * stream. Tests about other users fork a child under another user id and are skipped unless root
 * runs them.
 */
#include "Platform/NamedPipe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <numeric>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "Platform/Event.h"
#include "Platform/Paths.h"
#include "tests/Platform/ForkedProbe.h"
#include "tests/Platform/TempRoots.h"

namespace NamedPipeTests {

using namespace Platform;
using TestSupport::RunForked;

// Without the C++ escapes this is \\.\pipe\Stest, and its socket is the file Stest in the pipe
// folder.
constexpr const char* kName = "\\\\.\\pipe\\Stest";

// Counts up from seed and wraps after 255: Bytes(5000, 7) starts 7, 8, 9 and reaches 0 at index
// 249. Lost or shifted bytes therefore show in a comparison, unless the shift is a multiple of
// 256.
std::vector<uint8_t> Bytes(size_t count, uint8_t seed = 0)
{
    std::vector<uint8_t> bytes(count);
    std::iota(bytes.begin(), bytes.end(), seed);
    return bytes;
}

class NamedPipes : public ::testing::Test {
protected:
    // A listener under kName and one client connected to it.
    void Connect(PipeMode mode)
    {
        ASSERT_EQ(mListener.Create(kName, mode), PipeStatus::Ok);
        // Succeeds before Accept is called, because the connection waits at the listener until it
        // is taken.
        ASSERT_EQ(ConnectPipe(kName, mode, mClient), PipeStatus::Ok);
        ASSERT_EQ(mListener.Accept(mServer, 5000), PipeStatus::Ok);
    }

    std::string PipeFolder() const { return RuntimeRoot() + "/pipe"; }

    // Declared first and so destroyed last: the connections and the listener close while their
    // folders still exist.
    TestSupport::TempRoots mRoots;
    PipeListener mListener;
    PipeConnection mClient;
    PipeConnection mServer;
};

TEST_F(NamedPipes, MessageModeKeepsEveryWriteWhole)
{
    Connect(PipeMode::Message);
    const std::vector<uint8_t> big = Bytes(5000, 7);
    ASSERT_EQ(mClient.Write(Bytes(1)), PipeStatus::Ok);
    ASSERT_EQ(mClient.Write(big), PipeStatus::Ok);
    ASSERT_EQ(mClient.Write(Bytes(10, 3)), PipeStatus::Ok);

    std::vector<uint8_t> room(4096);
    size_t got = 0;
    ASSERT_EQ(mServer.Read(room, got), PipeStatus::Ok);
    EXPECT_EQ(got, 1u) << "a message never runs into the next";

    // A message larger than the room arrives in parts, none of it lost.
    std::vector<uint8_t> joined;
    // The message has 5000 bytes. Filling each room gives parts of 4096, 100 and 804, and only the
    // last read reports Ok.
    ASSERT_EQ(mServer.Read(room, got), PipeStatus::MoreData);
    joined.insert(joined.end(), room.begin(), room.begin() + static_cast<ptrdiff_t>(got));
    // A smaller room in the middle shows that the place in the message is kept between reads,
    // whatever room each one brings.
    ASSERT_EQ(mServer.Read(std::span(room).first(100), got), PipeStatus::MoreData);
    joined.insert(joined.end(), room.begin(), room.begin() + static_cast<ptrdiff_t>(got));
    ASSERT_EQ(mServer.Read(room, got), PipeStatus::Ok);
    joined.insert(joined.end(), room.begin(), room.begin() + static_cast<ptrdiff_t>(got));
    EXPECT_EQ(joined, big);

    // The next message starts at its own first byte, although the one before it took three reads.
    ASSERT_EQ(mServer.Read(room, got), PipeStatus::Ok);
    EXPECT_EQ(std::vector<uint8_t>(room.begin(), room.begin() + static_cast<ptrdiff_t>(got)), Bytes(10, 3));
}

TEST_F(NamedPipes, ByteModeIsOneStream)
{
    Connect(PipeMode::Byte);
    const std::vector<uint8_t> all = Bytes(3000);
    ASSERT_EQ(mClient.Write(std::span(all).first(1000)), PipeStatus::Ok);
    ASSERT_EQ(mClient.Write(std::span(all).subspan(1000)), PipeStatus::Ok);
    // Ends the connection with all 3000 bytes still unread; they must reach the reader before it
    // is told Closed.
    mClient.Disconnect();

    std::vector<uint8_t> received, room(700);
    size_t got = 0;
    PipeStatus status;
    // Rooms of 700 do not line up with the writes of 1000 and 2000 bytes, so reads may cross the
    // border between them. Each status but Ok ends the loop, and the check below then tells a
    // proper end from a timeout.
    while ((status = mServer.Read(room, got, 5000)) == PipeStatus::Ok)
        received.insert(received.end(), room.begin(), room.begin() + static_cast<ptrdiff_t>(got));
    EXPECT_EQ(status, PipeStatus::Closed);
    EXPECT_EQ(received, all);
}

// A write that must not wait takes what fits, and a wait on several pipes tells which
// can take more, which have bytes to read, and when it was woken instead.
TEST_F(NamedPipes, WritesThatMayNotWaitTakeWhatFits)
{
    Connect(PipeMode::Byte);
    // Far more than a pipe holds.
    const std::vector<uint8_t> big = Bytes(16 << 20);
    size_t written = 0;
    ASSERT_EQ(mServer.WriteAvailable(big, written), PipeStatus::Ok);
    EXPECT_GT(written, 0u);
    EXPECT_LT(written, big.size());
    size_t more = 0;
    // Goes on from where the first write stopped. A full pipe is no error: the status is Ok and
    // the count is 0.
    ASSERT_EQ(mServer.WriteAvailable(std::span(big).subspan(written), more), PipeStatus::Ok);
    EXPECT_EQ(more, 0u) << "the pipe is full";

    const PipeConnection* const server[] = {&mServer};
    std::vector<bool> ready;
    // An automatic event is reset by the wait it ends, which is what the Wait(0) further down
    // checks.
    Event wake(EventReset::Auto);
    // The return value says that the wait itself worked, even when time ran out; which pipes are
    // ready stands only in the vector, in the order of the array.
    ASSERT_TRUE(PipeConnection::WaitReady(server, PipeReadiness::Writable, &wake, 0, ready));
    EXPECT_FALSE(ready[0]);
    wake.Set();
    ASSERT_TRUE(PipeConnection::WaitReady(server, PipeReadiness::Writable, &wake, 5000, ready));
    EXPECT_FALSE(ready[0]) << "woken by the event, not by room";
    EXPECT_EQ(wake.Wait(0), kWaitTimedOut) << "the wait took the signal";

    // Once the reader has taken what was written, the pipe has room again, and the
    // reader has seen every byte in order.
    std::vector<uint8_t> received(written), room(1 << 16);
    size_t at = 0, got = 0;
    // Asks for no more than is still missing, so the loop does not block for bytes that were never
    // written and the copy stays inside received.
    while (at < written && mClient.Read(std::span(room).first(std::min(room.size(), written - at)), got, 5000) == PipeStatus::Ok) {
        std::copy(room.begin(), room.begin() + static_cast<ptrdiff_t>(got), received.begin() + static_cast<ptrdiff_t>(at));
        at += got;
    }
    ASSERT_EQ(at, written);
    EXPECT_TRUE(std::equal(received.begin(), received.end(), big.begin()));
    // Without an event, only a ready pipe or the timeout can end the wait.
    ASSERT_TRUE(PipeConnection::WaitReady(server, PipeReadiness::Writable, nullptr, 5000, ready));
    EXPECT_TRUE(ready[0]);

    // Reading: bytes waiting, then a peer that has gone, count as ready.
    const PipeConnection* const client[] = {&mClient};
    // All written bytes have been read, so the client has nothing waiting and a wait of 0 finds it
    // not ready.
    ASSERT_TRUE(PipeConnection::WaitReady(client, PipeReadiness::Readable, nullptr, 0, ready));
    EXPECT_FALSE(ready[0]);
    ASSERT_EQ(mServer.Write(Bytes(3)), PipeStatus::Ok);
    ASSERT_TRUE(PipeConnection::WaitReady(client, PipeReadiness::Readable, nullptr, 5000, ready));
    EXPECT_TRUE(ready[0]);
    // Takes the three bytes first, so that the readiness after the disconnect can come only from
    // the ended connection.
    ASSERT_EQ(mClient.Read(room, got, 5000), PipeStatus::Ok);
    mServer.Disconnect();
    ASSERT_TRUE(PipeConnection::WaitReady(client, PipeReadiness::Readable, nullptr, 5000, ready));
    // Ready means that a read would not block, and here it would return Closed at once.
    EXPECT_TRUE(ready[0]);
    // The end that disconnected gets Closed from its own writes too, not Ok with a count of 0.
    EXPECT_EQ(mServer.WriteAvailable(Bytes(3), written), PipeStatus::Closed);
}

TEST_F(NamedPipes, AMessageThatDoesNotFitIsNotWrittenInPart)
{
    Connect(PipeMode::Message);
    const std::vector<uint8_t> message = Bytes(4096);
    size_t written = 0;
    // Fill the pipe with whole messages until one does not fit.
    size_t messages = 0;
    // The bound only keeps the test from running on if the pipe never filled up.
    for (; messages < 100000; ++messages) {
        // In message mode the count is 0 or the whole 4096, and both come with Ok, so the count is
        // what tells the loop to stop.
        ASSERT_EQ(mServer.WriteAvailable(message, written), PipeStatus::Ok);
        if (written == 0)
            break;
        ASSERT_EQ(written, message.size());
    }
    // If not even one message had fitted, the reading loop below would check nothing.
    ASSERT_GT(messages, 0u);
    // Twice the size of a message, so two that ran together would show as a count above 4096.
    std::vector<uint8_t> room(8192);
    size_t got = 0;
    for (size_t i = 0; i < messages; ++i) {
        ASSERT_EQ(mClient.Read(room, got, 5000), PipeStatus::Ok) << i;
        ASSERT_EQ(got, message.size()) << i;
    }
    // The message that did not fit left no bytes behind, so the pipe is empty while the connection
    // is still open.
    EXPECT_EQ(mClient.Read(room, got, 0), PipeStatus::TimedOut);
}

TEST_F(NamedPipes, ReadsAndWritesEndWhenTheConnectionEnds)
{
    for (PipeMode mode : {PipeMode::Message, PipeMode::Byte}) {
        SCOPED_TRACE(mode == PipeMode::Message ? "message mode" : "byte mode");
        // mListener stays open from round to round, so the second Connect also needs Create to
        // work on a listener that is already open.
        Connect(mode);
        std::vector<uint8_t> room(16);
        size_t got = 0;
        // Nothing was written, so the time runs out; the connection is still usable afterwards.
        EXPECT_EQ(mServer.Read(room, got, 20), PipeStatus::TimedOut);

        // A reader blocked on one thread is woken by a disconnect from another.
        std::atomic<PipeStatus> blocked{PipeStatus::Ok};
        // This Read has no time limit, so only the disconnect can end it. Whether the reader is
        // already blocked or has yet to enter Read when that happens, the result must be Closed.
        std::thread reader([&] {
            size_t ignored = 0;
            blocked = mServer.Read(room, ignored);
        });
        mServer.Disconnect();
        // The reader still uses mServer until it is joined. That is why the other thread calls
        // only Disconnect, and Close waits until further down.
        reader.join();
        EXPECT_EQ(blocked.load(), PipeStatus::Closed);

        // The client sees its peer gone, as a failed write and not as a signal.
        EXPECT_EQ(mClient.Read(room, got, 5000), PipeStatus::Closed);
        mServer.Close();
        // Writing to a socket whose peer is gone raises SIGPIPE by default, which would end the
        // whole test program; the write has to return a status instead.
        EXPECT_EQ(mClient.Write(Bytes(8)), PipeStatus::Closed);
        mClient.Close();
    }
}

TEST_F(NamedPipes, PeerCredentialsNameTheOtherEnd)
{
    Connect(PipeMode::Message);
    PeerCredentials peer;
    ASSERT_TRUE(mClient.GetPeerCredentials(peer));
    // Both ends live in this process, so the peer's process id is our own.
    EXPECT_EQ(peer.processId, static_cast<uint32_t>(::getpid()));
    EXPECT_EQ(peer.userId, ::geteuid());
    EXPECT_TRUE(mClient.IsPeerTrusted()) << "a server of our own user";
    EXPECT_TRUE(mServer.IsPeerTrusted());
}

TEST_F(NamedPipes, ASystemUserIsTheAdministratorOrTheOwnerOfTheState)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the clients run as other users, which only root can become";
    constexpr uid_t kRoot = 0;
    // An id that is neither root's nor kNobody, for a client that has no tie to the state root.
    constexpr uid_t kOther = TestSupport::kNobody - 1;
    struct Case {
        const char* name;
        uid_t client;
        uid_t stateOwner; // the state root is missing for kNoOwner
        bool system;
    };
    // No user has this id, and chown takes it as "leave the owner alone", so it must not be passed
    // on as an owner.
    constexpr uid_t kNoOwner = static_cast<uid_t>(-1);
    // Root counts with or without a state root, and another user only while the folder exists and
    // is that user's own. kOther against a folder of kNobody shows that being neither root nor the
    // owner is not enough.
    const Case cases[] = {
        {"the administrator", kRoot, kRoot, true},
        {"the administrator, no state yet", kRoot, kNoOwner, true},
        {"another user", TestSupport::kNobody, kRoot, false},
        {"the owner of the state", TestSupport::kNobody, TestSupport::kNobody, true},
        {"a user who does not own the state", kOther, TestSupport::kNobody, false},
        {"another user, no state yet", TestSupport::kNobody, kNoOwner, false},
    };
    // One listener serves all cases. Each round accepts its own client, so none is left waiting
    // for the next round.
    ASSERT_EQ(mListener.Create(kName, PipeMode::Message), PipeStatus::Ok);
    const std::string state = mRoots.StateRoot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a state root, whoever owned it in the round before.
        std::filesystem::remove_all(state);
        if (c.stateOwner != kNoOwner) {
            std::filesystem::create_directories(state);
            ASSERT_EQ(::chown(state.c_str(), c.stateOwner, c.stateOwner), 0);
        }
        // The credentials are those the client had when it connected, so it may go at once.
        PipeConnection server;
        ASSERT_EQ(RunForked(
                      [] {
                          PipeConnection client;
                          return ConnectPipe(kName, PipeMode::Message, client) == PipeStatus::Ok ? 0 : 1;
                      },
                      c.client),
                  0);
        ASSERT_EQ(mListener.Accept(server, 5000), PipeStatus::Ok);
        EXPECT_EQ(server.IsPeerSystemUser(), c.system);
    }
}

TEST_F(NamedPipes, NamesAreOneComponentOfThePipeFolder)
{
    struct Case {
        const char* name;
        bool valid;
    };
    // The prefix is matched without regard to case, as PIPE shows, but it must be there in full
    // and name the local machine. What follows must be a single file name, so that no name leads
    // out of the pipe folder.
    const Case cases[] = {
        {"\\\\.\\pipe\\SDeviceID0102", true},
        {"\\\\.\\PIPE\\N_x_", true},
        {"\\\\.\\pipe\\", false},
        {"\\\\.\\pipe\\a\\b", false},
        {"\\\\.\\pipe\\a/b", false},
        {"\\\\.\\pipe\\..", false},
        {"\\\\.\\pipe\\.", false},
        {"pipe\\x", false},
        {"\\\\host\\pipe\\x", false},
        {"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        EXPECT_EQ(PipePath(c.name, path), c.valid);
        if (c.valid) {
            EXPECT_EQ(std::filesystem::path(path).parent_path(), std::filesystem::path(PipeFolder()));
        }
        PipeListener listener;
        PipeConnection connection;
        // The connection needs no Accept to succeed. For a bad name both calls must say
        // InvalidName, so ConnectPipe may not report it as NotFound.
        EXPECT_EQ(listener.Create(c.name, PipeMode::Byte), c.valid ? PipeStatus::Ok : PipeStatus::InvalidName);
        EXPECT_EQ(ConnectPipe(c.name, PipeMode::Byte, connection), c.valid ? PipeStatus::Ok : PipeStatus::InvalidName);
    }
}

TEST_F(NamedPipes, OnlyAListeningServerIsFound)
{
    PipeConnection connection;
    // A missing folder is reported like a missing server, so a client may ask before a server has
    // ever run.
    EXPECT_EQ(ConnectPipe(kName, PipeMode::Message, connection), PipeStatus::NotFound) << "no folder yet";

    // A server that died leaves its socket behind: nobody answers there, and the
    // next server of the name takes it over.
    ASSERT_EQ(RunForked([] {
                  PipeListener listener;
                  // On success the child leaves through _exit, which runs no destructors, so the
                  // socket file stays as it would after a crash. A plain return would destroy the
                  // listener first.
                  if (listener.Create(kName, PipeMode::Message) != PipeStatus::Ok)
                      return 1;
                  ::_exit(0);
              }),
              0);
    ASSERT_TRUE(std::filesystem::exists(PipeFolder() + "/Stest"));
    // The file is there but nobody listens on it, and the client gets the same answer as for a
    // name that does not exist.
    EXPECT_EQ(ConnectPipe(kName, PipeMode::Message, connection), PipeStatus::NotFound);
    ASSERT_EQ(mListener.Create(kName, PipeMode::Message), PipeStatus::Ok);
    EXPECT_EQ(ConnectPipe(kName, PipeMode::Message, connection), PipeStatus::Ok);

    mListener.Close();
    EXPECT_FALSE(std::filesystem::exists(PipeFolder() + "/Stest")) << "closing removes the name";
    EXPECT_EQ(ConnectPipe(kName, PipeMode::Message, connection), PipeStatus::NotFound);
}

TEST_F(NamedPipes, DeepRuntimeRootsWork)
{
    // Deeper than a socket address can name directly.
    const std::string deep = (mRoots.Folder() / std::string(120, 'd') / "run").string();
    ::setenv(kRuntimeDirVariable, deep.c_str(), 1);
    // The component of 120 letters alone is longer than the 108 bytes of a Linux socket address,
    // yet within the 255 a file name may have. Both Create and ConnectPipe have to cope with that
    // path.
    Connect(PipeMode::Message);
    ASSERT_EQ(mClient.Write(Bytes(4)), PipeStatus::Ok);
    std::vector<uint8_t> room(8);
    size_t got = 0;
    EXPECT_EQ(mServer.Read(room, got, 5000), PipeStatus::Ok);
    EXPECT_EQ(got, 4u);
}

TEST_F(NamedPipes, WaitAnyAnswersTheListenerWithAClient)
{
    PipeListener commands, notifications;
    ASSERT_EQ(commands.Create("\\\\.\\pipe\\Sx", PipeMode::Message), PipeStatus::Ok);
    ASSERT_EQ(notifications.Create("\\\\.\\pipe\\Nx", PipeMode::Byte), PipeStatus::Ok);
    PipeListener* const both[] = {&commands, &notifications};
    // No client within 20 ms gives -1, which cannot be mistaken for an index.
    EXPECT_EQ(PipeListener::WaitAny(both, 20), -1);
    ASSERT_EQ(ConnectPipe("\\\\.\\pipe\\Nx", PipeMode::Byte, mClient), PipeStatus::Ok);
    // The answer is the place in the array, and notifications stands second, so 1. The client
    // stays with its listener until Accept takes it.
    EXPECT_EQ(PipeListener::WaitAny(both, 5000), 1);
    // No waiting time is needed, as WaitAny has just found the client there.
    EXPECT_EQ(notifications.Accept(mServer, 0), PipeStatus::Ok);
    EXPECT_EQ(PipeListener::WaitAny(both, 0), -1) << "the client was taken";
}

TEST_F(NamedPipes, ServerRefusesAPipeFolderOthersCouldChange)
{
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the lambdas below capture nothing and get the
        // folder as an argument.
        void (*spoil)(const std::string& folder);
        bool needsRoot;
    };
    const Case cases[] = {
        {"writable by everyone", [](const std::string& folder) { ::chmod(folder.c_str(), 01777); }, false},
        {"writable by the group", [](const std::string& folder) { ::chmod(folder.c_str(), 0775); }, false},
        {"another user's", [](const std::string& folder) { (void)::chown(folder.c_str(), TestSupport::kNobody, 0); }, true},
        {"a link to elsewhere",
         [](const std::string& folder) {
             // The link points to a new folder of our own user, so a check that followed it would
             // find nothing wrong; the link itself must be looked at. Removing the old folder
             // works only because it is empty by then.
             std::filesystem::remove(folder);
             std::filesystem::create_directory(folder + "-real");
             std::filesystem::create_directory_symlink(folder + "-real", folder);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsRoot && ::geteuid() != 0)
            continue;
        // Roots of its own for each case, so a spoiled folder does not carry over to the next one.
        // RuntimeRoot() below names the folder in these inner roots.
        TestSupport::TempRoots roots;
        PipeListener listener;
        // Makes the folder in a state that is accepted, so the later refusal is due to spoil
        // alone. Close then removes the socket and leaves the folder empty.
        ASSERT_EQ(listener.Create(kName, PipeMode::Message), PipeStatus::Ok);
        listener.Close();
        c.spoil(RuntimeRoot() + "/pipe");
        EXPECT_EQ(listener.Create(kName, PipeMode::Message), PipeStatus::UnsafeFolder);
    }
}

TEST_F(NamedPipes, EveryUserConnectsButOnlyTheServersUserMakesNames)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the probe runs as another user, which only root can become";
    ASSERT_EQ(mListener.Create(kName, PipeMode::Message), PipeStatus::Ok);
    const std::string folder = PipeFolder();

    // Each step of the probe has its own number, so a failure tells which of them went wrong; 0
    // means that all held.
    const int probe = RunForked(
        [&] {
            PipeConnection connection;
            const uint8_t hello[] = {1, 2, 3};
            if (ConnectPipe(kName, PipeMode::Message, connection) != PipeStatus::Ok || connection.Write(hello) != PipeStatus::Ok)
                return 1;
            if (!connection.IsPeerTrusted())
                return 2; // the administrator's server is one a client may trust
            // Taking another name first, or the same one, is refused.
            if (::open((folder + "/Sother").c_str(), O_CREAT | O_WRONLY, 0666) >= 0 || ::unlink((folder + "/Stest").c_str()) == 0)
                return 3;
            // To this user the folder is somebody else's, which the listener reports as
            // UnsafeFolder before any name is made.
            PipeListener squatter;
            if (squatter.Create("\\\\.\\pipe\\Sother", PipeMode::Message) != PipeStatus::UnsafeFolder)
                return 4;
            return 0;
        },
        TestSupport::kNobody);
    EXPECT_EQ(probe, 0);
    // The client has already exited, yet its connection, its three bytes and its credentials can
    // still be had.
    ASSERT_EQ(mListener.Accept(mServer, 5000), PipeStatus::Ok);
    std::vector<uint8_t> room(8);
    size_t got = 0;
    ASSERT_EQ(mServer.Read(room, got, 5000), PipeStatus::Ok);
    EXPECT_EQ(got, 3u);
    PeerCredentials peer;
    ASSERT_TRUE(mServer.GetPeerCredentials(peer));
    EXPECT_EQ(peer.userId, TestSupport::kNobody);
}

TEST_F(NamedPipes, ClientCanTellAServerOfAnotherUser)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the server runs as another user, which only root can become";
    // A runtime root that the other user owns, so that user may serve names there.
    const std::string root = RuntimeRoot();
    std::filesystem::create_directories(root);
    // The pipe folder is made below this root, so the other user must be able to create folders
    // here.
    ASSERT_EQ(::chown(root.c_str(), TestSupport::kNobody, TestSupport::kNobody), 0);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t server = ::fork();
    if (server == 0) {
        // Groups go first and the user id last: once the process is no longer root, it may not
        // change its groups any more.
        if (::setgroups(0, nullptr) != 0 || ::setgid(TestSupport::kNobody) != 0 || ::setuid(TestSupport::kNobody) != 0)
            ::_exit(1);
        PipeListener listener;
        const char created = listener.Create(kName, PipeMode::Message) == PipeStatus::Ok ? 'y' : 'n';
        (void)::write(ready[1], &created, 1);
        // The server waits up to five seconds for one client and turns the outcome into its exit
        // code.
        PipeConnection connection;
        ::_exit(listener.Accept(connection, 5000) == PipeStatus::Ok ? 0 : 1);
    }
    char created = 0;
    // Blocks until the server has tried to make the name. Connecting earlier could find no
    // listener and give NotFound.
    ASSERT_EQ(::read(ready[0], &created, 1), 1);
    EXPECT_EQ(created, 'y');
    ASSERT_EQ(ConnectPipe(kName, PipeMode::Message, mClient), PipeStatus::Ok);
    // This client runs as root and the server as another user, so the connection works but the
    // peer does not pass.
    EXPECT_FALSE(mClient.IsPeerTrusted());
    PeerCredentials peer;
    ASSERT_TRUE(mClient.GetPeerCredentials(peer));
    EXPECT_EQ(peer.userId, TestSupport::kNobody);
    // The id is that of the forked child, which called Create, and not of this process.
    EXPECT_EQ(peer.processId, static_cast<uint32_t>(server));
    int status = 0;
    ::waitpid(server, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace NamedPipeTests
