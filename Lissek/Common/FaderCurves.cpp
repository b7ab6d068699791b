/*
 * Turns fader and pan positions into linear gains, turns gains back into positions, and applies
 * gains and fades to float samples. The fader law is piecewise exponential: a position picks a
 * segment whose line gives the base-2 logarithm of the gain, and the inverse solves that line for
 * the position. FaderPanGains scales the result of either pan law by the fader gain. ApplyFades
 * reduces a block to silent spans and two ramps, then runs them over the buffers through the two
 * multiplying functions. Nothing is kept between calls.
 */
#include "Lissek/Common/FaderCurves.h"

#include <algorithm>
#include <cmath>

namespace QS {

namespace {

constexpr double kLn2 = 0.6931471805599453;
constexpr double kLog2OfE = 1.4426950408889634;
constexpr double kHalfPi = 1.5707963267948966;
constexpr double kSqrt2 = 1.4142135623730951;

// The unity window and its position, as the control surface's 7-bit steps land on it.
constexpr float kUnityLow = 0.79517555f;
constexpr float kUnityHigh = 0.7953756f;
constexpr float kUnityPosition = 0.79527557f;

// Segment joints at 14, 35 and 58 steps of 127.
constexpr double kJointBottom = 0.11023622047244094;
constexpr double kJointMiddle = 0.2755905511811024;
constexpr double kJointTop = 0.4566929133858268;

// Each segment is gain = 2^(position * slope - offset).
struct Segment {
    double slope;
    double offset;
};
// In steps s of 127 the exponent is (s - 101) / 26, so step 101 gives 2^0 = 1 and step 127 gives
// 2^1 = 2.
constexpr Segment kTop{4.884615384615385, 3.8846153846153846};
constexpr Segment kUpperMiddle{9.338235294117647, 5.882352941176471};
constexpr Segment kLowerMiddle{20.158730158730158, 8.88888888888889};
constexpr Segment kBottom{52.91666666666667, 12.5};

// The inverse picks its segment by gain: the forward law's gains one step below each
// joint (13, 34 and 57 steps).
constexpr float kGainBelowBottomJoint = 0.007374018f;
constexpr float kGainBelowMiddleJoint = 0.08887593f;
constexpr float kGainBelowTopJoint = 0.3096743f;

constexpr double kCentreLow = 0.4999;
// 64/127 is about 0.503937, just under this bound, so both 0.5 and step 64 count as centre.
constexpr double kCentreHigh = 0.50394;
constexpr double kHardLeft = 0.0001;
constexpr double kHardRight = 0.9999;

bool InUnityWindow(float position)
{
    return position >= kUnityLow && position <= kUnityHigh;
}

double PositionOnSegment(double log2Gain, const Segment& segment)
{
    return (log2Gain + segment.offset) / segment.slope;
}

} // namespace

float FaderPositionToGain(float position)
{
    // Tested before the segments, so that a position rounded near step 101 gives exactly 1 and not
    // a value a rounding error away.
    if (InUnityWindow(position))
        return 1.0f;
    const double p = position;
    const Segment* segment = nullptr;
    if (p > kJointTop)
        segment = &kTop;
    else if (p > kJointMiddle)
        segment = &kUpperMiddle;
    else if (p > kJointBottom)
        segment = &kLowerMiddle;
    else if (p > 0.0)
        segment = &kBottom;
    else
        return 0.0f; // off, and anything that is not a number
    // exp(x * ln 2) is 2^x. Step 75 (0.5906) lies on kTop, where the exponent is 75/26 - 101/26 =
    // -1 and the gain 0.5.
    return static_cast<float>(std::exp((p * segment->slope - segment->offset) * kLn2));
}

float GainToFaderPosition(float gain)
{
    // The negated test also catches a NaN, so only positive gains reach the logarithm.
    if (!(gain > 0.0f))
        return 0.0f;
    if (gain == 1.0f)
        return kUnityPosition;
    const double log2Gain = static_cast<double>(std::log(gain)) * kLog2OfE;
    // Gains under 2^-12.5 (about 0.00017) would solve to a negative position, hence the clamp to
    // 0.
    if (gain <= kGainBelowBottomJoint)
        return static_cast<float>(std::max(0.0, PositionOnSegment(log2Gain, kBottom)));
    if (gain <= kGainBelowMiddleJoint)
        return static_cast<float>(PositionOnSegment(log2Gain, kLowerMiddle));
    if (gain <= kGainBelowTopJoint)
        return static_cast<float>(PositionOnSegment(log2Gain, kUpperMiddle));
    // Gain 0.5 gives (-1 + 3.8846) / 4.8846 = 0.5906, step 75 again. Gains above 2 would land past
    // the end of travel and are held at 1.
    return static_cast<float>(std::min(1.0, PositionOnSegment(log2Gain, kTop)));
}

int32_t BalancePanGains(float pan, float& left, float& right)
{
    const double q = pan;
    if (q >= kCentreLow && q < kCentreHigh) {
        left = 1.0f;
        right = 1.0f;
    } else if (q <= kHardLeft) {
        left = 1.0f;
        right = 0.0f;
    } else if (q < kCentreLow) {
        left = 1.0f;
        right = static_cast<float>(2.0 * q);
    } else if (q < kHardRight) {
        left = static_cast<float>(2.0 * (1.0 - q));
        right = 1.0f;
    } else {
        left = 0.0f;
        right = 1.0f;
    }
    return QS_S_OK;
}

// Between the end stops the squares of the two gains add up to 2, because cos² + sin² = 1. Pan
// 0.25 gives about 1.307 and 0.541, and a full side reaches 1.414. The factor of root 2 brings the
// curve to 1 on both sides at pan 0.5, where it meets the centre window.
int32_t ConstantPowerPanGains(float pan, float& left, float& right)
{
    const double q = pan;
    if (q >= kCentreLow && q < kCentreHigh) {
        left = 1.0f;
        right = 1.0f;
    } else if (q <= kHardLeft) {
        left = static_cast<float>(kSqrt2);
        right = 0.0f;
    } else if (q < kHardRight) {
        left = static_cast<float>(std::cos(q * kHalfPi) * kSqrt2);
        right = static_cast<float>(std::sin(q * kHalfPi) * kSqrt2);
    } else {
        left = 0.0f;
        right = static_cast<float>(kSqrt2);
    }
    return QS_S_OK;
}

int32_t FaderPanGains(float position, float pan, float& left, float& right, bool useBalanceLaw)
{
    const float gain = FaderPositionToGain(position);
    if (useBalanceLaw)
        BalancePanGains(pan, left, right);
    else
        ConstantPowerPanGains(pan, left, right);
    left *= gain;
    right *= gain;
    return QS_S_OK;
}

void MultiplyBuffers(float* dst, const float* src, const float* gains, int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        dst[i] = src[i] * gains[i];
}

void ApplyStereoGains(float* dst, const float* src, const float* leftGains, const float* rightGains, int32_t frames)
{
    // From the end, so that dst may be src.
    for (int32_t k = frames - 1; k >= 0; --k) {
        dst[2 * k] = src[2 * k] * leftGains[k];
        dst[2 * k + 1] = src[2 * k + 1] * rightGains[k];
    }
}

namespace {

// Frames [first, last) of a block; empty when last <= first.
struct FrameSpan {
    int64_t first = 0;
    int64_t last = 0;
};

void Silence(float* buffer, int32_t channels, const FrameSpan& span)
{
    // ApplyFades can pass a span whose end lies before its start, and std::fill must not see one.
    if (span.last > span.first)
        std::fill(buffer + span.first * channels, buffer + span.last * channels, 0.0f);
}

// Multiplies the part of [rampStart, rampEnd) that lies in the block by the ramp, which
// is indexed from rampStart.
void ApplyRamp(float* buffer, int32_t channels, int64_t frames, int64_t rampStart, int64_t rampEnd, const float* ramp)
{
    if (rampStart >= frames || rampEnd <= 0)
        return;
    const int64_t first = std::max<int64_t>(rampStart, 0);
    const int64_t last = std::min(frames, rampEnd);
    // A fade of length 0 ends here, before its ramp is touched.
    if (last <= first)
        return;
    // A fade that began before the block is picked up midway: with rampStart at -100, frame 0
    // takes ramp[100].
    const float* gains = ramp + (first - rampStart);
    const auto count = static_cast<int32_t>(last - first);
    float* samples = buffer + first * channels;
    if (channels == 1)
        MultiplyBuffers(samples, samples, gains, count);
    else
        ApplyStereoGains(samples, samples, gains, gains, count);
}

} // namespace

int32_t ApplyFades(float* const* buffers, int32_t bufferCount, int32_t channels, int32_t frames, int32_t fadeInStart,
                   int32_t fadeOutEnd, int32_t fadeInLength, const float* fadeInRamp, int32_t fadeOutLength,
                   const float* fadeOutRamp)
{
    if ((channels != 1 && channels != 2) || bufferCount <= 0 || buffers == nullptr)
        return QS_E_INVALIDARG;
    // In 64 bits, so that positions far outside the block cannot wrap.
    const int64_t blockFrames = frames;
    const int64_t inStart = fadeInStart;
    const int64_t outEnd = fadeOutEnd;
    const int64_t inEnd = inStart + fadeInLength;
    const int64_t outStart = outEnd - fadeOutLength;

    bool wholeBlockSilent = false;
    FrameSpan firstSilence;
    FrameSpan secondSilence;
    if (outEnd < inStart) {
        // The sound ends and starts again: silence lies between the two.
        if (inEnd <= 0 || outStart >= blockFrames)
            return QS_S_OK;
        // With 480 frames, outEnd 100 and inStart 300, frames 100 to 299 are silenced; the old
        // sound fades out before them and the new one fades in after them.
        firstSilence = {std::max<int64_t>(outEnd, 0), std::min(inStart, blockFrames)};
        wholeBlockSilent = firstSilence.first == 0 && firstSilence.last == blockFrames;
    } else {
        if (inEnd <= 0 && outStart >= blockFrames)
            return QS_S_OK;
        if (inStart < blockFrames && outEnd > 0) {
            // With 480 frames, inStart 100 and outEnd 400, this span covers frames 0 to 99 and the
            // second one 400 to 479.
            firstSilence = {0, std::max<int64_t>(inStart, 0)};
            if (outEnd < blockFrames)
                secondSilence = {outEnd, blockFrames};
        } else {
            // The sound starts at or after the block's end, or has ended by its first frame.
            wholeBlockSilent = true;
            firstSilence = {0, blockFrames};
        }
    }

    for (int32_t b = 0; b < bufferCount; ++b) {
        float* buffer = buffers[b];
        if (buffer == nullptr)
            return QS_E_INVALIDARG;
        Silence(buffer, channels, firstSilence);
        // The ramps would only multiply zeros.
        if (wholeBlockSilent)
            continue;
        Silence(buffer, channels, secondSilence);
        ApplyRamp(buffer, channels, blockFrames, inStart, inEnd, fadeInRamp);
        // Where the two fades overlap, both ramps apply and their gains multiply.
        ApplyRamp(buffer, channels, blockFrames, outStart, outEnd, fadeOutRamp);
    }
    return wholeBlockSilent ? kFadesSilentBlock : QS_S_OK;
}

} // namespace QS
