#pragma once
// The driver host: loads the driver into a driver object, plugs simulated products
// into ports of the simulated USB bus, adds and starts a kernel-streaming device for
// each, and publishes their interfaces. Commands (plug, unplug, surprise removal,
// clock drift, stepping the virtual clock, the mixer's capture signal and MIDI echo,
// and a hand on the mixer's crossfader: `fader <port> <0-127>`, `sweep <port>` from
// its right end to its left end, `calibration <port> success|failure|none
// [now|sweeps]` for how the next calibration requests are answered) come from the
// control socket; the bus runs in real time, or on a virtual clock that only the
// step command moves. In demo mode every mixer plugged plays a person's calibration
// (Hardware::MixerDevice::SetDemo).
//
// Threading: commands are serialised by the host's lock, except that a removal lets
// go of it while the device leaves: the removal may wait for the device's transfers
// and work, which on the virtual clock move only with the step command. Interface
// connections are served on threads of their own (InterfacePublisher).
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Hardware/Mixer/UsbBus.h"
#include "DriverHost/InterfacePublisher.h"
#include "Platform/Kernel/KernelStreaming/KsDevice.h"
#include "Platform/Kernel/KernelStreaming/KsDriver.h"

namespace DriverHost {

struct HostOptions {
    bool virtualClock = false;
    bool demo = false;
    std::vector<std::string> plugAtStart;
};

class DriverHost {
public:
    explicit DriverHost(HostOptions options);
    ~DriverHost();
    DriverHost(const DriverHost&) = delete;
    DriverHost& operator=(const DriverHost&) = delete;

    // Takes the runtime root, loads the driver and plugs the products asked for.
    // False (with the reason written to stderr) when the host cannot run.
    bool Start();
    // Unplugs everything, ends every connection and unloads the driver.
    void Shutdown();

    // One command line; the reply starts with "ok" or "error".
    std::string Execute(const std::string& command);

    // The service key the driver is loaded with.
    static const char16_t* ServiceKeyPath();

private:
    struct Port {
        uint32_t number;
        std::unique_ptr<Hardware::UsbBus> bus;
        Hardware::MixerProfile profile;
        std::string product;
        Kernel::Ks::Device* device = nullptr;
        // The device is leaving: the port takes no other product until it has gone.
        bool removing = false;
        bool realTime = false;
    };

    std::string Plug(const std::string& product);
    // Called with the host's lock held through `guard`, which it lets go of while the
    // device leaves.
    std::string Remove(uint32_t number, bool surprise, std::unique_lock<std::mutex>& guard);
    std::string Drift(uint32_t number, int32_t ppm);
    std::string Step(uint32_t frames);
    std::string Signal(uint32_t number, const std::string& signal);
    std::string Echo(uint32_t number, const std::string& state);
    // The crossfader commands, their words after the verb.
    std::string Crossfader(const std::string& verb, const std::vector<std::string>& words);
    std::string List();
    Port* FindPlugged(uint32_t number);
    void ClearStaleInterfaces();

    // How long a virtual step waits for the work its frame deferred.
    static constexpr uint32_t kSettleMs = 50;

    const HostOptions mOptions;
    std::mutex mLock;
    std::condition_variable mRemoved; // a port's removal ended
    Kernel::DriverObject mDriver;
    bool mDriverLoaded = false;
    int mLockFile = -1;
    InterfacePublisher mPublisher;
    std::vector<std::unique_ptr<Port>> mPorts;
};

} // namespace DriverHost
