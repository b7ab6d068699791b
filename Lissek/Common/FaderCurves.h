#pragma once
// The fader law (a fader position to a linear gain and back), the two pan laws, their
// combination, and block operations that apply gains and fades to float samples.
// Positions and pans run from 0 to 1; gains are linear amplitude factors.
//
//   float left = 0.0f, right = 0.0f;
//   FaderPanGains(faderPosition, pan, left, right, false);
//   ApplyStereoGains(samples, samples, leftRamp, rightRamp, frames);
//
// The fader law has four segments, each linear in decibels, in steps of 1/127 of
// travel (the 7-bit controller value), and a unity window around 101/127. It reaches
// +6.02 dB at the top and about -75 dB just above 0.
//
// Threading: plain functions on the caller's data.
#include <cstdint>

#include "QSFramework/ObjectBase/Result.h"

namespace QS {

// ApplyFades: the whole block came out silent.
inline constexpr int32_t kFadesSilentBlock = 1;

float FaderPositionToGain(float position);
// The inverse law; exactly 1 gives the unity position 101/127. Between 13/127 and
// 14/127 (and likewise below the other two joints) it answers by the lower segment.
float GainToFaderPosition(float gain);

// Left and right gains for a pan position: 0 full left, 1 full right, and 1 for both
// in a narrow centre window.
int32_t BalancePanGains(float pan, float& left, float& right);
int32_t ConstantPowerPanGains(float pan, float& left, float& right);
// The pan gains scaled by the fader gain.
int32_t FaderPanGains(float position, float pan, float& left, float& right, bool useBalanceLaw);

// dst[i] = src[i] * gains[i]; dst may be src.
void MultiplyBuffers(float* dst, const float* src, const float* gains, int32_t count);
// Interleaved stereo frames times per-frame gains; dst may be src.
void ApplyStereoGains(float* dst, const float* src, const float* leftGains, const float* rightGains, int32_t frames);

// One block of `frames` frames in each of the buffers (1 or 2 interleaved channels).
// Sound is on from fadeInStart to fadeOutEnd (frame indices relative to the block,
// which may lie outside it): it rises over fadeInLength frames by fadeInRamp and falls
// over the last fadeOutLength frames by fadeOutRamp, and is silent elsewhere.
// kFadesSilentBlock when the whole block is silent, QS_S_OK otherwise, and
// QS_E_INVALIDARG for another channel count, no buffers, or a null buffer (the
// buffers before it are done by then).
int32_t ApplyFades(float* const* buffers, int32_t bufferCount, int32_t channels, int32_t frames, int32_t fadeInStart,
                   int32_t fadeOutEnd, int32_t fadeInLength, const float* fadeInRamp, int32_t fadeOutLength,
                   const float* fadeOutRamp);

} // namespace QS
