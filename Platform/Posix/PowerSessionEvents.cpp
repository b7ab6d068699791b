#include "Platform/PowerSessionEvents.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <systemd/sd-bus.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "Platform/ServiceHost.h"
#include "Platform/Time.h"
#include "ServiceWire.h"

// The login manager announces on the system bus what a service knows as power and
// session requests. How each announcement is taken:
//   Manager.PrepareForSleep(true)   power: suspend (the machine is about to sleep)
//   Manager.PrepareForSleep(false)  power: resume from suspend (the sleep was announced,
//                                   so it is no critical resume)
//   Manager.SessionNew              session: logon
//   Manager.SessionRemoved          session: logoff
//   Session.Lock / Session.Unlock   session: lock / unlock
//   seat0's ActiveSession changing  session: console disconnect of the session that had
//                                   the screen, then console connect of the one that has it
// seat0 is the machine's own screen and keyboard, as for GetActiveConsoleSession.

namespace Platform {

namespace {

constexpr const char* kBusDriver = "org.freedesktop.DBus";
constexpr const char* kLoginManager = "org.freedesktop.login1";
constexpr const char* kManagerInterface = "org.freedesktop.login1.Manager";
constexpr const char* kSessionInterface = "org.freedesktop.login1.Session";
constexpr const char* kSessionPathPrefix = "/org/freedesktop/login1/session";
constexpr const char* kSeatPath = "/org/freedesktop/login1/seat/seat0";
constexpr const char* kSeatInterface = "org.freedesktop.login1.Seat";
constexpr const char* kPropertiesInterface = "org.freedesktop.DBus.Properties";
constexpr const char* kActiveSession = "ActiveSession";
constexpr const char* kDefaultSystemBus = "unix:path=/run/dbus/system_bus_socket";
constexpr size_t kMostEarlySignals = 256;

// What the bus routes to us. It checks these senders by name, but a signal aimed at
// us directly passes no such check: every signal's sender is checked again on arrival.
constexpr const char* kMatches[] = {
    "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
    "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'",
    "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
    "interface='org.freedesktop.login1.Manager',member='SessionNew'",
    "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
    "interface='org.freedesktop.login1.Manager',member='SessionRemoved'",
    "type='signal',sender='org.freedesktop.login1',interface='org.freedesktop.login1.Session',member='Lock'",
    "type='signal',sender='org.freedesktop.login1',interface='org.freedesktop.login1.Session',member='Unlock'",
    "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1/seat/seat0',"
    "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',arg0='org.freedesktop.login1.Seat'",
    // The login manager restarts (on an upgrade, say) under a new unique name.
    "type='signal',sender='org.freedesktop.DBus',path='/org/freedesktop/DBus',interface='org.freedesktop.DBus',"
    "member='NameOwnerChanged',arg0='org.freedesktop.login1'",
};

std::string SystemBusAddress()
{
    const char* address = std::getenv("DBUS_SYSTEM_BUS_ADDRESS");
    return address != nullptr && *address != '\0' ? address : kDefaultSystemBus;
}

// sd-bus answers failures as negative error numbers.
std::string ErrorText(int result) { return std::strerror(-result); }

bool SameText(const char* a, const char* b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

uint32_t SessionNumber(const char* id)
{
    uint32_t number = 0;
    return id != nullptr && ParseSessionNumber(id, number) ? number : kUnknownSession;
}

// At a variant holding the seat's "(so)" active session: its id ("" for none).
bool ReadActiveSession(sd_bus_message* message, std::string& id)
{
    const char* session = nullptr;
    const char* path = nullptr;
    if (sd_bus_message_enter_container(message, 'v', "(so)") <= 0 ||
        sd_bus_message_read(message, "(so)", &session, &path) <= 0 || sd_bus_message_exit_container(message) < 0)
        return false;
    id = session;
    return true;
}

// A poll's wait until sd-bus's next deadline (microseconds on the monotonic clock).
int MillisecondsUntil(uint64_t deadline)
{
    if (deadline == UINT64_MAX)
        return -1;
    const uint64_t now = MonotonicMilliseconds();
    const uint64_t due = deadline / 1000 + 1;
    return due <= now ? 0 : static_cast<int>(std::min<uint64_t>(due - now, INT_MAX));
}

struct BusRelease {
    void operator()(sd_bus* bus) const { sd_bus_close_unref(bus); }
};
struct MessageRelease {
    void operator()(sd_bus_message* message) const { sd_bus_message_unref(message); }
};

} // namespace

struct PowerSessionWatch::Impl {
    EventCallback onEvent;
    UnavailableCallback unavailable;
    int stop = -1;
    std::thread thread;

    // The rest belongs to the watch's thread.
    std::unique_ptr<sd_bus, BusRelease> bus;
    std::string owner;     // the login manager's unique name; empty while it has none
    bool answered = false; // its first answer came, so `owner` is known
    // Its signals that came before that answer, judged once the owner is known.
    std::vector<std::unique_ptr<sd_bus_message, MessageRelease>> early;
    std::string activeSession; // seat0's, as last heard
    bool ended = false;

    ~Impl()
    {
        if (thread.joinable()) {
            const uint64_t one = 1;
            while (::write(stop, &one, sizeof one) < 0 && errno == EINTR) {
            }
            thread.join();
        }
        if (stop >= 0)
            ::close(stop);
    }

    void EndWith(const std::string& why)
    {
        if (ended)
            return;
        ended = true;
        unavailable(why);
    }

    std::string Lost(int result) const
    {
        return answered ? "the system bus connection ended (" + ErrorText(result) + ")"
                        : "the system bus at " + SystemBusAddress() + " refused the connection (" + ErrorText(result) + ")";
    }

    void Report(uint32_t control, uint32_t eventType, uint32_t sessionId) { onEvent({control, eventType, sessionId}); }

    // The C library calls back through these: nothing may leave them.
    template <typename Work>
    static int Guarded(void* data, Work work)
    {
        try {
            work(*static_cast<Impl*>(data));
        } catch (...) {
            // Only an allocation can fail here; that one signal is lost, the watch goes on.
        }
        return 0;
    }
    static int OnSignal(sd_bus_message* message, void* data, sd_bus_error*)
    {
        return Guarded(data, [message](Impl& self) { self.Take(message); });
    }
    static int OnFirstAnswer(sd_bus_message* reply, void* data, sd_bus_error*)
    {
        return Guarded(data, [reply](Impl& self) { self.FirstAnswer(reply); });
    }
    static int OnActiveSessionAnswer(sd_bus_message* reply, void* data, sd_bus_error*)
    {
        return Guarded(data, [reply](Impl& self) {
            std::string id;
            if (SameText(sd_bus_message_get_sender(reply), self.owner.c_str()) && !sd_bus_message_is_method_error(reply, nullptr) &&
                ReadActiveSession(reply, id))
                self.ActiveSessionIs(id);
        });
    }

    int AskActiveSession(sd_bus_message_handler_t answer)
    {
        // Asked by its well-known name, so a bus that starts services on demand starts it.
        return sd_bus_call_method_async(bus.get(), nullptr, kLoginManager, kSeatPath, kPropertiesInterface, "Get", answer,
                                        this, "ss", kSeatInterface, kActiveSession);
    }

    void FirstAnswer(sd_bus_message* reply)
    {
        const char* sender = sd_bus_message_get_sender(reply);
        const bool refused = sd_bus_message_is_method_error(reply, nullptr);
        if (refused && sd_bus_is_open(bus.get()) <= 0) {
            EndWith("the system bus at " + SystemBusAddress() + " closed the connection");
            return;
        }
        // Only a unique name (":1.5") is a peer; the bus itself, or a call that timed
        // out, means no one answers for the login manager.
        const sd_bus_error* error = refused ? sd_bus_message_get_error(reply) : nullptr;
        if (sender == nullptr || sender[0] != ':' ||
            (refused && sd_bus_error_has_names(error, SD_BUS_ERROR_SERVICE_UNKNOWN, SD_BUS_ERROR_NAME_HAS_NO_OWNER,
                                               SD_BUS_ERROR_NO_REPLY, SD_BUS_ERROR_TIMEOUT))) {
            const std::string reason = error != nullptr && error->name != nullptr ? error->name : "no peer answered";
            EndWith("no login manager on the system bus at " + SystemBusAddress() + " (" + reason + ")");
            return;
        }
        owner = sender;
        answered = true;
        // Where the screen is now is the starting point, not a change.
        std::string id;
        if (!refused && ReadActiveSession(reply, id))
            activeSession = id;
        auto waiting = std::move(early);
        early.clear();
        for (const auto& message : waiting)
            Take(message.get());
    }

    void Take(sd_bus_message* message)
    {
        if (sd_bus_message_is_signal(message, kBusDriver, "NameOwnerChanged")) {
            OwnerChanged(message);
            return;
        }
        if (!answered) {
            // Bounded: anyone may aim signals at us while the login manager is slow to answer.
            if (early.size() < kMostEarlySignals)
                early.emplace_back(sd_bus_message_ref(message));
            return;
        }
        if (owner.empty() || !SameText(sd_bus_message_get_sender(message), owner.c_str()))
            return;
        if (sd_bus_message_is_signal(message, kManagerInterface, "PrepareForSleep")) {
            int start = 0;
            if (sd_bus_message_read(message, "b", &start) > 0)
                Report(ServiceControlCode::PowerEvent, start ? PowerEventType::Suspend : PowerEventType::ResumeSuspend, 0);
        } else if (sd_bus_message_is_signal(message, kManagerInterface, "SessionNew") ||
                   sd_bus_message_is_signal(message, kManagerInterface, "SessionRemoved")) {
            const char* id = nullptr;
            const char* path = nullptr;
            if (sd_bus_message_read(message, "so", &id, &path) > 0)
                Report(ServiceControlCode::SessionChange,
                       sd_bus_message_is_signal(message, nullptr, "SessionNew") ? SessionEventType::Logon
                                                                                : SessionEventType::Logoff,
                       SessionNumber(id));
        } else if (sd_bus_message_is_signal(message, kSessionInterface, "Lock") ||
                   sd_bus_message_is_signal(message, kSessionInterface, "Unlock")) {
            // The session is named by the object that sent it.
            char* id = nullptr;
            if (sd_bus_path_decode(sd_bus_message_get_path(message), kSessionPathPrefix, &id) > 0)
                Report(ServiceControlCode::SessionChange,
                       sd_bus_message_is_signal(message, nullptr, "Lock") ? SessionEventType::Lock : SessionEventType::Unlock,
                       SessionNumber(id));
            std::free(id);
        } else if (sd_bus_message_is_signal(message, kPropertiesInterface, "PropertiesChanged") &&
                   SameText(sd_bus_message_get_path(message), kSeatPath)) {
            SeatChanged(message);
        }
    }

    void OwnerChanged(sd_bus_message* message)
    {
        // Only the bus itself says who owns a name; the sender it stamps cannot be forged.
        const char* name = nullptr;
        const char* previous = nullptr;
        const char* next = nullptr;
        if (SameText(sd_bus_message_get_sender(message), kBusDriver) &&
            sd_bus_message_read(message, "sss", &name, &previous, &next) > 0 && SameText(name, kLoginManager))
            owner = next;
    }

    // PropertiesChanged: the interface, the changed values, the names changed without them.
    void SeatChanged(sd_bus_message* message)
    {
        const char* interface = nullptr;
        if (sd_bus_message_read(message, "s", &interface) <= 0 || !SameText(interface, kSeatInterface) ||
            sd_bus_message_enter_container(message, 'a', "{sv}") <= 0)
            return;
        std::optional<std::string> value;
        int more;
        while ((more = sd_bus_message_enter_container(message, 'e', "sv")) > 0) {
            const char* name = nullptr;
            if (sd_bus_message_read(message, "s", &name) <= 0)
                return;
            if (SameText(name, kActiveSession)) {
                std::string id;
                if (!ReadActiveSession(message, id))
                    return;
                value = id;
            } else if (sd_bus_message_skip(message, "v") < 0) {
                return;
            }
            if (sd_bus_message_exit_container(message) < 0)
                return;
        }
        if (more < 0 || sd_bus_message_exit_container(message) < 0)
            return;
        if (value) {
            ActiveSessionIs(*value);
            return;
        }
        if (sd_bus_message_enter_container(message, 'a', "s") <= 0)
            return;
        const char* name = nullptr;
        while (sd_bus_message_read(message, "s", &name) > 0) {
            if (SameText(name, kActiveSession)) {
                (void)AskActiveSession(&Impl::OnActiveSessionAnswer); // a refused ask leaves the last one known
                return;
            }
        }
    }

    void ActiveSessionIs(const std::string& id)
    {
        if (id == activeSession)
            return;
        const std::string previous = activeSession;
        activeSession = id;
        if (!previous.empty())
            Report(ServiceControlCode::SessionChange, SessionEventType::ConsoleDisconnect, SessionNumber(previous.c_str()));
        if (!id.empty())
            Report(ServiceControlCode::SessionChange, SessionEventType::ConsoleConnect, SessionNumber(id.c_str()));
    }

    void Run()
    {
        try {
            Follow();
        } catch (...) {
            // Nothing may leave the thread; an allocation that failed ends the watch.
        }
        // The bus goes with the watch's work, not with the watch: a service that runs on
        // without it holds no connection.
        early.clear();
        bus.reset();
    }

    void Follow()
    {
        sd_bus* opened = nullptr;
        int result = sd_bus_open_system(&opened);
        if (result < 0) {
            EndWith("no system bus at " + SystemBusAddress() + " (" + ErrorText(result) + ")");
            return;
        }
        bus.reset(opened);
        for (const char* rule : kMatches) {
            if ((result = sd_bus_add_match_async(bus.get(), nullptr, rule, &Impl::OnSignal, nullptr, this)) < 0) {
                EndWith("the system bus at " + SystemBusAddress() + " took no subscription (" + ErrorText(result) + ")");
                return;
            }
        }
        // Asked after subscribing: whatever the login manager says after it answers comes too.
        if ((result = AskActiveSession(&Impl::OnFirstAnswer)) < 0) {
            EndWith("the login manager could not be asked (" + ErrorText(result) + ")");
            return;
        }
        while (!ended) {
            result = sd_bus_process(bus.get(), nullptr);
            if (result > 0)
                continue;
            const int events = result < 0 ? result : sd_bus_get_events(bus.get());
            uint64_t until = UINT64_MAX;
            if (events < 0) {
                EndWith(Lost(events));
                return;
            }
            if ((result = sd_bus_get_timeout(bus.get(), &until)) < 0) {
                EndWith(Lost(result));
                return;
            }
            pollfd waits[2] = {{stop, POLLIN, 0}, {sd_bus_get_fd(bus.get()), static_cast<short>(events), 0}};
            if (::poll(waits, 2, MillisecondsUntil(until)) < 0 && errno != EINTR) {
                EndWith(std::string("the system bus could not be waited on (") + std::strerror(errno) + ")");
                return;
            }
            if ((waits[0].revents & POLLIN) != 0)
                return;
        }
    }
};

PowerSessionWatch::PowerSessionWatch() = default;
PowerSessionWatch::~PowerSessionWatch() { Stop(); }

void PowerSessionWatch::Start(EventCallback onEvent, UnavailableCallback unavailable)
{
    Stop();
    auto impl = std::make_unique<Impl>();
    impl->onEvent = std::move(onEvent);
    impl->unavailable = std::move(unavailable);
    impl->stop = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl->stop < 0) {
        impl->EndWith(std::string("no event descriptor for the watch (") + std::strerror(errno) + ")");
        return;
    }
    Impl* raw = impl.get();
    try {
        impl->thread = std::thread([raw] { raw->Run(); });
    } catch (const std::system_error& error) {
        impl->EndWith(std::string("no thread for the watch (") + error.what() + ")");
        return;
    }
    mImpl = std::move(impl);
}

void PowerSessionWatch::Stop() { mImpl.reset(); }

} // namespace Platform
