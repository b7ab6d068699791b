/*
 * Models the USB mixer as the bus sees it: control requests choose configuration, alternate
 * settings and sampling rate, and the streaming and bulk calls move data according to that state.
 * StartFrame works out how many samples the device's clock makes in the frame; capture packets
 * share out that number and EndFrame consumes it from the playback buffer, so a frame's calls
 * belong between those two. Feedback reports the clock rate corrected by the playback level, which
 * closes the loop with the host. Public methods take the lock, and the private helpers expect it
 * to be held.
 */
#include "Hardware/Mixer/MixerDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace Hardware {

namespace {
constexpr uint8_t kRequestGetStatus = 0x00;
constexpr uint8_t kRequestGetDescriptor = 0x06;
constexpr uint8_t kRequestCur = 0x01;
constexpr uint8_t kRequestRange = 0x02;
constexpr uint8_t kRequestGetCur = 0x81;
constexpr uint8_t kRequestModeSwitch = 0xF2;
constexpr uint8_t kSamplingFrequencyControl = 0x01;
constexpr uint8_t kClockValidControl = 0x02;
constexpr uint8_t kSelectorControl = 0x01;

// One sample in the units of StartFrame's accumulator: 1000 frames a second times the million that
// parts per million are counted in. Integer units let the remainder carry over exactly.
constexpr uint64_t kClockUnitsPerSample = 1000ULL * 1'000'000ULL;

// How hard the device pulls its feedback towards a buffer of one frame's samples:
// Hz per sample of error. The loop's time constant (1000 / gain frames) stays well
// above the delay of feedback reads and queued transfers.
constexpr double kServoGain = 4.0;

// What the device keeps of MIDI IN that the host does not read: a hand's moves beyond
// it are lost, as a real device's small FIFO would lose them.
constexpr size_t kMidiInFifoBytes = 256;

// Writes the low bytes of the value, lowest first; a count of zero writes nothing, which an empty
// feedback packet relies on.
void PutLe(uint8_t* p, uint32_t v, int bytes)
{
    if (bytes == 4) {
        const uint8_t le[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
        std::memcpy(p, le, 4);
        return;
    }
    for (int i = 0; i < bytes; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

// Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not reach
// a sign bit.
uint32_t GetLe(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint32_t(p[i]) << (8 * i);
    return v;
}
} // namespace

// The descriptors are built from the member, since the parameter has been moved from; mProfile
// must therefore be declared before them, as members are initialised in declaration order.
MixerDevice::MixerDevice(MixerProfile profile)
    : mProfile(std::move(profile)),
      mDevice(BuildDeviceDescriptor(mProfile)),
      mConfiguration(BuildConfigurationDescriptor(mProfile)),
      mRate(mProfile.initialRate)
{
}

// An empty result means the request is refused, while zero means success without data. Bits 5 and
// 6 of the request type choose the class and the low five bits the recipient: 0xA1 gives 1 and 1,
// a class request to an interface.
std::optional<uint32_t> MixerDevice::ControlRequest(const SetupPacket& setup, uint8_t* data)
{
    std::lock_guard guard(mLock);
    switch ((setup.requestType >> 5) & 3) {
    case 0:
        return StandardRequest(setup, data);
    case 1:
        if ((setup.requestType & 0x1F) == 1)
            return ClassInterfaceRequest(setup, data);
        if ((setup.requestType & 0x1F) == 2)
            return ClassEndpointRequest(setup, data);
        return std::nullopt;
    default:
        return std::nullopt; // no vendor requests
    }
}

std::optional<uint32_t> MixerDevice::StandardRequest(const SetupPacket& setup, uint8_t* data)
{
    // Both status bytes are zero: neither self-powered nor remote wake-up is reported.
    if (setup.request == kRequestGetStatus && (setup.requestType & 0x80) != 0) {
        uint32_t n = std::min<uint32_t>(2, setup.length);
        std::memset(data, 0, n);
        return n;
    }
    if (setup.request != kRequestGetDescriptor || (setup.requestType & 0x80) == 0)
        return std::nullopt;
    uint8_t type = uint8_t(setup.value >> 8), index = uint8_t(setup.value);
    // A stall count of 2 refuses the next two requests for this type, whatever their index, and
    // the third is answered. It is tested before the overrides, so it holds back overridden
    // descriptors too.
    auto stall = mStalls.find(type);
    if (stall != mStalls.end() && stall->second > 0) {
        --stall->second;
        return std::nullopt;
    }
    std::vector<uint8_t> answer;
    // Type and index form one key: type 2, index 0 is 0x0200. An override wins over the built
    // descriptor, and an empty one makes the request fail below.
    auto over = mOverrides.find(uint16_t(type << 8 | index));
    if (over != mOverrides.end())
        answer = over->second;
    else if (type == 1 && index == 0)
        answer = mDevice;
    else if (type == 2 && index == 0)
        answer = mConfiguration;
    else if (type == 3)
        answer = BuildStringDescriptor(mProfile, index);
    if (answer.empty())
        return std::nullopt;
    // A short request gets the beginning of the descriptor, which lets a host read a
    // configuration's header first to learn its total length.
    uint32_t n = std::min<uint32_t>(uint32_t(answer.size()), setup.length);
    std::memcpy(data, answer.data(), n);
    return n;
}

std::optional<uint32_t> MixerDevice::ClassInterfaceRequest(const SetupPacket& setup, uint8_t* data)
{
    bool in = (setup.requestType & 0x80) != 0;
    // The high byte of the index names the entity and the high byte of the value names the
    // control.
    uint8_t entity = uint8_t(setup.index >> 8);
    uint8_t control = uint8_t(setup.value >> 8);
    // Handled before the speed and audio test, so a mode switch is counted and accepted under any
    // profile. Request 0 counts only in the outward direction.
    if (setup.request == kRequestModeSwitch || (setup.request == 0 && !in)) {
        ++mModeSwitches;
        return 0;
    }
    if (!mProfile.highSpeed || !mProfile.audio)
        return std::nullopt;
    if (entity == MixerProfile::kClockSourceId) {
        if (control == kSamplingFrequencyControl && setup.request == kRequestCur && setup.length >= 4) {
            if (in) {
                PutLe(data, mRate, 4);
                return 4;
            }
            // A rate the device does not take is refused, and the current one stays.
            if (!SetRate(GetLe(data, 4)))
                return std::nullopt;
            return 4;
        }
        if (control == kSamplingFrequencyControl && setup.request == kRequestRange && in && setup.length >= 2) {
            // A two-byte count is followed by twelve bytes for each rate: minimum, maximum and
            // resolution. Two rates make 26 bytes. Each rate is its own range with equal ends and
            // a resolution of zero, which describes separate rates and not a span.
            std::vector<uint8_t> ranges(2 + 12 * mProfile.rates.size());
            PutLe(ranges.data(), uint32_t(mProfile.rates.size()), 2);
            for (size_t i = 0; i < mProfile.rates.size(); ++i) {
                PutLe(&ranges[2 + 12 * i], mProfile.rates[i], 4);
                PutLe(&ranges[6 + 12 * i], mProfile.rates[i], 4);
                PutLe(&ranges[10 + 12 * i], 0, 4);
            }
            // A host may ask for two bytes to learn the count, then ask again for the whole list.
            uint32_t n = std::min<uint32_t>(uint32_t(ranges.size()), setup.length);
            std::memcpy(data, ranges.data(), n);
            return n;
        }
        if (control == kClockValidControl && setup.request == kRequestCur && in && setup.length >= 1) {
            data[0] = 1;
            return 1;
        }
        return std::nullopt;
    }
    if (entity == MixerProfile::kClockSelectorId && control == kSelectorControl && setup.request == kRequestCur &&
        setup.length >= 1) {
        if (in) {
            data[0] = mClockInput;
            return 1;
        }
        if (data[0] > 1)
            return std::nullopt; // one input pin; 0 is taken as "the default"
        // Zero and one both select input 1, so a later read returns 1 after either.
        mClockInput = 1;
        return 1;
    }
    return std::nullopt;
}

// Full-speed devices set the rate on the streaming endpoint in three bytes, where the high-speed
// profile uses the clock entity. A rate of 44100 travels as 44 AC 00.
std::optional<uint32_t> MixerDevice::ClassEndpointRequest(const SetupPacket& setup, uint8_t* data)
{
    bool in = (setup.requestType & 0x80) != 0;
    uint8_t endpoint = uint8_t(setup.index);
    if (mProfile.highSpeed || (setup.value >> 8) != kSamplingFrequencyControl || setup.length < 3 ||
        (endpoint != MixerProfile::kPlaybackEndpoint && endpoint != MixerProfile::kCaptureEndpoint))
        return std::nullopt;
    if (in && setup.request == kRequestGetCur) {
        PutLe(data, mRate, 3);
        return 3;
    }
    if (!in && setup.request == kRequestCur)
        return SetRate(GetLe(data, 3)) ? std::optional<uint32_t>(3) : std::nullopt;
    return std::nullopt;
}

bool MixerDevice::SetRate(uint32_t rate)
{
    // Refused attempts are counted as well, so the count shows what the host tried.
    ++mRateRequests;
    // A fixed clock accepts a request for the rate it already runs at and refuses any other.
    if (mProfile.internalFixedClock && rate != mRate)
        return false;
    if (std::find(mProfile.rates.begin(), mProfile.rates.end(), rate) == mProfile.rates.end())
        return false;
    mRate = rate;
    return true;
}

bool MixerDevice::SetConfiguration(uint8_t value)
{
    std::lock_guard guard(mLock);
    // Byte 5 of the configuration descriptor is its configuration value; zero takes the device
    // back to unconfigured.
    if (value != 0 && value != mConfiguration[5])
        return false;
    mConfigurationValue = value;
    // A new configuration puts every interface on alternate 0, so no stream is active and the
    // playback counts start over.
    std::fill(std::begin(mAlternate), std::end(mAlternate), 0);
    mPlayback = {};
    return true;
}

bool MixerDevice::SetInterface(uint8_t interface, uint8_t alternate)
{
    std::lock_guard guard(mLock);
    // The bound keeps the interface number inside the array of alternates, and interfaces cannot
    // be set before a configuration is.
    if (mConfigurationValue == 0 || interface >= 8)
        return false;
    bool streaming = interface == MixerProfile::kPlaybackInterface || interface == MixerProfile::kCaptureInterface;
    uint8_t alternates = !streaming || !mProfile.audio ? 0
                         : interface == MixerProfile::kPlaybackInterface && mProfile.secondAlternate ? 2
                                                                                                     : 1;
    // Alternate 0 is accepted for all interfaces. Streaming ones also take 1 when the profile has
    // audio, and playback takes 2 if the profile has a second alternate.
    if (alternate > alternates)
        return false;
    // Choosing the same alternate again keeps the playback counts; a real change starts them from
    // nothing.
    if (interface == MixerProfile::kPlaybackInterface && alternate != mAlternate[interface])
        mPlayback = {};
    mAlternate[interface] = alternate;
    return true;
}

uint8_t MixerDevice::AlternateSetting(uint8_t interface) const
{
    std::lock_guard guard(mLock);
    return interface < 8 ? mAlternate[interface] : 0;
}

bool MixerDevice::IsConfigured() const
{
    std::lock_guard guard(mLock);
    return mConfigurationValue != 0;
}

// Drops configuration, alternates and playback state. The sampling rate, the queued bulk data and
// the test settings stay as they were.
void MixerDevice::Reset()
{
    std::lock_guard guard(mLock);
    mConfigurationValue = 0;
    std::fill(std::begin(mAlternate), std::end(mAlternate), 0);
    mPlayback = {};
}

// Takes no lock, as its callers already hold it. Alternate 2 can be selected, but playback packets
// are ignored under it.
bool MixerDevice::PlaybackActive() const
{
    return mProfile.audio && mAlternate[MixerProfile::kPlaybackInterface] == 1;
}


// Also needs capture channels in the profile, so the frame size used as a divisor is taken only
// when there is something to capture.
bool MixerDevice::CaptureActive() const
{
    return mProfile.audio && mProfile.captureChannels > 0 && mAlternate[MixerProfile::kCaptureInterface] == 1;
}

void MixerDevice::StartFrame(uint32_t)
{
    std::lock_guard guard(mLock);
    if (mProfile.midi) {
        const std::vector<uint8_t> moves = mMidi.Frame();
        if (!moves.empty()) {
            auto& in = mBulkIn[MixerProfile::kMidiInEndpoint];
            // The room is tested before the whole batch is added, so a batch is kept or lost
            // entire and no event packet is cut. The queue may therefore end slightly above the
            // limit.
            if (in.size() < kMidiInFifoBytes)
                in.insert(in.end(), moves.begin(), moves.end());
        }
    }
    // At 44100 Hz without drift a frame is worth 44.1 samples: nine frames give 44 and the tenth
    // 45, as the remainder adds up. At 48000 Hz with +100 ppm it is 48.0048, so an extra sample
    // comes about every 208 frames.
    mClockRemainder += uint64_t(mRate) * uint64_t(1'000'000 + int64_t(mDriftPpm));
    mFrameSamples = uint32_t(mClockRemainder / kClockUnitsPerSample);
    mClockRemainder %= kClockUnitsPerSample;
}

void MixerDevice::ReceivePlayback(const uint8_t* data, uint32_t length)
{
    std::lock_guard guard(mLock);
    ReceivePlaybackLocked(data, length);
}

void MixerDevice::ReceivePlaybackPackets(const uint8_t* const* data, const uint32_t* lengths, uint32_t count)
{
    // One lock covers the whole group, so no other call can change the alternate or the rate
    // between its packets.
    std::lock_guard guard(mLock);
    for (uint32_t i = 0; i < count; ++i)
        ReceivePlaybackLocked(data[i], lengths[i]);
}

void MixerDevice::ReceivePlaybackLocked(const uint8_t* data, uint32_t length)
{
    if (!PlaybackActive())
        return;
    uint32_t frameBytes = mProfile.PlaybackFrameBytes();
    // A packet that ends in a partial sample frame is counted, but the whole frames in it are
    // still taken.
    if (length % frameBytes != 0)
        ++mPlayback.malformedPackets;
    uint32_t samples = length / frameBytes;
    mPlayback.largestPacketSamples = std::max(mPlayback.largestPacketSamples, samples);
    mPlayback.receivedSamples += samples;
    mPlayback.level += samples;
    // The buffer holds eight frames of samples: 384 at 48000 Hz, and 352 at 44100 Hz, where the
    // division gives 44. Samples beyond it are cut from the level but remain in the received
    // count.
    int64_t capacity = int64_t(mRate / 1000) * 8;
    if (mPlayback.level > capacity) {
        ++mPlayback.overflows;
        mPlayback.level = capacity;
    }
    // Subtracting the smaller of the two sizes keeps this unsigned difference from wrapping; with
    // recording off, the room is zero.
    size_t room = mRecordFrames * frameBytes - std::min(mRecorded.size(), mRecordFrames * frameBytes);
    if (room > 0)
        mRecorded.insert(mRecorded.end(), data, data + std::min<size_t>(room, size_t(samples) * frameBytes));
    if (mSignal == CaptureSignal::Loopback) {
        // Used bytes are erased only when they make up more than half of the buffer, so most calls
        // do not have to move the remaining data.
        if (mLoopbackStart > mLoopback.size() / 2) {
            mLoopback.erase(mLoopback.begin(), mLoopback.begin() + ptrdiff_t(mLoopbackStart));
            mLoopbackStart = 0;
        }
        mLoopback.insert(mLoopback.end(), data, data + size_t(samples) * frameBytes);
        // A second at most: what capture never takes is dropped from the oldest end.
        const size_t limit = size_t(mRate) * frameBytes;
        // Dropping just advances the start. Both the limit and the stored data are whole playback
        // frames, so the start stays on a frame boundary and the channels keep their places.
        if (mLoopback.size() - mLoopbackStart > limit)
            mLoopbackStart = mLoopback.size() - limit;
    }
}

uint32_t MixerDevice::ProduceCapture(uint8_t* data, uint32_t maxLength, uint32_t packet, uint32_t packets)
{
    std::lock_guard guard(mLock);
    return ProduceCaptureLocked(data, maxLength, packet, packets);
}

void MixerDevice::ProduceCapturePackets(uint8_t* const* data, const uint32_t* maxLengths, uint32_t* lengths,
                                        uint32_t count)
{
    std::lock_guard guard(mLock);
    // Passing index and count lets the packets share out one frame's samples without losing any to
    // rounding.
    for (uint32_t i = 0; i < count; ++i)
        lengths[i] = ProduceCaptureLocked(data[i], maxLengths[i], i, count);
}

// Each packet gets the difference of two rounded-down cut points. For 44 samples in 8 packets the
// cuts are 5, 11, 16, 22, 27, 33, 38 and 44, so packets hold 5 or 6 samples and add up to 44.
uint32_t MixerDevice::ProduceCaptureLocked(uint8_t* data, uint32_t maxLength, uint32_t packet, uint32_t packets)
{
    if (!CaptureActive() || packets == 0)
        return 0;
    // Spread the frame's samples evenly over its packets.
    uint32_t samples = mFrameSamples * (packet + 1) / packets - mFrameSamples * packet / packets;
    uint32_t frameBytes = mProfile.CaptureFrameBytes();
    // Only whole sample frames are written, as many as fit in the packet.
    samples = std::min(samples, maxLength / frameBytes);
    if (mDroppedPackets > 0) {
        --mDroppedPackets;
        // The counter moves on although nothing is sent, so the ramp shows a gap where the packet
        // was dropped.
        mCaptureSampleNumber += samples;
        return 0;
    }
    uint32_t bytes = samples * frameBytes;
    if (mSignal == CaptureSignal::Silence) {
        std::memset(data, 0, bytes);
    } else if (mSignal == CaptureSignal::Loopback) {
        const uint32_t playbackFrame = mProfile.PlaybackFrameBytes();
        // Each playback channel comes back on the capture channel of the same number.
        const size_t shared = size_t(std::min(mProfile.captureChannels, mProfile.playbackChannels)) *
                              mProfile.subslotBytes;
        // Cleared first, so that capture channels without a playback partner and samples the
        // loopback cannot supply come out silent.
        std::memset(data, 0, bytes);
        for (uint32_t s = 0; s < samples && mLoopback.size() - mLoopbackStart >= playbackFrame; ++s) {
            std::memcpy(data + size_t(s) * frameBytes, mLoopback.data() + mLoopbackStart, shared);
            // Advances by a whole playback frame even if fewer channels were copied, or the next
            // copy would begin in the middle of a frame.
            mLoopbackStart += playbackFrame;
        }
        mCaptureSampleNumber += samples;
    } else {
        // The ramp is made from locals: stores through the byte pointer could alias the
        // profile and the counter, which would be read again for every byte.
        const uint32_t channels = mProfile.captureChannels;
        const int subslot = int(mProfile.subslotBytes);
        const uint64_t first = mCaptureSampleNumber;
        uint8_t* frame = data;
        for (uint32_t s = 0; s < samples; ++s, frame += frameBytes) {
            // The sample number sits above a low byte that holds the channel. Sample 5 on channel
            // 2 is 0x502, written as 02 05 00 in three bytes; at that width the number repeats
            // after 65536 samples.
            const uint32_t number = uint32_t((first + s) << 8);
            for (uint32_t c = 0; c < channels; ++c)
                PutLe(frame + size_t(c) * uint32_t(subslot), number | c, subslot);
        }
        mCaptureSampleNumber = first + samples;
    }
    return bytes;
}

uint32_t MixerDevice::ProduceFeedback(uint8_t* data, uint32_t maxLength)
{
    std::lock_guard guard(mLock);
    double clockRate = double(mRate) * (1.0 + double(mDriftPpm) / 1e6);
    double target = double(mRate / 1000);
    // A level under the target asks the host for more. At 48000 Hz without drift, a level of 38
    // against a target of 48 gives 48000 + 4 * 10 = 48040 Hz; a level above the target lowers the
    // rate likewise.
    double rate = clockRate + kServoGain * (target - double(mPlayback.level));
    // At exactly 48000 Hz the high-speed value is 0x60000, or 6.0 samples per microframe, and the
    // full-speed value is 0xC0000, or 48.0 per frame.
    uint32_t length = mProfile.highSpeed ? 4 : 3;
    // 16.16 samples per microframe at high speed, 10.14 samples per frame at full speed.
    uint32_t value = mProfile.highSpeed ? uint32_t(std::lround(rate * 65536.0 / 8000.0))
                                        : uint32_t(std::lround(rate * 16384.0 / 1000.0));
    // Faults are applied to the finished value or length, so the servo's own state is not
    // disturbed and normal feedback returns once the fault is cleared.
    switch (mFeedbackFault) {
    case FeedbackFault::None: break;
    case FeedbackFault::Zero: value = 0; break;
    case FeedbackFault::AllOnes: value = 0xFFFFFFFF; break;
    case FeedbackFault::FarTooFast: value *= 2; break;
    case FeedbackFault::FarTooSlow: value /= 2; break;
    case FeedbackFault::ShortPacket: length = 2; break;
    case FeedbackFault::EmptyPacket: length = 0; break;
    }
    length = std::min(length, maxLength);
    // Writes no more than the final length, so a short packet carries just the low bytes.
    PutLe(data, value, int(length));
    return length;
}

void MixerDevice::EndFrame()
{
    std::lock_guard guard(mLock);
    if (!PlaybackActive())
        return;
    PlaybackStats& p = mPlayback;
    if (p.started) {
        // Counts what the clock asked for while playing, including the frame that runs dry;
        // consumedSamples counts what was really there.
        p.clockSamples += mFrameSamples;
        // With 48 samples due and 30 buffered, the 30 are consumed, the level becomes 0 and
        // playback stops until a frame's worth has gathered. The level is never driven below zero.
        if (p.level < int64_t(mFrameSamples)) {
            // Ran dry: play what is left, then buffer a frame again before playing on.
            ++p.underruns;
            p.consumedSamples += uint64_t(p.level);
            p.level = 0;
            p.started = false;
        } else {
            p.consumedSamples += mFrameSamples;
            p.level -= mFrameSamples;
        }
        p.minLevel = std::min(p.minLevel, p.level);
        p.maxLevel = std::max(p.maxLevel, p.level);
    } else if (p.level >= int64_t(mRate / 1000)) {
        // One frame's worth buffered: play from the next frame on.
        p.started = true;
        // Each start, also one after running dry, begins the range of levels anew, so the extremes
        // describe the current run.
        p.minLevel = p.maxLevel = p.level;
    }
}

void MixerDevice::ReceiveBulk(uint8_t endpoint, const uint8_t* data, uint32_t length)
{
    std::lock_guard guard(mLock);
    auto& log = mBulkOut[endpoint];
    // Everything sent to an endpoint is logged, whether or not MIDI handles it.
    log.insert(log.end(), data, data + length);
    if (endpoint == MixerProfile::kMidiOutEndpoint && mProfile.midi) {
        std::vector<uint8_t> answer = mMidi.Receive(data, length);
        auto& in = mBulkIn[MixerProfile::kMidiInEndpoint];
        // Echoes and answers join the queue without the size limit that StartFrame puts on the
        // hand's moves.
        in.insert(in.end(), answer.begin(), answer.end());
    }
}

void MixerDevice::SetMidiEcho(bool echo)
{
    std::lock_guard guard(mLock);
    mMidi.SetEcho(echo);
}

void MixerDevice::SetCalibrationResult(uint8_t result)
{
    std::lock_guard guard(mLock);
    mMidi.SetCalibrationResult(result);
}

void MixerDevice::SetCalibrationAnswered(bool answered)
{
    std::lock_guard guard(mLock);
    mMidi.SetCalibrationAnswered(answered);
}

void MixerDevice::SetCalibrationTiming(CalibrationTiming timing)
{
    std::lock_guard guard(mLock);
    mMidi.SetCalibrationTiming(timing);
}

bool MixerDevice::MoveCrossfader(uint8_t value)
{
    std::lock_guard guard(mLock);
    if (!mProfile.midi)
        return false;
    // A move may also complete a pending calibration, in which case its answer is queued right
    // behind the move's packet.
    std::vector<uint8_t> packets = mMidi.MoveFader(value);
    auto& in = mBulkIn[MixerProfile::kMidiInEndpoint];
    in.insert(in.end(), packets.begin(), packets.end());
    return true;
}

bool MixerDevice::SweepCrossfader()
{
    std::lock_guard guard(mLock);
    if (!mProfile.midi)
        return false;
    // The whole sweep is queued at once: nine moves make 36 bytes, and a calibration answer it
    // completes adds 16.
    std::vector<uint8_t> packets = mMidi.SweepFader();
    auto& in = mBulkIn[MixerProfile::kMidiInEndpoint];
    in.insert(in.end(), packets.begin(), packets.end());
    return true;
}

void MixerDevice::SetDemo(bool demo)
{
    std::lock_guard guard(mLock);
    mMidi.SetDemo(demo);
}

// Takes from the front of the queue and leaves the rest for the next read; an empty queue gives
// zero bytes.
uint32_t MixerDevice::ProduceBulk(uint8_t endpoint, uint8_t* data, uint32_t maxLength)
{
    std::lock_guard guard(mLock);
    auto& queue = mBulkIn[endpoint];
    uint32_t n = std::min<uint32_t>(maxLength, uint32_t(queue.size()));
    std::copy_n(queue.begin(), n, data);
    queue.erase(queue.begin(), queue.begin() + n);
    return n;
}

void MixerDevice::SetClockDriftPpm(int32_t ppm)
{
    std::lock_guard guard(mLock);
    // Feedback uses the new drift at once, the sample count from the next StartFrame on.
    mDriftPpm = ppm;
}

uint32_t MixerDevice::SampleRate() const
{
    std::lock_guard guard(mLock);
    return mRate;
}

uint32_t MixerDevice::RateRequests() const
{
    std::lock_guard guard(mLock);
    return mRateRequests;
}

void MixerDevice::SetCaptureSignal(CaptureSignal signal)
{
    std::lock_guard guard(mLock);
    mSignal = signal;
    // Clearing both makes the loopback begin with audio received after the switch, with nothing
    // left over from an earlier use.
    mLoopback.clear();
    mLoopbackStart = 0;
}

void MixerDevice::SetFeedbackFault(FeedbackFault fault)
{
    std::lock_guard guard(mLock);
    mFeedbackFault = fault;
}

void MixerDevice::DropCapturePackets(uint32_t count)
{
    std::lock_guard guard(mLock);
    // Replaces any count still running; zero ends the dropping.
    mDroppedPackets = count;
}

void MixerDevice::OverrideDescriptor(uint8_t type, uint8_t index, std::vector<uint8_t> bytes)
{
    std::lock_guard guard(mLock);
    mOverrides[uint16_t(type << 8 | index)] = std::move(bytes);
}

void MixerDevice::StallDescriptor(uint8_t type, uint32_t count)
{
    std::lock_guard guard(mLock);
    mStalls[type] = count;
}

void MixerDevice::QueueBulkIn(uint8_t endpoint, std::vector<uint8_t> bytes)
{
    std::lock_guard guard(mLock);
    auto& queue = mBulkIn[endpoint];
    queue.insert(queue.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> MixerDevice::BulkOutReceived(uint8_t endpoint) const
{
    std::lock_guard guard(mLock);
    // Looked up with find because this method is const and must not add an entry for an endpoint
    // that has received nothing.
    auto it = mBulkOut.find(endpoint);
    return it == mBulkOut.end() ? std::vector<uint8_t>{} : it->second;
}

uint32_t MixerDevice::ModeSwitches() const
{
    std::lock_guard guard(mLock);
    return mModeSwitches;
}

PlaybackStats MixerDevice::Playback() const
{
    std::lock_guard guard(mLock);
    // Returns a copy made under the lock, so its figures belong to the same moment.
    return mPlayback;
}

void MixerDevice::RecordPlayback(size_t frames)
{
    std::lock_guard guard(mLock);
    mRecordFrames = frames;
    // Every call starts a fresh recording of the next frames to arrive; a count of zero turns
    // recording off.
    mRecorded.clear();
}

std::vector<uint8_t> MixerDevice::RecordedPlayback() const
{
    std::lock_guard guard(mLock);
    return mRecorded;
}

} // namespace Hardware
