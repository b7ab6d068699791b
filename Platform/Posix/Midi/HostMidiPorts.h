#pragma once
// The driver host's MIDI ports as they are now: the filters of the audio category
// that have a plain-MIDI streaming pin, told from the audio filters by their pins'
// data ranges, in the order of their device instance and then their reference, each
// named by the friendly name the driver wrote for it. What a filter's pins are is
// learnt once per published interface and kept, so listing again reopens only the
// filters published since.
//
// Threading: every operation may be called from any thread.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace Platform::Posix {

// Tells one publication of an interface path from the next: a device unplugged and
// plugged back publishes the same path anew.
struct HostInterfaceIdentity {
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t changedNs = 0;

    bool operator==(const HostInterfaceIdentity&) const = default;
};

// The path's publication now, or none when nothing is published there.
std::optional<HostInterfaceIdentity> CurrentIdentity(const std::string& path);

struct HostMidiPort {
    std::string path;
    HostInterfaceIdentity identity;
    std::u16string name;
    std::optional<uint32_t> capturePin; // a plain-MIDI pin that sends what the device sends
    std::optional<uint32_t> renderPin;  // a plain-MIDI pin that takes what goes to the device
};

class HostMidiPortList {
public:
    // The ports present now, in their order.
    std::vector<HostMidiPort> List();

private:
    struct Known {
        HostInterfaceIdentity identity;
        bool midi = false;
        HostMidiPort port;
    };

    std::mutex mLock;
    std::map<std::string, Known> mKnown;
};

// The plain-MIDI format block a pin of these filters is opened with (64 bytes).
std::vector<uint8_t> PlainMidiFormat();
// The connect block for pin `pinId` followed by the plain-MIDI format.
std::vector<uint8_t> PlainMidiConnect(uint32_t pinId);
// The request block that gets (or sets) a pin's state; the state is the 4-byte data.
std::vector<uint8_t> PinStateRequest(bool set);
inline constexpr uint32_t kKsPropertyCode = 0x2F0003;
inline constexpr uint32_t kPinStateStop = 0;
inline constexpr uint32_t kPinStateRun = 3;

} // namespace Platform::Posix
