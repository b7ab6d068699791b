/*
 * Loads the driver into an ordinary process, attaches simulated USB devices to it and controls
 * them by text commands. Start takes the lock file, loads the driver and plugs the initial
 * products; Execute parses one command and runs its handler under mLock; Shutdown takes everything
 * down in the reverse direction. A port outlives its device: a null device pointer marks it as
 * having none in service, and a later plug can use it again. Removal is the one command that lets
 * go of the lock midway, and its removing flag protects the port during that time.
 */
#include "DriverHost/DriverHost.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

#include "Platform/Kernel/Time.h"
#include "Platform/Kernel/WorkItem.h"
#include "Platform/Paths.h"
#include "Platform/Posix/Folders.h"
#include "Platform/Posix/UnixSocket.h"
#include "Streaming/Driver/DriverEntry.h"

namespace DriverHost {

namespace Ks = Kernel::Ks;

namespace {

constexpr char16_t kServiceKey[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\VoskKOLDIVANT";

// Leaves profile untouched and returns false for an unknown name. The name "mixer" is also
// compared in Plug and Crossfader, so a change here must be made there too.
bool ProfileFor(const std::string& product, Hardware::MixerProfile& profile)
{
    if (product == "mixer")
        profile = Hardware::MixerProduct();
    else if (product == "lcd-left")
        profile = Hardware::DisplayLeftProduct();
    else if (product == "lcd-right")
        profile = Hardware::DisplayRightProduct();
    else
        return false;
    return true;
}

// Copies each char to one UTF-16 unit, which is right for ASCII text such as the hardware ID, but
// is no UTF-8 conversion.
std::u16string Widen(const std::string& text) { return std::u16string(text.begin(), text.end()); }

// The format may use up to three unsigned conversions; a result longer than 95 characters is cut.
std::string Format(const char* format, unsigned a, unsigned b, unsigned c = 0)
{
    char text[96];
    std::snprintf(text, sizeof text, format, a, b, c);
    return text;
}

// A whole decimal number no larger than `limit`: no sign, no blanks, nothing after.
bool ParseNumber(const std::string& word, uint32_t limit, uint32_t& value)
{
    // Ten digits are enough for the largest uint32_t, 4294967295, and keep stoull from throwing on
    // overflow. 4294967296 passes this test but fits in 64 bits, so the limit below refuses it.
    if (word.empty() || word.size() > 10 || word.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const uint64_t parsed = std::stoull(word);
    if (parsed > limit)
        return false;
    value = uint32_t(parsed);
    return true;
}

} // namespace

DriverHost::DriverHost(HostOptions options) : mOptions(std::move(options)) {}

DriverHost::~DriverHost() { Shutdown(); }

const char16_t* DriverHost::ServiceKeyPath() { return kServiceKey; }

void DriverHost::ClearStaleInterfaces()
{
    // Entries a host that died left behind name interfaces nobody serves.
    const std::string devices = Platform::RuntimeRoot() + "/devices";
    DIR* classes = ::opendir(devices.c_str());
    // No folder means nothing was ever published, which is no error.
    if (classes == nullptr)
        return;
    while (const dirent* entry = ::readdir(classes)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string folder = devices + "/" + entry->d_name;
        if (DIR* inner = ::opendir(folder.c_str())) {
            // Only the entries go; the class folders themselves stay.
            while (const dirent* name = ::readdir(inner))
                if (std::string(name->d_name) != "." && std::string(name->d_name) != "..")
                    ::unlink((folder + "/" + name->d_name).c_str());
            ::closedir(inner);
        }
    }
    ::closedir(classes);
}

// On failure, what was already set up stays in place until Shutdown, which the destructor calls,
// releases it.
bool DriverHost::Start()
{
    const std::string hostFolder = Platform::RuntimeRoot() + "/host";
    std::string failed;
    // The second folder is tried only if the first succeeded, so failed names the one that went
    // wrong.
    if (!Platform::Posix::MakeFolderPath(Platform::RuntimeRoot(), 0755, failed) ||
        !Platform::Posix::MakeFolderPath(hostFolder, 0750, failed)) {
        std::fprintf(stderr, "driver host: %s\n", Platform::RootProblem(Platform::Root::Runtime, failed, "made", errno).c_str());
        return false;
    }
    // The descriptor stays open for the host's life, because the lock ends with it. The system
    // drops the lock when a process dies, so a lock file left on disk blocks nobody.
    mLockFile = ::open((hostFolder + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    if (mLockFile < 0 || ::flock(mLockFile, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "driver host: another host serves %s\n", Platform::RuntimeRoot().c_str());
        return false;
    }
    // Only once the lock is held: before that, the entries could belong to a host that is still
    // running.
    ClearStaleInterfaces();
    // Switched before the driver loads, so that its very first time reading comes from the manual
    // clock.
    if (mOptions.virtualClock)
        Kernel::UseManualClock(true);

    const std::u16string path(kServiceKey);
    // Lengths are in bytes and leave out the terminator: a path of 10 characters gives 20. The
    // structure points into path, which must therefore outlive the call below.
    const Kernel::UnicodeString registryPath{uint16_t(path.size() * 2), uint16_t(path.size() * 2), path.c_str()};
    const Kernel::NtStatus status = Streaming::DriverEntry(&mDriver, &registryPath);
    if (!Kernel::IsSuccess(status)) {
        std::fprintf(stderr, "driver host: the driver did not load (status %08x)\n", unsigned(status));
        return false;
    }
    // Set only after a successful load, so Shutdown does not unload a driver that refused to
    // start.
    mDriverLoaded = true;
    for (const std::string& product : mOptions.plugAtStart) {
        // Execute takes mLock itself, so Start must not hold it here. A successful reply carries
        // the port number, as in "ok 1", hence the test of the prefix alone.
        const std::string reply = Execute("plug " + product);
        if (reply.rfind("ok", 0) != 0) {
            std::fprintf(stderr, "driver host: plug %s: %s\n", product.c_str(), reply.c_str());
            return false;
        }
    }
    return true;
}

// The order matters: devices go first, then the published interfaces, the deferred work, the
// driver and last the buses, which serve as the physical devices beneath the driver's own.
void DriverHost::Shutdown()
{
    {
        std::unique_lock guard(mLock);
        // By index: the lock is let go during each removal.
        for (size_t i = 0; i < mPorts.size(); ++i)
            if (mPorts[i]->device != nullptr)
                Remove(mPorts[i]->number, false, guard);
        // A removal under way on a command's thread ends before the driver goes.
        mRemoved.wait(guard, [this] {
            return std::none_of(mPorts.begin(), mPorts.end(), [](const auto& port) { return port->removing; });
        });
    }
    // Open handles close with their connections; the devices they kept go with them.
    mPublisher.Shutdown();
    // Queued work may still run driver code, so it is drained before the driver is unloaded.
    Kernel::FlushWorkItems();
    if (mDriverLoaded) {
        Ks::UnloadDriver(&mDriver);
        mDriverLoaded = false;
    }
    // Real-time buses run until now because stopping a stream waits for transfers, and those need
    // frames to complete.
    for (auto& port : mPorts)
        if (port->realTime)
            port->bus->StopRealTime();
    mPorts.clear();
    // Released last, so that another host cannot start while this one's driver is still loaded.
    if (mLockFile >= 0) {
        ::close(mLockFile);
        mLockFile = -1;
    }
}

// Call with mLock held. A port whose device is being removed already has a null pointer and is not
// found. The result stays valid when mPorts grows, as each port is allocated on its own.
DriverHost::Port* DriverHost::FindPlugged(uint32_t number)
{
    for (auto& port : mPorts)
        if (port->number == number && port->device != nullptr)
            return port.get();
    return nullptr;
}

std::string DriverHost::Plug(const std::string& product)
{
    Hardware::MixerProfile profile;
    if (!ProfileFor(product, profile))
        return "error unknown product " + product;
    Port* port = nullptr;
    // The loop does not stop at the first match, so the highest free port is taken: with 1 and 2
    // both free, 2. A port still being removed is passed over, since its bus is in use outside the
    // lock.
    for (auto& candidate : mPorts)
        if (candidate->device == nullptr && !candidate->removing && !candidate->bus->IsPlugged())
            port = candidate.get();
    if (port == nullptr) {
        auto created = std::make_unique<Port>();
        // Numbers start at 1 and stay unique, because ports are not erased before Shutdown.
        created->number = uint32_t(mPorts.size() + 1);
        Hardware::UsbBusOptions options;
        options.topology.rootHubPortNumber = uint16_t(created->number);
        created->bus = std::make_unique<Hardware::UsbBus>(options);
        mPorts.push_back(std::move(created));
        port = mPorts.back().get();
    }
    port->profile = profile;
    port->product = product;
    // The bus has its device before the driver is told of it, since starting the driver's device
    // may already need an answer from the hardware.
    port->bus->Plug(profile);
    if (mOptions.demo && product == "mixer")
        port->bus->Device().SetDemo(true);
    // Started once per port and left running through later unplugs. On the virtual clock, frames
    // come only from Step.
    if (!mOptions.virtualClock && !port->realTime) {
        port->bus->StartRealTime();
        port->realTime = true;
    }

    Ks::DeviceNode node;
    node.physicalDevice = port->bus.get();
    // For vendor 0x1234 and product 0x0abc on port 2 this gives "usb#vid_1234&pid_0abc#2"; the
    // port number keeps two devices of the same product apart.
    node.instanceId = Format("usb#vid_%04x&pid_%04x#%u", profile.vendorId, profile.productId, port->number);
    node.hardwareId = Widen(Format("USB\\VID_%04X&PID_%04X&REV_%04X", profile.vendorId, profile.productId,
                                   profile.bcdDevice));
    node.listener = &mPublisher;
    Ks::Device* device = nullptr;
    Kernel::NtStatus status = Ks::Device::Add(&mDriver, node, &device);
    if (Kernel::IsSuccess(status)) {
        status = device->Start();
        // A device that was added but did not start must be removed and then released, as in
        // Remove.
        if (!Kernel::IsSuccess(status)) {
            device->Remove();
            device->Dereference();
        }
    }
    if (!Kernel::IsSuccess(status)) {
        // With the bus unplugged and port->device still null, the port is free for the next plug.
        port->bus->Unplug();
        char text[64];
        std::snprintf(text, sizeof text, "error the device did not start (status %08x)", unsigned(status));
        return text;
    }
    port->device = device;
    return "ok " + std::to_string(port->number);
}

// The guard must hold mLock on entry and holds it again on return, but other commands can run in
// between, so callers must not rely on what they read before.
std::string DriverHost::Remove(uint32_t number, bool surprise, std::unique_lock<std::mutex>& guard)
{
    Port* port = FindPlugged(number);
    if (port == nullptr)
        return "error no device on port " + std::to_string(number);
    Ks::Device* device = port->device;
    // Both are set before the lock is let go: a second "unplug 1" then finds no device, and Plug
    // does not take the port. The flag also keeps Shutdown from destroying the port while this
    // thread still uses it.
    port->device = nullptr;
    port->removing = true;
    // Stopping the device's stream waits for its transfers, which on the virtual clock
    // only steps complete: the clock must be free to move meanwhile.
    guard.unlock();
    if (surprise) {
        // The cable is pulled: the device is gone before the driver hears of it.
        port->bus->Unplug();
        device->SurpriseRemoval();
        device->Remove();
    } else {
        // In an orderly removal the driver finishes while the hardware still answers, so the bus
        // is unplugged last.
        device->QueryRemove();
        device->Remove();
        port->bus->Unplug();
    }
    // Handles still open keep the device object until they close.
    device->Dereference();
    guard.lock();
    port->removing = false;
    // Wakes Shutdown, which waits until no port is being removed.
    mRemoved.notify_all();
    return "ok";
}

std::string DriverHost::Drift(uint32_t number, int32_t ppm)
{
    Port* port = FindPlugged(number);
    if (port == nullptr)
        return "error no device on port " + std::to_string(number);
    port->bus->Device().SetClockDriftPpm(ppm);
    return "ok";
}

// Holds mLock for all its frames, so other commands wait until the last one is done.
std::string DriverHost::Step(uint32_t frames)
{
    if (!mOptions.virtualClock)
        return "error the clock runs in real time";
    for (uint32_t frame = 0; frame < frames; ++frame) {
        // Every plugged bus makes its frame before the shared clock moves, so the devices stay in
        // step: 3 frames give each bus 3 and move the clock by 30'000 in total. A port under
        // removal is stepped too while its bus is plugged, which lets its last transfers complete.
        for (auto& port : mPorts)
            if (port->bus->IsPlugged())
                port->bus->StepFrames(1);
        Kernel::AdvanceManualClock(10'000);
        // What the frame deferred (pins asking for processing, streams starting) runs
        // before the next one, as it would within a millisecond of real time. Bounded:
        // a stop waits in a work item for frames only further steps make.
        Kernel::FlushWorkItemsFor(kSettleMs);
    }
    return "ok";
}

// The port is looked up before the word is judged, so with both wrong the reply is about the port.
std::string DriverHost::Signal(uint32_t number, const std::string& signal)
{
    Port* port = FindPlugged(number);
    if (port == nullptr)
        return "error no device on port " + std::to_string(number);
    if (signal == "silence")
        port->bus->Device().SetCaptureSignal(Hardware::CaptureSignal::Silence);
    else if (signal == "ramp")
        port->bus->Device().SetCaptureSignal(Hardware::CaptureSignal::Ramp);
    else if (signal == "loopback")
        port->bus->Device().SetCaptureSignal(Hardware::CaptureSignal::Loopback);
    else
        return "error usage: signal <port> silence|ramp|loopback";
    return "ok";
}

std::string DriverHost::Echo(uint32_t number, const std::string& state)
{
    Port* port = FindPlugged(number);
    if (port == nullptr)
        return "error no device on port " + std::to_string(number);
    if (state != "on" && state != "off")
        return "error usage: echo <port> on|off";
    port->bus->Device().SetMidiEcho(state == "on");
    return "ok";
}

// Checks all the words before it looks for the port or touches the device, so a malformed command
// changes nothing. A non-empty usage text marks the failure.
std::string DriverHost::Crossfader(const std::string& verb, const std::vector<std::string>& words)
{
    uint32_t number = 0;
    uint32_t value = 0;
    bool answered = true;
    uint8_t result = 0x01;
    // Stands when no third word is given, so a plain "calibration 1 success" also undoes an
    // earlier "sweeps".
    Hardware::CalibrationTiming timing = Hardware::CalibrationTiming::AtOnce;
    std::string usage;
    if (verb == "fader") {
        if (words.size() != 2 || !ParseNumber(words[0], UINT32_MAX, number) || !ParseNumber(words[1], 127, value))
            usage = "fader <port> <0-127>";
    } else if (verb == "sweep") {
        if (words.size() != 1 || !ParseNumber(words[0], UINT32_MAX, number))
            usage = "sweep <port>";
    } else {
        // Execute sends only three verbs here, so this branch is calibration. "calibration 1
        // failure sweeps" gives answered true, result 0x00 and AfterTwoSweeps; "none" gives
        // answered false.
        const bool known = (words.size() == 2 || words.size() == 3) && ParseNumber(words[0], UINT32_MAX, number) &&
                           (words[1] == "success" || words[1] == "failure" || words[1] == "none") &&
                           (words.size() == 2 || words[2] == "now" || words[2] == "sweeps");
        if (!known) {
            usage = "calibration <port> success|failure|none [now|sweeps]";
        } else {
            answered = words[1] != "none";
            result = words[1] == "success" ? 0x01 : 0x00;
            if (words.size() == 3 && words[2] == "sweeps")
                timing = Hardware::CalibrationTiming::AfterTwoSweeps;
        }
    }
    if (!usage.empty())
        return "error usage: " + usage;

    Port* port = FindPlugged(number);
    if (port == nullptr)
        return "error no device on port " + std::to_string(number);
    // Only the mixer itself has a crossfader; the display units share its MIDI otherwise.
    if (port->product != "mixer")
        return "error no crossfader on port " + std::to_string(number);
    Hardware::MixerDevice& device = port->bus->Device();
    if (verb == "fader") {
        // The value fits a byte, as ParseNumber refused anything above 127.
        device.MoveCrossfader(uint8_t(value));
    } else if (verb == "sweep") {
        device.SweepCrossfader();
    } else {
        device.SetCalibrationAnswered(answered);
        // With "none" the device keeps the result it was last given.
        if (answered)
            device.SetCalibrationResult(result);
        device.SetCalibrationTiming(timing);
    }
    return "ok";
}

// One reply of several lines, such as "ok", then "port 1 mixer", then a line for each published
// interface. Ports under removal are left out.
std::string DriverHost::List()
{
    std::ostringstream out;
    out << "ok";
    for (auto& port : mPorts)
        if (port->device != nullptr)
            out << "\nport " << port->number << " " << port->product;
    for (const std::string& path : mPublisher.PublishedPaths())
        out << "\ninterface " << path;
    return out.str();
}

std::string DriverHost::Execute(const std::string& command)
{
    std::istringstream in(command);
    std::string verb;
    in >> verb;
    // One lock for the whole command, so handlers see mPorts unchanged while they run. Only Remove
    // gets the guard itself, because it must let go for a time.
    std::unique_lock guard(mLock);
    if (verb == "plug") {
        std::string product;
        in >> product;
        return Plug(product);
    }
    if (verb == "unplug" || verb == "surprise") {
        uint32_t number = 0;
        // Words after those a command needs are ignored, here and in the other branches, except
        // for the crossfader verbs, which count theirs.
        if (!(in >> number))
            return "error usage: " + verb + " <port>";
        return Remove(number, verb == "surprise", guard);
    }
    if (verb == "drift") {
        uint32_t number = 0;
        int32_t ppm = 0;
        // The limit is a tenth of the clock's rate either way, as 100000 ppm is 10 percent.
        if (!(in >> number >> ppm) || ppm < -100000 || ppm > 100000)
            return "error usage: drift <port> <ppm>";
        return Drift(number, ppm);
    }
    if (verb == "step") {
        uint32_t frames = 0;
        // The bound also limits how long one command can hold the lock: 600'000 frames are
        // accepted, 600'001 are not.
        if (!(in >> frames) || frames > 600'000)
            return "error usage: step <frames>";
        return Step(frames);
    }
    if (verb == "signal" || verb == "echo") {
        uint32_t number = 0;
        std::string argument;
        // Catches only a missing or unreadable argument; whether the word is one of those allowed
        // is for the handler to decide.
        if (!(in >> number >> argument))
            return verb == "signal" ? "error usage: signal <port> silence|ramp|loopback" : "error usage: echo <port> on|off";
        return verb == "signal" ? Signal(number, argument) : Echo(number, argument);
    }
    if (verb == "fader" || verb == "sweep" || verb == "calibration") {
        std::vector<std::string> words;
        // Passed on as text, since Crossfader needs the word count and stricter numbers than the
        // stream would read.
        for (std::string word; in >> word;)
            words.push_back(word);
        return Crossfader(verb, words);
    }
    if (verb == "list")
        return List();
    return "error unknown command " + verb;
}

} // namespace DriverHost
