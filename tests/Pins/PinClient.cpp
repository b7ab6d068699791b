/*
 * Plays a computed signal into a render pin, records it from a capture pin and demands that every
 * sample comes back exact, allowing only for a delay. The helpers build the format and connect
 * blocks as raw bytes, find the device interfaces and drive the pins through property requests.
 * Stream progress is driven by "step" commands sent to the host's control socket, so a run must
 * keep stepping while it waits for frames or for a stop. The signal is a pure function of seed,
 * position and channel, so the check computes it again instead of keeping a copy.
 */
#include "tests/Pins/PinClient.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <poll.h>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "Platform/Kernel/KernelStreaming/KsStandardSets.h"
#include "Platform/Kernel/KernelStreaming/KsTypes.h"
#include "Platform/Paths.h"
#include "Platform/Posix/UnixSocket.h"

namespace PinTest {

namespace Ks = Kernel::Ks;

namespace {

constexpr uint32_t kRate = 48000;
constexpr uint32_t kFrameSamples = 480; // 10 ms
constexpr uint32_t kCaptureSpare = 12;  // frames queued beyond the played length
constexpr uint32_t kStepChunk = 10;
// Bounds the wait for frames: at 10 steps a round, a stream that never finishes is given up after
// 2,000 rounds.
constexpr uint32_t kMaxSteps = 20'000;
constexpr uint32_t kStopSteps = 20;

const Kernel::Guid kFormatTypeAudio{0x73647561, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const Kernel::Guid kSubtypePcm{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const Kernel::Guid kSpecifierWaveFormatEx{0x05589F81, 0xC356, 0x11CE, {0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A}};
const Kernel::Guid kFormatTypeMusic{0xE725D360, 0x62CC, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
const Kernel::Guid kSubtypeMidi{0x1D262760, 0xE957, 0x11CF, {0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00}};
const Kernel::Guid kSubtypeDirectMusic{0x1A82F8BC, 0x3F8B, 0x11D2, {0xB7, 0x74, 0x00, 0x60, 0x08, 0x33, 0x16, 0xC1}};

// Needs at least kDataFormatSize bytes at format and clears only those. The size is that of the
// whole block, including whatever follows the header.
void Head(uint8_t* format, uint32_t size, const Kernel::Guid& major, const Kernel::Guid& sub,
          const Kernel::Guid& specifier)
{
    std::memset(format, 0, Ks::kDataFormatSize);
    Ks::WriteU32(format, size);
    Ks::WriteGuid(format + 16, major);
    Ks::WriteGuid(format + 32, sub);
    Ks::WriteGuid(format + 48, specifier);
}

// Converts a sample by shifting alone, with no rounding: 5 widened from 16 to 32 bits becomes
// 327680, and 519045121 narrowed to 16 bits becomes 7920. Widening goes through uint32_t so that a
// negative sample is not shifted left as a signed number.
int32_t Narrow(int32_t value, uint32_t fromBits, uint32_t toBits)
{
    if (fromBits == toBits)
        return value;
    return fromBits < toBits ? int32_t(uint32_t(value) << (toBits - fromBits)) : value >> (fromBits - toBits);
}

// The cast to int16_t restores the sign, so 0xFFFF reads as -1. Any width other than 16 is read as
// 32 bits.
int32_t ReadSample(const uint8_t* p, uint32_t bits)
{
    return bits == 16 ? int16_t(Ks::ReadU16(p)) : int32_t(Ks::ReadU32(p));
}

void WriteSample(uint8_t* p, int32_t value, uint32_t bits)
{
    if (bits == 16)
        Ks::WriteU16(p, uint16_t(value));
    else
        Ks::WriteU32(p, uint32_t(value));
}

} // namespace

// Answers the first path that ends in the reference, or an empty string. The "#" put in front
// makes the whole last part match, so a reference that is merely the tail of a longer one is not
// taken.
std::string FindInterface(const Platform::InterfaceClass& interfaceClass, const std::string& reference)
{
    const std::string suffix = "#" + reference;
    for (const std::string& path : Platform::ListDeviceInterfaces(interfaceClass))
        if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
            return path;
    return {};
}

// A failed connection is not reported here; it leaves a negative socket, and each Command then
// answers an empty string.
HostControl::HostControl()
    : mSocket(Platform::Posix::ConnectPacketSocket(Platform::RuntimeRoot() + "/host/control"))
{
}

HostControl::~HostControl()
{
    if (mSocket >= 0)
        ::close(mSocket);
}

// Sends one command and waits up to 60 seconds for its one reply. An empty string stands for any
// failure: no connection, a failed send, no reply in time or a failed receive.
std::string HostControl::Command(const std::string& command)
{
    if (mSocket < 0)
        return {};
    const std::vector<uint8_t> bytes(command.begin(), command.end());
    if (!Platform::Posix::SendPacket(mSocket, bytes, {}))
        return {};
    pollfd fd{mSocket, POLLIN, 0};
    if (::poll(&fd, 1, 60'000) != 1)
        return {};
    std::vector<uint8_t> reply;
    std::vector<int> descriptors;
    if (Platform::Posix::ReceivePacket(mSocket, 64 * 1024, 0, reply, descriptors) !=
        Platform::Posix::ReceiveResult::Message)
        return {};
    return std::string(reply.begin(), reply.end());
}

// Builds the data format header followed by a 40-byte extensible wave format. A blockAlign of 0
// asks for the matching value: 2 channels of 16 bits give 4, and at 48000 Hz 192000 bytes a
// second. Any other value is written as given, so a caller can describe a format that contradicts
// itself.
std::vector<uint8_t> AudioFormat(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t blockAlign)
{
    constexpr uint32_t kSize = Ks::kDataFormatSize + 40;
    std::vector<uint8_t> format(kSize, 0);
    Head(format.data(), kSize, kFormatTypeAudio, kSubtypePcm, kSpecifierWaveFormatEx);
    if (blockAlign == 0)
        blockAlign = uint16_t(channels * bits / 8);
    uint8_t* wave = format.data() + Ks::kDataFormatSize;
    Ks::WriteU16(wave, 0xFFFE);
    Ks::WriteU16(wave + 2, channels);
    Ks::WriteU32(wave + 4, rate);
    Ks::WriteU32(wave + 8, rate * blockAlign);
    Ks::WriteU16(wave + 12, blockAlign);
    Ks::WriteU16(wave + 14, bits);
    // The 22 extension bytes follow the 18-byte base structure, which together make the 40 bytes
    // reserved above.
    Ks::WriteU16(wave + 16, 22);
    Ks::WriteU16(wave + 18, bits == 32 ? 24 : bits);
    Ks::WriteU32(wave + 20, channels == 2 ? 3 : 0);
    Ks::WriteGuid(wave + 24, kSubtypePcm);
    return format;
}

std::vector<uint8_t> MusicFormat(bool directMusic)
{
    std::vector<uint8_t> format(Ks::kDataFormatSize, 0);
    Head(format.data(), Ks::kDataFormatSize, kFormatTypeMusic, directMusic ? kSubtypeDirectMusic : kSubtypeMidi,
         Ks::kSpecifierNone);
    return format;
}

// Lays out the connect request: the medium identifier, the interface identifier 24 bytes in, then
// the pin id. The format must follow directly after the fixed part, so it is appended last.
std::vector<uint8_t> Connect(uint32_t pinId, const std::vector<uint8_t>& format)
{
    std::vector<uint8_t> bytes(Ks::kPinConnectSize, 0);
    Ks::WriteIdentifier(bytes.data(), {Ks::kMediumSetStandard, Ks::kMediumTypeAnyInstance, 0});
    Ks::WriteIdentifier(bytes.data() + 24, {Ks::kInterfaceSetStandard, Ks::kInterfaceStandardStreaming, 0});
    Ks::WriteU32(bytes.data() + Ks::kPinConnectPinIdOffset, pinId);
    bytes.insert(bytes.end(), format.begin(), format.end());
    return bytes;
}

int32_t ClientPin::Open(const std::string& interfacePath, uint32_t pinId, const std::vector<uint8_t>& format)
{
    const int32_t opened = mFilter.Open(interfacePath);
    if (opened < 0)
        return opened;
    return mFilter.CreatePin(Connect(pinId, format), mPin);
}

Platform::DeviceIoResult ClientPin::PinProperty(const Kernel::Guid& set, uint32_t id, uint32_t flags,
                                                std::span<uint8_t> data)
{
    uint8_t request[Ks::IdentifierSize];
    Ks::WriteIdentifier(request, {set, id, flags});
    return mPin.Control(Ks::IoctlProperty, request, data);
}

int32_t ClientPin::SetState(uint32_t state)
{
    uint8_t data[4];
    Ks::WriteU32(data, state);
    return PinProperty(Ks::kPropSetConnection, Ks::kConnectionState, Ks::PropertyTypeSet, data).status;
}

// Answers nullopt when the request fails, which keeps a lost pin apart from a pin in state 0.
std::optional<uint32_t> ClientPin::State()
{
    uint8_t data[4] = {};
    if (!PinProperty(Ks::kPropSetConnection, Ks::kConnectionState, Ks::PropertyTypeGet, data).Succeeded())
        return std::nullopt;
    return Ks::ReadU32(data);
}

// Computes the sample at position n of a channel. The magnitude runs from 1 to 30000 and is never
// zero, so the first non-zero recorded sample marks the start of the signal. Channel 1 is
// negative, which tells the channels apart. Seed 1, n 0 gives 7920 on channel 0 and -8897 on
// channel 1; with 32 bits channel 0 becomes 7920 * 65536 + 1 = 519045121.
int32_t SignalSample(uint32_t seed, uint32_t n, uint32_t channel, uint32_t bits)
{
    const int32_t magnitude = int32_t(1 + (seed * 7919u + n * 31u + channel * 977u) % 30000u);
    const int32_t value16 = channel == 0 ? magnitude : -magnitude;
    if (bits == 16)
        return value16;
    // The low half carries its own pattern, so a 32-bit path is checked whole.
    return int32_t(uint32_t(value16) << 16 | ((n * 13u + seed) & 0xFFFFu));
}

LoopbackResult RunLoopback(const std::string& renderReference, const std::string& captureReference,
                           uint16_t playBits, uint16_t captureBits, uint32_t seed, uint32_t frames)
{
    LoopbackResult result;
    // Each early exit goes through here and returns before passed is set at the end.
    auto fail = [&](const std::string& why) {
        result.failure = why;
        return result;
    };
    const std::string renderPath = FindInterface(kRenderClass, renderReference);
    const std::string capturePath = FindInterface(kCaptureClass, captureReference);
    if (renderPath.empty() || capturePath.empty())
        return fail("no interface for " + renderReference + " or " + captureReference);

    ClientPin render, capture;
    if (render.Open(renderPath, 0, AudioFormat(2, kRate, playBits)) < 0)
        return fail("the render pin did not open");
    if (capture.Open(capturePath, 0, AudioFormat(2, kRate, captureBits)) < 0)
        return fail("the capture pin did not open");
    // Bytes in one 10 ms stereo frame: 480 * 2 * 16 / 8 = 1920 for 16 bits, 3840 for 32. The two
    // sides may differ in width, so each has its own size.
    const uint32_t playFrame = kFrameSamples * 2 * playBits / 8;
    const uint32_t captureFrame = kFrameSamples * 2 * captureBits / 8;
    const uint32_t captureFrames = frames + kCaptureSpare;
    if (render.Pin().MapBuffer(size_t(frames) * playFrame) < 0 ||
        capture.Pin().MapBuffer(size_t(captureFrames) * captureFrame) < 0)
        return fail("the frame memory was refused");
    if (render.SetState(kPause) < 0 || capture.SetState(kPause) < 0)
        return fail("the pins did not pause");

    std::span<uint8_t> played = render.Pin().Buffer();
    for (uint32_t n = 0; n < frames * kFrameSamples; ++n)
        for (uint32_t c = 0; c < 2; ++c)
            WriteSample(played.data() + (size_t(n) * 2 + c) * playBits / 8, SignalSample(seed, n, c, playBits), playBits);
    // The frame number serves as the id and also fixes the place in the buffer, which is how a
    // completed capture frame is found again below.
    for (uint32_t f = 0; f < frames; ++f)
        render.Pin().Submit(f, f * playFrame, playFrame, playFrame);
    for (uint32_t f = 0; f < captureFrames; ++f)
        capture.Pin().Submit(f, f * captureFrame, captureFrame, 0);
    // The pins take their frames in order with their requests: once these answer,
    // every frame is queued.
    if (!render.State() || !capture.State())
        return fail("the pins went away");

    // Capture runs first so that the start of the signal is not missed. The recording therefore
    // begins with some silence, and the 12 spare frames leave room for up to 5760 samples per
    // channel of delay.
    if (capture.SetState(kRun) < 0 || render.SetState(kRun) < 0)
        return fail("the pins did not run");
    HostControl host;
    std::vector<Platform::StreamFrameCompletion> renderDone, captureDone;
    // Both queues are drained after each chunk of steps. Running out of steps only ends the loop;
    // the counts are judged after the pins have been stopped.
    for (uint32_t steps = 0; (renderDone.size() < frames || captureDone.size() < captureFrames) && steps < kMaxSteps;
         steps += kStepChunk) {
        if (host.Command("step " + std::to_string(kStepChunk)).rfind("ok", 0) != 0)
            return fail("the host did not step");
        Platform::StreamFrameCompletion done;
        while (render.Pin().WaitCompletion(done, 0))
            renderDone.push_back(done);
        while (capture.Pin().WaitCompletion(done, 0))
            captureDone.push_back(done);
    }

    // Stopping waits for the stream's transfers: the clock keeps moving meanwhile.
    std::atomic<bool> stopped{false};
    // SetState blocks this thread, so another one has to step the host. It opens its own control
    // connection, which keeps its replies apart from those of host.
    std::thread stepper([&] {
        HostControl clock;
        while (!stopped.load())
            clock.Command("step 1");
    });
    const int32_t renderStop = render.SetState(kStop);
    const int32_t captureStop = capture.SetState(kStop);
    stopped.store(true);
    stepper.join();
    // The stream itself stops a little later, when the host has moved its transfers on.
    host.Command("step " + std::to_string(kStopSteps));
    if (renderStop < 0 || captureStop < 0)
        return fail("the pins did not stop");
    if (renderDone.size() < frames || captureDone.size() < captureFrames)
        return fail("frames did not come back: " + std::to_string(renderDone.size()) + " of " +
                    std::to_string(frames) + " played, " + std::to_string(captureDone.size()) + " of " +
                    std::to_string(captureFrames) + " recorded");

    // Completions are put back into queue order by id, so the samples join up in the order they
    // were recorded even if the frames finished in another order.
    std::sort(captureDone.begin(), captureDone.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
    std::vector<int32_t> recorded;
    std::span<uint8_t> memory = capture.Pin().Buffer();
    for (const Platform::StreamFrameCompletion& done : captureDone) {
        if (done.status < 0)
            return fail("a capture frame failed");
        // Only the bytes a frame reports as used are read, and only whole samples, so a partly
        // filled frame adds no stale memory.
        for (uint32_t at = 0; at + captureBits / 8 <= done.dataUsed; at += captureBits / 8)
            recorded.push_back(ReadSample(memory.data() + size_t(done.id) * captureFrame + at, captureBits));
    }
    for (const Platform::StreamFrameCompletion& done : renderDone)
        if (done.status < 0)
            return fail("a render frame failed");

    const auto start = std::find_if(recorded.begin(), recorded.end(), [](int32_t s) { return s != 0; });
    if (start == recorded.end())
        return fail("nothing came back");
    // The offset counts interleaved samples, and channel 0 comes first in each pair, so a signal
    // in its proper place starts at an even one.
    const size_t offset = size_t(start - recorded.begin());
    if (offset % 2 != 0)
        return fail("the channels came back swapped");
    // This also keeps the indexing below in range: from offset on, two samples must exist for each
    // played position.
    if (recorded.size() - offset < size_t(frames) * kFrameSamples * 2)
        return fail("the end of the signal did not come back");
    // The comparison is exact, after the played value has been brought to the capture width. The
    // first mismatch ends the run and is reported by position and channel.
    for (uint32_t n = 0; n < frames * kFrameSamples; ++n) {
        for (uint32_t c = 0; c < 2; ++c) {
            const int32_t expected = Narrow(SignalSample(seed, n, c, playBits), playBits, captureBits);
            if (recorded[offset + 2 * n + c] != expected) {
                std::ostringstream why;
                why << "sample " << n << " channel " << c << ": " << recorded[offset + 2 * n + c] << " for " << expected;
                return fail(why.str());
            }
        }
    }
    // Halved to count per channel: an offset of 1920 is a delay of 960 samples, or 20 ms at 48000
    // Hz.
    result.latencySamples = offset / 2;
    result.passed = true;
    return result;
}

} // namespace PinTest
