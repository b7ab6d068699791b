// The fader and pan laws at their ends, joints and midpoints, the inverse fader law,
// and the block fades.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "Lissek/Common/FaderCurves.h"

namespace FaderCurvesTests {

using namespace QS;

// Expected gains written out from the law: 2^(exponent) for each segment.
TEST(FaderCurves, FaderLawAtItsEndsJointsAndMidpoints)
{
    struct Case {
        const char* name;
        float position;
        double gain;
    };
    // Positions are written as steps of 127. At the bottom joint, step 14, the two neighbouring
    // segments agree: 14 * 5 / 12 - 12.5 and 14 * 10 / 63 - 80 / 9 are both -20 / 3. The top
    // segment passes 0 at step 101, which is unity, and reaches (127 - 101) / 26 = 1 at full, a
    // gain of 2. The window cases lie about 0.0001 from unity; without a window their gain would
    // be off by about 0.0003, far beyond the tolerance.
    const Case cases[] = {
        {"off", 0.0f, 0.0},
        {"below off", -0.5f, 0.0},
        {"just above off", 1e-7f, std::pow(2.0, -12.5)},
        {"bottom midpoint", 7.0f / 127, std::pow(2.0, 7.0 * 5 / 12 - 12.5)},
        {"bottom joint", 14.0f / 127, std::pow(2.0, -20.0 / 3)},
        {"lower middle midpoint", 24.5f / 127, std::pow(2.0, 24.5 * 10 / 63 - 80.0 / 9)},
        {"upper middle midpoint", 46.5f / 127, std::pow(2.0, 46.5 * 5 / 68 - 100.0 / 17)},
        {"top midpoint", 80.0f / 127, std::pow(2.0, (80.0 - 101) / 26)},
        {"unity", 101.0f / 127, 1.0},
        {"unity window low", 0.79517555f, 1.0},
        {"unity window high", 0.7953756f, 1.0},
        {"full", 1.0f, 2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tolerance is relative to the gain, so where the expected gain is 0 the result must
        // be exactly 0.
        EXPECT_NEAR(FaderPositionToGain(c.position), c.gain, c.gain * 1e-5);
    }
    EXPECT_EQ(FaderPositionToGain(NAN), 0.0f);
}

TEST(FaderCurves, InverseLawReturnsThePositionExceptJustBelowAJoint)
{
    EXPECT_EQ(GainToFaderPosition(1.0f), 0.79527557f);
    EXPECT_EQ(GainToFaderPosition(0.0f), 0.0f);
    EXPECT_EQ(GainToFaderPosition(-1.0f), 0.0f);
    // Gains above the law's maximum of 2 stop at full travel, and those far below its smallest
    // non-zero value, 2^-12.5 or about 0.00017, give the off position.
    EXPECT_EQ(GainToFaderPosition(4.0f), 1.0f);
    EXPECT_EQ(GainToFaderPosition(1e-9f), 0.0f);
    // Every half step of travel. From 13 steps up to 14 (and 34-35, 57-58), ends
    // included, the inverse answers by the segment below the joint.
    for (int halfSteps = 1; halfSteps <= 254; ++halfSteps) {
        // Counted in half steps: 26 to 28 is steps 13 to 14, 68 to 70 is 34 to 35, and 114 to 116
        // is 57 to 58.
        const bool nearJoint = (halfSteps >= 26 && halfSteps <= 28) || (halfSteps >= 68 && halfSteps <= 70) ||
                               (halfSteps >= 114 && halfSteps <= 116);
        if (nearJoint)
            continue;
        const float position = static_cast<float>(halfSteps) / 254;
        SCOPED_TRACE(position);
        EXPECT_NEAR(GainToFaderPosition(FaderPositionToGain(position)), position, 1e-5);
    }
    // Checks that the exception is real: at step 13.5 the round trip misses by a hundred times the
    // tolerance used above.
    EXPECT_GT(std::fabs(GainToFaderPosition(FaderPositionToGain(13.5f / 127)) - 13.5f / 127), 1e-3);
}

TEST(FaderCurves, PanLaws)
{
    const float s = 1.4142135f;
    const double pi = std::numbers::pi;
    const double sqrt2 = std::numbers::sqrt2;
    struct Case {
        const char* name;
        float pan;
        float balanceLeft, balanceRight;
        float powerLeft, powerRight;
    };
    // The balance law keeps one side at 1 and lowers the other in a straight line: at 0.25 the
    // right is 2 * 0.25 = 0.5. The power law uses the angle pan * pi / 2, scaled by the square
    // root of 2 so that the centre gives 1 on both sides; at 0.25 that is about 1.307 and 0.541.
    // The window cases must give exactly the centre gains, where the straight line would give
    // 0.9998 and 0.9922.
    const Case cases[] = {
        {"full left", 0.0f, 1, 0, s, 0},
        {"quarter", 0.25f, 1, 0.5f, static_cast<float>(std::cos(pi / 8) * sqrt2), static_cast<float>(std::sin(pi / 8) * sqrt2)},
        {"centre window start", 0.4999f, 1, 1, 1, 1},
        {"centre", 0.5f, 1, 1, 1, 1},
        {"centre window end", 0.5039f, 1, 1, 1, 1},
        {"three quarters", 0.75f, 0.5f, 1, static_cast<float>(std::cos(3 * pi / 8) * sqrt2), static_cast<float>(std::sin(3 * pi / 8) * sqrt2)},
        {"full right", 1.0f, 0, 1, 0, s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No pan law here gives a negative gain, so -1 would show an output left unwritten.
        float left = -1, right = -1;
        EXPECT_EQ(BalancePanGains(c.pan, left, right), QS_S_OK);
        EXPECT_FLOAT_EQ(left, c.balanceLeft);
        EXPECT_FLOAT_EQ(right, c.balanceRight);
        EXPECT_EQ(ConstantPowerPanGains(c.pan, left, right), QS_S_OK);
        EXPECT_NEAR(left, c.powerLeft, 1e-6);
        EXPECT_NEAR(right, c.powerRight, 1e-6);
    }
    float left = 0, right = 0;
    // Full travel is a gain of 2, and the balance law at 0.25 gives 1 and 0.5, so the products are
    // 2 and 1.
    FaderPanGains(1.0f, 0.25f, left, right, true);
    EXPECT_FLOAT_EQ(left, 2.0f);
    EXPECT_FLOAT_EQ(right, 1.0f);
}

// Fades over a block of 8 frames of ones; positions relative to the block.
TEST(FaderCurves, FadesSilenceAroundTheSoundAndRampItsEdges)
{
    const std::vector<float> rampUp{0.25f, 0.5f, 0.75f};
    const std::vector<float> rampDown{0.75f, 0.5f, 0.25f};
    struct Case {
        const char* name;
        int32_t channels;
        int32_t fadeInStart, fadeOutEnd, inLength, outLength;
        int32_t result;
        std::vector<float> frames; // the gain each frame ends up with
    };
    // A rise starts at fadeInStart with the first ramp value; a fall takes the outLength frames
    // before fadeOutEnd, and silence begins at that frame. A rise from -1 has used one value
    // before the block, so frame 0 gets 0.5. With an end at 3 and a start at 7, frames 0 to 2
    // fall, 3 to 6 are silent and frame 7 gets 0.25. A start at 8 is already past the block.
    const Case cases[] = {
        {"starts after the block", 1, 8, 20, 3, 3, kFadesSilentBlock, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"on throughout", 1, -10, 20, 3, 3, QS_S_OK, {1, 1, 1, 1, 1, 1, 1, 1}},
        {"rises inside", 1, 2, 20, 3, 3, QS_S_OK, {0, 0, 0.25f, 0.5f, 0.75f, 1, 1, 1}},
        {"rise begun before", 1, -1, 20, 3, 3, QS_S_OK, {0.5f, 0.75f, 1, 1, 1, 1, 1, 1}},
        {"falls inside", 1, -10, 6, 3, 3, QS_S_OK, {1, 1, 1, 0.75f, 0.5f, 0.25f, 0, 0}},
        {"ends, then starts again", 1, 7, 3, 1, 3, QS_S_OK, {0.75f, 0.5f, 0.25f, 0, 0, 0, 0, 0.25f}},
        {"ended before, starts after", 1, 9, -1, 3, 3, kFadesSilentBlock, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"stereo rise", 2, 6, 20, 3, 3, QS_S_OK, {0, 0, 0, 0, 0, 0, 0.25f, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> first(8 * static_cast<size_t>(c.channels), 1.0f);
        std::vector<float> second = first;
        float* buffers[] = {first.data(), second.data()};
        EXPECT_EQ(ApplyFades(buffers, 2, c.channels, 8, c.fadeInStart, c.fadeOutEnd, c.inLength, rampUp.data(),
                             c.outLength, rampDown.data()),
                  c.result);
        for (size_t frame = 0; frame < 8; ++frame)
            for (size_t channel = 0; channel < static_cast<size_t>(c.channels); ++channel) {
                // Samples are interleaved, and the channels of a frame share one gain: the stereo
                // rise advances by frame, not by sample.
                EXPECT_FLOAT_EQ(first[frame * c.channels + channel], c.frames[frame]) << "frame " << frame;
                EXPECT_FLOAT_EQ(second[frame * c.channels + channel], c.frames[frame]) << "frame " << frame;
            }
    }
}

TEST(FaderCurves, FadesRefuseWhatTheyCannotProcess)
{
    // Room for 8 frames of 3 channels, so the refused three-channel call has a buffer of the full
    // size and any write would show in the comparison.
    std::vector<float> samples(24, 1.0f);
    float* buffers[] = {samples.data(), nullptr};
    const float ramp[] = {0.5f};
    EXPECT_EQ(ApplyFades(buffers, 1, 3, 8, 0, 8, 1, ramp, 1, ramp), QS_E_INVALIDARG);
    EXPECT_EQ(samples, std::vector<float>(24, 1.0f)) << "touched nothing";
    EXPECT_EQ(ApplyFades(buffers, 0, 1, 8, 0, 8, 1, ramp, 1, ramp), QS_E_INVALIDARG);
    EXPECT_EQ(ApplyFades(nullptr, 1, 1, 8, 0, 8, 1, ramp, 1, ramp), QS_E_INVALIDARG);
    // A null buffer in the list: those before it are done.
    EXPECT_EQ(ApplyFades(buffers, 2, 1, 8, 4, 20, 1, ramp, 1, ramp), QS_E_INVALIDARG);
    // The first buffer was processed with a rise at frame 4 and a ramp of one value: silence
    // before it, then 0.5 at that frame.
    EXPECT_EQ(samples[0], 0.0f);
    EXPECT_EQ(samples[4], 0.5f);
}

TEST(FaderCurves, BlockGainsMayWorkInPlace)
{
    std::vector<float> stereo{1, 2, 3, 4, 5, 6};
    const float left[] = {2, 3, 4};
    const float right[] = {0.5f, 0.25f, 0};
    ApplyStereoGains(stereo.data(), stereo.data(), left, right, 3);
    // Left and right samples alternate, each pair using one entry of both gain lists: 1 * 2, 2 *
    // 0.5, 3 * 3, 4 * 0.25, 5 * 4, 6 * 0.
    EXPECT_EQ(stereo, (std::vector<float>{2, 1, 9, 1, 20, 0}));
    std::vector<float> mono{1, 2, 3};
    MultiplyBuffers(mono.data(), mono.data(), left, 3);
    EXPECT_EQ(mono, (std::vector<float>{2, 6, 12}));
    // A negative count does nothing, so the values from the call before remain.
    MultiplyBuffers(mono.data(), mono.data(), left, -1);
    EXPECT_EQ(mono, (std::vector<float>{2, 6, 12}));
}

} // namespace FaderCurvesTests
