/*
 * Acts as the mixer's MIDI side: incoming event packets are joined into one system-exclusive
 * message per cable, and a finished message is compared with the calibration request. The answer
 * goes out at once or is held as a pending record that fader moves complete. Frame drives a
 * simulated hand through the same MoveFader that outside callers use, so its moves count towards a
 * pending answer as well.
 */
#include "Hardware/Mixer/MidiResponder.h"

#include <algorithm>

namespace Hardware {

namespace {
const std::vector<uint8_t> kCalibrationRequest = {0xF0, 0x00, 0x00, 0x17, 0x00, 0x25, 0x0E, 0x00, 0x01, 0x00, 0xF7};

// Gives how many of a packet's three data bytes are MIDI for each code index; zero marks the
// reserved codes.
uint32_t BytesOf(uint8_t cin)
{
    switch (cin) {
    case 0x0: case 0x1: return 0;
    case 0x2: case 0x6: case 0xC: case 0xD: return 2;
    case 0x5: case 0xF: return 1;
    default: return 3;
    }
}
} // namespace

// Every packet but the last carries three bytes under code 4; the last uses 5, 6 or 7 for one, two
// or three bytes. The ten-byte answer thus takes four packets, the last with code 5 and two
// padding zeros.
std::vector<uint8_t> PackSysExPackets(uint8_t cable, const std::vector<uint8_t>& message)
{
    std::vector<uint8_t> out;
    size_t i = 0;
    while (i < message.size()) {
        size_t n = std::min<size_t>(3, message.size() - i);
        bool last = i + n == message.size();
        uint8_t cin = last ? uint8_t(0x4 + n) : uint8_t(0x4);
        out.push_back(uint8_t(cable << 4 | cin));
        for (size_t k = 0; k < 3; ++k)
            out.push_back(k < n ? message[i + k] : 0);
        i += n;
    }
    return out;
}

std::vector<uint8_t> MidiResponder::Receive(const uint8_t* data, uint32_t length)
{
    std::vector<uint8_t> out;
    // The offset grows only when four bytes remain, so the unsigned subtraction cannot wrap.
    for (uint32_t offset = 0; length - offset >= 4; offset += 4) {
        const uint8_t* packet = data + offset;
        const uint8_t cable = packet[0] >> 4;
        const uint8_t cin = packet[0] & 0x0F;
        if (mEcho)
            out.insert(out.end(), packet, packet + 4);
        // Code 5 also carries single-byte system messages, so it counts as an ending only while a
        // message is in progress. Real-time bytes, from 0xF8 up, leave that message alone.
        if (cin == 0x4 || cin == 0x6 || cin == 0x7 || (cin == 0x5 && mSysEx[cable].active))
            SysExPiece(cable, packet + 1, BytesOf(cin), cin != 0x4, out);
        else if (BytesOf(cin) != 0 && packet[1] >= 0x80 && packet[1] < 0xF8)
            mSysEx[cable] = {}; // any other status ends a message in progress
    }
    return out;
}

void MidiResponder::SysExPiece(uint8_t cable, const uint8_t* bytes, uint32_t count, bool ends,
                               std::vector<uint8_t>& out)
{
    SysEx& s = mSysEx[cable];
    // A new start byte drops whatever was unfinished on this cable.
    if (bytes[0] == 0xF0)
        s = {{}, true, false};
    if (!s.active)
        return; // a piece without a start
    // The 65th byte marks the message overlong; it is then followed to its end but never matched.
    for (uint32_t i = 0; i < count && !s.overlong; ++i) {
        if (s.bytes.size() == kMaxSysEx)
            s.overlong = true;
        else
            s.bytes.push_back(bytes[i]);
    }
    if (!ends)
        return;
    if (!s.overlong && s.bytes == kCalibrationRequest) {
        ++mRequests;
        // A new request replaces one still waiting: the passes count from this one.
        mPending.reset();
        // A waiting answer keeps the result set at this moment. If the fader already stands at the
        // right end, the first pass can begin from there.
        if (mAnswered && mTiming == CalibrationTiming::AtOnce)
            Answer(cable, mResult, out);
        else if (mAnswered)
            mPending = PendingAnswer{cable, mResult, 0, mFader == kFaderRight};
        if (mDemo)
            mHand = {DemoPhase::Sweeping, kDemoLeadInFrames, 0, 1};
    }
    s = {};
}

void MidiResponder::Answer(uint8_t cable, uint8_t result, std::vector<uint8_t>& out) const
{
    std::vector<uint8_t> reply = PackSysExPackets(cable, {0xF0, 0x00, 0x00, 0x17, 0x0D, 0x00, 0x02, 0x00, result, 0xF7});
    out.insert(out.end(), reply.begin(), reply.end());
}

// Counts a pass on reaching the left end after the right one. Moves to 127, 0, 0 make one pass,
// because the flag is cleared at the first 0; 127, 0, 127, 0 make two, and the answer follows the
// last move's packet.
std::vector<uint8_t> MidiResponder::MoveFader(uint8_t value)
{
    mFader = std::min<uint8_t>(value, kFaderRight);
    // Control change on channel 16, code index 0xB, cable 0.
    std::vector<uint8_t> out = {0x0B, 0xBF, 0x08, mFader};
    if (mPending) {
        if (mFader == kFaderRight) {
            mPending->fromRight = true;
        } else if (mFader == kFaderLeft && mPending->fromRight) {
            mPending->fromRight = false;
            if (++mPending->passes == 2) {
                Answer(mPending->cable, mPending->result, out);
                mPending.reset();
            }
        }
    }
    return out;
}

std::vector<uint8_t> MidiResponder::SweepFader()
{
    std::vector<uint8_t> out;
    // Eight steps run from 127 down to 15. The next value, -1, ends the loop, which is why the
    // counter is signed and the left end is sent separately.
    for (int value = kFaderRight; value > kFaderLeft; value -= 16) {
        std::vector<uint8_t> step = MoveFader(uint8_t(value));
        out.insert(out.end(), step.begin(), step.end());
    }
    std::vector<uint8_t> last = MoveFader(kFaderLeft);
    out.insert(out.end(), last.begin(), last.end());
    return out;
}

void MidiResponder::SetDemo(bool demo)
{
    mDemo = demo;
    // The hand goes idle either way; sweeps begin with the next request.
    mHand = {};
    if (demo)
        mTiming = CalibrationTiming::AfterTwoSweeps;
}

std::vector<uint8_t> MidiResponder::Frame()
{
    // The idle test comes first, so an idle hand's wait of zero is never decremented and cannot
    // wrap.
    if (mHand.phase == DemoPhase::Idle || --mHand.wait > 0)
        return {};
    constexpr uint32_t kSweepSteps = 9; // 127, 111, ..., 15, then 0, as SweepFader moves
    if (mHand.phase == DemoPhase::Sweeping) {
        // Steps 0 to 8 are the first sweep and 9 to 17 the second: step 7 gives 15, step 8 gives 0
        // and step 9 is back at 127.
        const uint32_t inSweep = mHand.step % kSweepSteps;
        const uint8_t value = inSweep + 1 == kSweepSteps ? kFaderLeft : uint8_t(kFaderRight - 16 * inSweep);
        ++mHand.step;
        if (mHand.step == 2 * kSweepSteps) {
            mHand = {DemoPhase::Wandering, kDemoWanderFrames, 0, 1};
        } else {
            mHand.wait = mHand.step == kSweepSteps ? kDemoReturnFrames : kDemoStepFrames;
        }
        return MoveFader(value);
    }
    mHand.wait = kDemoWanderFrames;
    // Computed as int so that it can pass either end: from 120 the next is 128, which is held at
    // 127 and turns the direction, giving 119 after that.
    int next = int(mFader) + mHand.direction * kDemoWanderStep;
    if (next >= kFaderRight || next <= kFaderLeft) {
        next = std::clamp<int>(next, kFaderLeft, kFaderRight);
        mHand.direction = -mHand.direction;
    }
    return MoveFader(uint8_t(next));
}

} // namespace Hardware
