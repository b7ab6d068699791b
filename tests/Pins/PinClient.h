#pragma once
// A user-mode client of the driver's pins, as the tests run it: finds a filter's
// interface by its reference, opens a pin with a format, maps memory for its frames,
// moves it through its states, and steps the host's virtual clock. The signals it
// plays are known, so what comes back can be checked sample for sample.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/DeviceInterfaces.h"
#include "Platform/DeviceIo.h"
#include "Platform/Kernel/Irp.h"
#include "Platform/StreamPin.h"

namespace PinTest {

inline const Platform::InterfaceClass kRenderClass{0x65E8773E, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};
inline const Platform::InterfaceClass kCaptureClass{0x65E8773D, 0x8F56, 0x11D0, {0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// The interface of the class whose reference string is `reference`, or empty.
std::string FindInterface(const Platform::InterfaceClass& interfaceClass, const std::string& reference);

// The host's control socket.
class HostControl {
public:
    HostControl();
    ~HostControl();
    HostControl(const HostControl&) = delete;
    HostControl& operator=(const HostControl&) = delete;
    // The reply, or empty when the host did not answer.
    std::string Command(const std::string& command);

private:
    int mSocket = -1;
};

// Data formats and the connect block, laid out as the driver reads them.
std::vector<uint8_t> AudioFormat(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t blockAlign = 0);
std::vector<uint8_t> MusicFormat(bool directMusic);
std::vector<uint8_t> Connect(uint32_t pinId, const std::vector<uint8_t>& format);

// A pin with the filter it was opened on.
class ClientPin {
public:
    // The driver's status of the open.
    int32_t Open(const std::string& interfacePath, uint32_t pinId, const std::vector<uint8_t>& format);
    int32_t SetState(uint32_t state);
    std::optional<uint32_t> State();
    // A property request on the pin: the set, the id, get or set, the data both ways.
    Platform::DeviceIoResult PinProperty(const Kernel::Guid& set, uint32_t id, uint32_t flags, std::span<uint8_t> data);
    Platform::DeviceHandle& Filter() { return mFilter; }
    Platform::StreamPin& Pin() { return mPin; }

private:
    Platform::DeviceHandle mFilter;
    Platform::StreamPin mPin;
};

// The state words of a pin.
inline constexpr uint32_t kStop = 0, kAcquire = 1, kPause = 2, kRun = 3;

// A stereo signal that is never zero and that differs per seed and channel.
int32_t SignalSample(uint32_t seed, uint32_t n, uint32_t channel, uint32_t bits);

// Plays a known signal on a render pin and records on a capture pin of the same
// channels, then checks that the signal came back whole and unchanged (in the capture
// pin's width). The host steps on this client's command.
struct LoopbackResult {
    bool passed = false;
    uint64_t latencySamples = 0; // where the signal began in the recording
    std::string failure;
};
LoopbackResult RunLoopback(const std::string& renderReference, const std::string& captureReference,
                           uint16_t playBits, uint16_t captureBits, uint32_t seed, uint32_t frames);

} // namespace PinTest
