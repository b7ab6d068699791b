#pragma once
// A system bus of the test's own and a login manager on it that the test drives, so
// the power and session watch can be shown every signal it takes, and some it must not.
//
//   TestSupport::PrivateSystemBus bus(roots.Folder());      // DBUS_SYSTEM_BUS_ADDRESS now names it
//   TestSupport::LoginManagerStandIn login(bus.Address(), "2");
//   login.PrepareForSleep(true);
//
// The bus is a dbus-daemon on a socket in the test's folder, whose policy lets anyone
// own any name. The stand-in owns the login manager's name (an impostor owns none),
// answers reads of seat0's active session, and sends what it is asked to; every call
// runs on the stand-in's own thread (a bus connection is not shared between threads)
// and returns once the bus has passed the signal on. Every wait is bounded.
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tests/Support/Deadlines.h"
#include "tests/Support/SpawnedProgram.h"

namespace TestSupport {

// Long enough for a loaded machine.
inline constexpr int kBusWaitMs = DeadlineMs(10'000);

inline constexpr const char* kSystemBusVariable = "DBUS_SYSTEM_BUS_ADDRESS";

class PrivateSystemBus {
public:
    explicit PrivateSystemBus(const std::filesystem::path& folder)
    {
        const std::filesystem::path config = folder / "bus.conf";
        std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN\"\n"
                                 " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                 "<busconfig>\n"
                                 "  <type>session</type>\n"
                                 "  <listen>unix:path="
                              << (folder / "system_bus_socket").string()
                              << "</listen>\n"
                                 "  <auth>EXTERNAL</auth>\n"
                                 "  <policy context=\"default\">\n"
                                 "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                 "    <allow eavesdrop=\"true\"/>\n"
                                 "    <allow own=\"*\"/>\n"
                                 "  </policy>\n"
                                 "</busconfig>\n";
        mDaemon = std::make_unique<SpawnedProgram>(std::vector<std::string>{
            DBUS_DAEMON_PROGRAM, "--config-file=" + config.string(), "--nofork", "--nopidfile", "--print-address"});
        // It prints its address once it listens.
        std::string line;
        if (mDaemon->ReadLine(line, kBusWaitMs) == SpawnedProgram::LineEnd::Newline && line.rfind("unix:", 0) == 0) {
            mAddress = line;
            ::setenv(kSystemBusVariable, mAddress.c_str(), 1);
        }
    }
    ~PrivateSystemBus()
    {
        ::unsetenv(kSystemBusVariable);
        mDaemon.reset();
    }
    PrivateSystemBus(const PrivateSystemBus&) = delete;
    PrivateSystemBus& operator=(const PrivateSystemBus&) = delete;

    bool Running() const { return !mAddress.empty(); }
    const std::string& Address() const { return mAddress; }
    // The bus goes away under whoever is connected.
    void Kill()
    {
        mDaemon->Signal(SIGKILL);
        mDaemon->WaitExit(kBusWaitMs);
    }

private:
    std::unique_ptr<SpawnedProgram> mDaemon;
    std::string mAddress;
};

class LoginManagerStandIn {
public:
    static constexpr const char* kName = "org.freedesktop.login1";
    static constexpr const char* kManagerPath = "/org/freedesktop/login1";
    static constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
    static constexpr const char* kSessionPrefix = "/org/freedesktop/login1/session";
    static constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";
    static constexpr const char* kSeatPath = "/org/freedesktop/login1/seat/seat0";
    static constexpr const char* kSeatInterface = "org.freedesktop.login1.Seat";
    static constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";

    enum class Role { LoginManager, Impostor };
    using Filler = std::function<int(sd_bus_message*)>;

    explicit LoginManagerStandIn(std::string address, std::string activeSession = "", Role role = Role::LoginManager)
        : mAddress(std::move(address)), mRole(role), mActiveSession(std::move(activeSession))
    {
        mWake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        mThread = std::thread([this] { Serve(); });
        std::unique_lock<std::mutex> lock(mLock);
        mChanged.wait_for(lock, std::chrono::milliseconds(kBusWaitMs), [this] { return mState != State::Starting; });
    }
    ~LoginManagerStandIn()
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mQuit = true;
        }
        Wake();
        mThread.join();
        ::close(mWake);
    }
    LoginManagerStandIn(const LoginManagerStandIn&) = delete;
    LoginManagerStandIn& operator=(const LoginManagerStandIn&) = delete;

    bool Ready()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mState == State::Serving;
    }
    // The peers that read the active session, in order.
    std::vector<std::string> Readers()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mReaders;
    }
    // A watch reads the active session once it has subscribed: from then on it misses
    // nothing this login manager says.
    bool WaitForReaders(size_t count)
    {
        std::unique_lock<std::mutex> lock(mLock);
        return mChanged.wait_for(lock, std::chrono::milliseconds(kBusWaitMs), [&] { return mReaders.size() >= count; });
    }

    // The next reader hears of a suspend just before its answer, as one that asks while
    // the machine goes to sleep would.
    void SuspendBeforeNextAnswer()
    {
        std::lock_guard<std::mutex> guard(mLock);
        mSuspendBeforeAnswer = true;
    }

    bool PrepareForSleep(bool start)
    {
        return Emit(kManagerPath, kManagerInterface, "PrepareForSleep",
                    [start](sd_bus_message* m) { return sd_bus_message_append(m, "b", static_cast<int>(start)); });
    }
    bool SessionNew(const std::string& id) { return SessionSignal("SessionNew", id); }
    bool SessionRemoved(const std::string& id) { return SessionSignal("SessionRemoved", id); }
    bool Lock(const std::string& id) { return Emit(SessionPath(id), kSessionInterface, "Lock", nullptr); }
    bool Unlock(const std::string& id) { return Emit(SessionPath(id), kSessionInterface, "Unlock", nullptr); }
    // The seat's screen goes to `id` ("" for none); the change carries the value, or
    // only names the property so that readers must ask.
    bool ActiveSessionChanged(const std::string& id, bool withValue)
    {
        {
            std::lock_guard<std::mutex> guard(mLock);
            mActiveSession = id;
        }
        return Emit(kSeatPath, kPropertiesInterface, "PropertiesChanged", [id, withValue](sd_bus_message* m) {
            int r = sd_bus_message_append(m, "s", kSeatInterface);
            if (r >= 0)
                r = sd_bus_message_open_container(m, 'a', "{sv}");
            if (r >= 0 && withValue) {
                r = sd_bus_message_open_container(m, 'e', "sv");
                if (r >= 0)
                    r = sd_bus_message_append(m, "s", "ActiveSession");
                if (r >= 0)
                    r = AppendActiveSession(m, id);
                if (r >= 0)
                    r = sd_bus_message_close_container(m);
            }
            if (r >= 0)
                r = sd_bus_message_close_container(m);
            return r >= 0 ? sd_bus_message_append(m, "as", withValue ? 0 : 1, "ActiveSession") : r;
        });
    }

    // Any signal, its body made by `fill`, sent to all or aimed at one peer; true once
    // the bus has passed it on.
    bool Emit(const std::string& path, const char* interface, const char* member, Filler fill,
              const std::string& destination = "")
    {
        return Do([path, interface, member, fill = std::move(fill), destination](sd_bus* bus) {
            sd_bus_message* raw = nullptr;
            if (sd_bus_message_new_signal(bus, &raw, path.c_str(), interface, member) < 0)
                return false;
            std::unique_ptr<sd_bus_message, decltype(&sd_bus_message_unref)> signal(raw, &sd_bus_message_unref);
            if (!destination.empty() && sd_bus_message_set_destination(raw, destination.c_str()) < 0)
                return false;
            if (fill && fill(raw) < 0)
                return false;
            if (sd_bus_send(bus, raw, nullptr) < 0)
                return false;
            // The bus handles one peer's messages in order: once it answers a later one,
            // the signal is on its way to everyone it goes to.
            sd_bus_error error = SD_BUS_ERROR_NULL;
            sd_bus_message* reply = nullptr;
            const int r = sd_bus_call_method(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                             "GetId", &error, &reply, "");
            sd_bus_error_free(&error);
            sd_bus_message_unref(reply);
            return r >= 0;
        });
    }

    static std::string SessionPath(const std::string& id)
    {
        char* path = nullptr;
        if (sd_bus_path_encode(kSessionPrefix, id.c_str(), &path) < 0)
            return {};
        std::string text(path);
        std::free(path);
        return text;
    }

private:
    enum class State { Starting, Serving, Failed };

    static int AppendActiveSession(sd_bus_message* m, const std::string& id)
    {
        const std::string path = id.empty() ? "/" : SessionPath(id);
        int r = sd_bus_message_open_container(m, 'v', "(so)");
        if (r >= 0)
            r = sd_bus_message_append(m, "(so)", id.c_str(), path.c_str());
        return r >= 0 ? sd_bus_message_close_container(m) : r;
    }

    bool SessionSignal(const char* member, const std::string& id)
    {
        return Emit(kManagerPath, kManagerInterface, member, [id, path = SessionPath(id)](sd_bus_message* m) {
            return sd_bus_message_append(m, "so", id.c_str(), path.c_str());
        });
    }

    // seat0's Properties.Get of ActiveSession; everything else is left to the library's refusal.
    static int OnSeatCall(sd_bus_message* call, void* data, sd_bus_error*)
    {
        auto& self = *static_cast<LoginManagerStandIn*>(data);
        const char* interface = nullptr;
        const char* property = nullptr;
        if (!sd_bus_message_is_method_call(call, kPropertiesInterface, "Get") ||
            sd_bus_message_read(call, "ss", &interface, &property) < 0 || std::string(interface) != kSeatInterface ||
            std::string(property) != "ActiveSession")
            return 0;
        std::string id;
        bool suspend;
        {
            std::lock_guard<std::mutex> guard(self.mLock);
            self.mReaders.push_back(sd_bus_message_get_sender(call));
            id = self.mActiveSession;
            suspend = std::exchange(self.mSuspendBeforeAnswer, false);
            self.mChanged.notify_all();
        }
        if (suspend && sd_bus_emit_signal(sd_bus_message_get_bus(call), kManagerPath, kManagerInterface, "PrepareForSleep",
                                          "b", 1) < 0)
            return -EIO;
        sd_bus_message* reply = nullptr;
        if (sd_bus_message_new_method_return(call, &reply) < 0)
            return -ENOMEM;
        int r = AppendActiveSession(reply, id);
        if (r >= 0)
            r = sd_bus_send(nullptr, reply, nullptr);
        sd_bus_message_unref(reply);
        return r < 0 ? r : 1;
    }

    // The work owns what it uses: a caller that gives up waiting leaves it nothing to miss.
    bool Do(std::function<bool(sd_bus*)> work)
    {
        struct Outcome {
            bool done = false;
            bool worked = false;
        };
        auto outcome = std::make_shared<Outcome>();
        std::unique_lock<std::mutex> lock(mLock);
        if (mState != State::Serving)
            return false;
        mWork.push_back([this, work = std::move(work), outcome](sd_bus* bus) {
            const bool worked = work(bus);
            std::lock_guard<std::mutex> guard(mLock);
            outcome->worked = worked;
            outcome->done = true;
            mChanged.notify_all();
        });
        lock.unlock();
        Wake();
        lock.lock();
        mChanged.wait_for(lock, std::chrono::milliseconds(kBusWaitMs),
                          [&] { return outcome->done || mState != State::Serving; });
        return outcome->worked;
    }

    void Wake()
    {
        const uint64_t one = 1;
        (void)!::write(mWake, &one, sizeof one);
    }

    void Serve()
    {
        sd_bus* bus = nullptr;
        bool ok = sd_bus_new(&bus) >= 0 && sd_bus_set_address(bus, mAddress.c_str()) >= 0 &&
                  sd_bus_set_bus_client(bus, 1) >= 0 && sd_bus_start(bus) >= 0;
        if (ok && mRole == Role::LoginManager) {
            // A login manager that just went may still hold the name until the bus sees it gone.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusWaitMs);
            int r;
            while ((r = sd_bus_request_name(bus, kName, 0)) == -EEXIST && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            ok = r >= 0 && sd_bus_add_object(bus, nullptr, kSeatPath, &OnSeatCall, this) >= 0;
        }
        // Ready once the bus has named it (an impostor's first exchange with the bus).
        const char* unique = nullptr;
        ok = ok && sd_bus_get_unique_name(bus, &unique) >= 0;
        {
            std::lock_guard<std::mutex> guard(mLock);
            mState = ok ? State::Serving : State::Failed;
            mChanged.notify_all();
        }
        while (ok) {
            while (sd_bus_process(bus, nullptr) > 0) {
            }
            std::vector<std::function<void(sd_bus*)>> work;
            {
                std::lock_guard<std::mutex> guard(mLock);
                if (mQuit)
                    break;
                work.swap(mWork);
            }
            for (auto& item : work)
                item(bus);
            if (!work.empty())
                continue;
            // It makes no calls of its own that could time out: the bus or the test wakes it.
            const int events = sd_bus_get_events(bus);
            if (events < 0)
                break;
            pollfd waits[2] = {{mWake, POLLIN, 0}, {sd_bus_get_fd(bus), static_cast<short>(events), 0}};
            (void)::poll(waits, 2, -1);
            uint64_t count;
            (void)!::read(mWake, &count, sizeof count);
        }
        std::vector<std::function<void(sd_bus*)>> dropped;
        {
            std::lock_guard<std::mutex> guard(mLock);
            mState = State::Failed;
            dropped.swap(mWork);
            mChanged.notify_all();
        }
        sd_bus_flush_close_unref(bus);
    }

    const std::string mAddress;
    const Role mRole;
    std::mutex mLock;
    std::condition_variable mChanged;
    State mState = State::Starting;
    bool mQuit = false;
    bool mSuspendBeforeAnswer = false;
    std::string mActiveSession;
    std::vector<std::string> mReaders;
    std::vector<std::function<void(sd_bus*)>> mWork;
    int mWake = -1;
    std::thread mThread;
};

} // namespace TestSupport
