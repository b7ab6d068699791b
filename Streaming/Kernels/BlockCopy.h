#pragma once
// Moving channels between interleaved buffers: a run of channels between two layouts
// (BlockCopy), a walk over two lists of channel blocks that matches their runs
// (BlockListCopy), and the peak meter of a run (PeakOfRun).
//
// Logical channels count through a list's usable channels (each block's channels
// minus its reserved ones). When disabled channels are matched, a disabled channel
// takes no logical number and ends a run; otherwise only block ends do.
#include <cstdint>
#include <span>

#include "Streaming/Kernels/Result.h"
#include "Streaming/Kernels/SampleFormat.h"

namespace Streaming {

uint32_t UsableChannels(const ChannelBlock& block);
uint32_t UsableChannels(std::span<const ChannelBlock> blocks);
// The first enabled channel at or after `channel`; the block's channel count when none is left.
uint32_t NextEnabledChannel(const ChannelBlock& block, uint32_t channel);
bool IsChannelEnabled(const ChannelBlock& block, uint32_t channel);

// Where logical channel `logical` of a list lies, and how many channels from there
// belong to the same run.
struct ChannelPosition {
    uint32_t block;
    uint32_t channel;
    uint32_t runLength;
};
bool LocateChannel(std::span<const ChannelBlock> blocks, uint32_t logical, bool matchDisabled,
                   ChannelPosition& position);

// Copies or mixes `frames` frames of the run's channels (the smaller of the two
// channel counts). `gains` holds one gain per channel of the run, or is null; gains
// of exactly 1.0 use the plain kernels. Refuses (kResultInvalidArg, nothing written)
// a format outside the table or a run that does not fit its frame.
HResult BlockCopy(uint32_t frames, bool mix, const ChannelRun& sourceRun, const void* source,
                  const ChannelRun& destinationRun, void* destination, const Gain* gains);

// Copies `channelCount` logical channels from one block list to another. Buffers are
// one pointer per block; a run is skipped where either side's buffer is null. Frame
// offsets count frames of each block. `gains`, when given, has one gain per channel moved.
HResult BlockListCopy(uint32_t frames, uint32_t channelCount, bool mix, bool matchDisabled,
                      std::span<const ChannelBlock> sourceBlocks, const void* const* sourceBuffers,
                      uint32_t sourceFirstChannel, uint32_t sourceFrameOffset,
                      std::span<const ChannelBlock> destinationBlocks, void* const* destinationBuffers,
                      uint32_t destinationFirstChannel, uint32_t destinationFrameOffset, const Gain* gains);

// Raises peaks[c] to the peak of channel c of the run: samples left-justified to 32
// bits, negative values counted as their one's complement, so full scale either way
// reads 0x7FFFFFFF.
HResult PeakOfRun(uint32_t frames, const ChannelRun& run, const void* buffer, uint32_t* peaks);

} // namespace Streaming
