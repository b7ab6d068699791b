/*
 * Finds logical channels in lists of interleaved blocks and moves runs of them between buffers,
 * converting, mixing and scaling on the way. BlockListCopy uses LocateChannel on both lists to
 * find the longest stretch that is adjacent on each side, then hands it to BlockCopy. BlockCopy
 * picks among three walks: one dense call, dense pieces gathered on the stack, or one strided pass
 * per channel. PeakOfRun stands apart and only reads samples. Nothing here keeps state between
 * calls; positions, gains and peaks all live with the caller.
 */
#include "Streaming/Kernels/BlockCopy.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Streaming/Kernels/ConversionKernels.h"
#include "Streaming/Kernels/SampleCodec.h"

namespace Streaming {

uint32_t UsableChannels(const ChannelBlock& block)
{
    // The comparison keeps the unsigned subtraction from wrapping when a block reserves as many
    // channels as it has, or more; such a block counts as 0.
    return block.channels > block.reservedChannels ? block.channels - block.reservedChannels : 0;
}

uint32_t UsableChannels(std::span<const ChannelBlock> blocks)
{
    uint32_t total = 0;
    for (const ChannelBlock& block : blocks)
        total += UsableChannels(block);
    return total;
}

bool IsChannelEnabled(const ChannelBlock& block, uint32_t channel)
{
    // The test for 32 comes first because shifting a 32-bit mask by 32 or more is undefined. With
    // a mask of 0b0100, channel 2 is disabled and channels 0, 1 and 3 upwards are enabled.
    return channel >= 32 || (block.disabledMask >> channel & 1) == 0;
}

// Steps one channel at a time and stops at the block's full channel count, not at UsableChannels,
// so reserved channels can be returned too.
uint32_t NextEnabledChannel(const ChannelBlock& block, uint32_t channel)
{
    while (channel < block.channels && !IsChannelEnabled(block, channel))
        ++channel;
    return channel;
}

// Walks the blocks in order, taking each block's countable channels off `logical` until the
// remainder falls inside one. With 8 usable channels and mask 0b0100, logical 1 gives channel 1
// with a run of 1, and logical 2 gives channel 3 with a run of 5. Returns false, with `position`
// untouched, when the list ends first.
bool LocateChannel(std::span<const ChannelBlock> blocks, uint32_t logical, bool matchDisabled,
                   ChannelPosition& position)
{
    // Disabled channels are found from the mask a word at a time, not channel by
    // channel: the capture path asks for every run of every period.
    for (uint32_t b = 0; b < blocks.size(); ++b) {
        const ChannelBlock& block = blocks[b];
        const uint32_t usable = UsableChannels(block);
        if (!matchDisabled) {
            if (logical < usable) {
                position = {b, logical, usable - logical};
                return true;
            }
            logical -= usable;
            continue;
        }
        // Only the first 32 channels can be disabled; the rest are always enabled.
        const uint32_t masked = std::min(usable, 32u);
        // A shift by 32 would be undefined, so a full word gets its own case. With 8 usable
        // channels this is 0xFF.
        const uint32_t inMask = masked == 32 ? ~0u : (1u << masked) - 1;
        // Mask bits beyond the usable channels are dropped here, so they neither shift the
        // numbering nor end a run.
        const uint32_t disabled = block.disabledMask & inMask;
        if (disabled == 0) {
            if (logical < usable) {
                position = {b, logical, usable - logical};
                return true;
            }
            logical -= usable;
            continue;
        }
        uint32_t enabled = ~block.disabledMask & inMask;
        const uint32_t enabledInMask = uint32_t(std::popcount(enabled));
        // The channels past the mask word are added to the enabled ones in it, as both take
        // logical numbers.
        if (logical >= enabledInMask + (usable - masked)) {
            logical -= enabledInMask + (usable - masked);
            continue;
        }
        // Only a block with more than 32 usable channels gets here, so `masked` is 32. With 40
        // usable channels and 3 disabled, 29 are enabled in the mask; logical 30 is then channel
        // 33, with a run of 7.
        if (logical >= enabledInMask) {
            const uint32_t c = masked + (logical - enabledInMask);
            position = {b, c, usable - c};
            return true;
        }
        // Each step clears the lowest set bit, so after `logical` steps the lowest one left is the
        // wanted channel. At least one bit remains, because `logical` is below the number of
        // enabled bits.
        for (; logical > 0; --logical)
            enabled &= enabled - 1;
        const uint32_t c = uint32_t(std::countr_zero(enabled));
        const uint32_t disabledAfter = disabled >> c;
        // Channel c is enabled, so the next disabled one lies at least one further on and the run
        // is never empty. With none after c, the run goes on to the last usable channel, past
        // channel 31 if there are more.
        const uint32_t end = disabledAfter != 0 ? c + uint32_t(std::countr_zero(disabledAfter)) : usable;
        position = {b, c, end - c};
        return true;
    }
    return false;
}

namespace {

// The dense pieces a strided run is gathered into: small enough for a kernel's stack,
// and a run too wide for a few frames of them is walked channel by channel.
constexpr size_t kGatherBytes = 1024;
// With 1024 bytes, 8 frames allow up to 128 bytes per run. A run of 32 channels of 32-bit samples
// still fits; 33 channels make 132 bytes, leaving 7 frames, and take the channel-by-channel walk.
constexpr uint32_t kLeastGatherFrames = 8;

// Copies `frames` runs of `runBytes` bytes between a strided buffer and a dense one. The
// two common widths (a stereo client's 16-bit and 32-bit frames, or one 32-bit
// channel) move as single fixed-size loads and stores.
template <size_t RunBytes> void GatherFixed(uint8_t* dense, const uint8_t* strided, ptrdiff_t stride, uint32_t frames)
{
    for (uint32_t f = 0; f < frames; ++f, dense += RunBytes, strided += stride)
        std::memcpy(dense, strided, RunBytes);
}
template <size_t RunBytes> void ScatterFixed(uint8_t* strided, ptrdiff_t stride, const uint8_t* dense, uint32_t frames)
{
    for (uint32_t f = 0; f < frames; ++f, dense += RunBytes, strided += stride)
        std::memcpy(strided, dense, RunBytes);
}

// Turns the runtime width into a template argument for the common sizes; other widths copy with a
// variable length. `stride` is in bytes, from one frame's run to the next.
void GatherRun(uint8_t* dense, const uint8_t* strided, ptrdiff_t stride, size_t runBytes, uint32_t frames)
{
    switch (runBytes) {
    case 4: return GatherFixed<4>(dense, strided, stride, frames);
    case 8: return GatherFixed<8>(dense, strided, stride, frames);
    default:
        for (uint32_t f = 0; f < frames; ++f, dense += runBytes, strided += stride)
            std::memcpy(dense, strided, runBytes);
    }
}

// The reverse of GatherRun. It writes only the run's own bytes in each frame, so the other
// channels of the destination keep their samples.
void ScatterRun(uint8_t* strided, ptrdiff_t stride, const uint8_t* dense, size_t runBytes, uint32_t frames)
{
    switch (runBytes) {
    case 4: return ScatterFixed<4>(strided, stride, dense, frames);
    case 8: return ScatterFixed<8>(strided, stride, dense, frames);
    default:
        for (uint32_t f = 0; f < frames; ++f, dense += runBytes, strided += stride)
            std::memcpy(strided, dense, runBytes);
    }
}

bool RunFits(const ChannelRun& run, uint32_t channels)
{
    // `firstChannel` is compared first so that the subtraction cannot wrap, and no sum is formed
    // that could overflow.
    return IsKnownFormat(run.format) && run.firstChannel <= run.frameChannels &&
           channels <= run.frameChannels - run.firstChannel;
}

} // namespace

HResult BlockCopy(uint32_t frames, bool mix, const ChannelRun& sourceRun, const void* source,
                  const ChannelRun& destinationRun, void* destination, const Gain* gains)
{
    const uint32_t channels = std::min(sourceRun.channelCount, destinationRun.channelCount);
    // Checked before the empty case, so a bad format or run is refused even when there are no
    // frames to move.
    if (!RunFits(sourceRun, channels) || !RunFits(destinationRun, channels))
        return kResultInvalidArg;
    if (frames == 0 || channels == 0)
        return kResultOk;

    // With every gain at exactly 1.0 the gains are dropped, and all later tests for null then
    // choose the plain kernels.
    if (gains != nullptr && std::all_of(gains, gains + channels, [](Gain g) { return g == kUnityGain; }))
        gains = nullptr;

    const uint32_t sourceBytes = BytesPerSample(sourceRun.format);
    const uint32_t destinationBytes = BytesPerSample(destinationRun.format);
    const ConversionKernel plain = SelectConversionKernel(sourceRun.format, destinationRun.format, mix);

    // Runs that cover whole frames on both sides are one dense channel of
    // frames x channels samples; a same-format copy of them is a single move. With
    // gains, such a block is walked frame by frame with a gain per channel instead of
    // one strided pass per channel.
    SampleKind sourceKind{}, destinationKind{};
    SampleKindOf(sourceRun.format, sourceKind);
    SampleKindOf(destinationRun.format, destinationKind);
    // One kernel takes the whole gain array, so a dense block needs no pass per channel. It stays
    // null without gains, and `dense` then does not call it.
    const BlockGainKernel withGains = gains ? ActiveKernels().BlockWithGains(sourceKind, destinationKind, mix) : nullptr;
    // Without gains, adjacent samples are treated as one channel of count x channels samples, each
    // stride being one sample. That product is 32-bit, so callers must keep it in range.
    const auto dense = [&](const void* from, void* to, uint32_t count) {
        if (gains == nullptr)
            plain(from, sourceBytes, to, destinationBytes, count * channels);
        else
            withGains(from, to, count, channels, gains);
    };
    // A run as wide as its frame must start at channel 0, since RunFits has passed it, so the
    // unshifted buffer pointers are right here. The 64-bit product guards the 32-bit sample count;
    // larger blocks go on to the walks below.
    if (sourceRun.frameChannels == channels && destinationRun.frameChannels == channels &&
        uint64_t(frames) * channels <= UINT32_MAX) {
        dense(source, destination, frames);
        return kResultOk;
    }

    const ptrdiff_t sourceStride = ptrdiff_t(sourceBytes) * sourceRun.frameChannels;
    const ptrdiff_t destinationStride = ptrdiff_t(destinationBytes) * destinationRun.frameChannels;
    // Moves both pointers to the run's first channel in frame 0; from there the strides step over
    // the channels outside the run.
    auto* runSource = static_cast<const uint8_t*>(source) + size_t(sourceRun.firstChannel) * sourceBytes;
    auto* runDestination = static_cast<uint8_t*>(destination) + size_t(destinationRun.firstChannel) * destinationBytes;

    // A run of a few channels inside wider frames (a stereo client in the ring) is
    // gathered into dense blocks a piece at a time, so the vector kernels do the work
    // instead of one strided scalar walk per channel; the results are the same, as a
    // dense block is defined channel by channel.
    const size_t sourceRunBytes = size_t(sourceBytes) * channels;
    const size_t destinationRunBytes = size_t(destinationBytes) * channels;
    // The wider side sets the piece length so that both stack buffers hold it. Two channels from
    // 16-bit to 32-bit take 4 and 8 bytes a frame, giving pieces of 128 frames.
    const uint32_t pieceFrames = uint32_t(kGatherBytes / std::max(sourceRunBytes, destinationRunBytes));
    if (pieceFrames >= kLeastGatherFrames) {
        alignas(64) uint8_t sourcePiece[kGatherBytes], destinationPiece[kGatherBytes];
        // A side that is already dense is used in place, without going through its stack buffer.
        const bool sourceDense = sourceRun.frameChannels == channels;
        const bool destinationDense = destinationRun.frameChannels == channels;
        for (uint32_t done = 0; done < frames;) {
            // The last piece may be shorter: 300 frames in pieces of 128 go as 128, 128 and 44.
            const uint32_t count = std::min(pieceFrames, frames - done);
            const uint8_t* from = runSource + ptrdiff_t(done) * sourceStride;
            uint8_t* to = runDestination + ptrdiff_t(done) * destinationStride;
            if (!sourceDense) {
                GatherRun(sourcePiece, from, sourceStride, sourceRunBytes, count);
                from = sourcePiece;
            }
            if (destinationDense) {
                dense(from, to, count);
            } else {
                // A mix adds to what is there, and a quadlet mix may keep its label.
                if (mix)
                    GatherRun(destinationPiece, to, destinationStride, destinationRunBytes, count);
                dense(from, destinationPiece, count);
                ScatterRun(to, destinationStride, destinationPiece, destinationRunBytes, count);
            }
            done += count;
        }
        return kResultOk;
    }
    // Reached when the run is too wide for gathering. Each pass handles one channel over all
    // frames, and channels at exactly 1.0 still take the plain kernel.
    const GainKernel withGain = gains ? SelectGainKernel(sourceRun.format, destinationRun.format, mix) : nullptr;
    const uint8_t* s = runSource;
    uint8_t* d = runDestination;
    for (uint32_t c = 0; c < channels; ++c, s += sourceBytes, d += destinationBytes) {
        if (gains == nullptr || gains[c] == kUnityGain)
            plain(s, sourceStride, d, destinationStride, frames);
        else
            withGain(s, sourceStride, d, destinationStride, frames, GainLow(gains[c]), GainHigh(gains[c]));
    }
    return kResultOk;
}

HResult BlockListCopy(uint32_t frames, uint32_t channelCount, bool mix, bool matchDisabled,
                      std::span<const ChannelBlock> sourceBlocks, const void* const* sourceBuffers,
                      uint32_t sourceFirstChannel, uint32_t sourceFrameOffset,
                      std::span<const ChannelBlock> destinationBlocks, void* const* destinationBuffers,
                      uint32_t destinationFirstChannel, uint32_t destinationFrameOffset, const Gain* gains)
{
    // Refuse a list with an unknown format before anything is written.
    auto known = [](const ChannelBlock& block) { return IsKnownFormat(block.format); };
    if (!std::all_of(sourceBlocks.begin(), sourceBlocks.end(), known) ||
        !std::all_of(destinationBlocks.begin(), destinationBlocks.end(), known))
        return kResultInvalidArg;
    if (frames == 0)
        return kResultOk;

    const bool sameLists = std::equal(sourceBlocks.begin(), sourceBlocks.end(), destinationBlocks.begin(),
                                      destinationBlocks.end());
    // Whole-frame moves would also overwrite reserved channels, so the shortcut below needs blocks
    // without any.
    const bool nothingReserved = std::all_of(sourceBlocks.begin(), sourceBlocks.end(),
                                             [](const ChannelBlock& b) { return b.reservedChannels == 0; });
    // The request must cover both lists from their first channel and frame to the last usable
    // channel; only then is each block a single move of bytes.
    if (sameLists && nothingReserved && !mix && gains == nullptr && sourceFirstChannel == 0 &&
        destinationFirstChannel == 0 && sourceFrameOffset == 0 && destinationFrameOffset == 0 &&
        channelCount == UsableChannels(sourceBlocks)) {
        for (size_t b = 0; b < sourceBlocks.size(); ++b) {
            if (sourceBuffers[b] != nullptr && destinationBuffers[b] != nullptr)
                std::memmove(destinationBuffers[b], sourceBuffers[b],
                             size_t(frames) * BytesPerSample(sourceBlocks[b].format) * sourceBlocks[b].channels);
        }
        return kResultOk;
    }

    // Counts logical channels dealt with so far, and is the shared offset into both lists and the
    // gains.
    uint32_t moved = 0;
    while (moved < channelCount) {
        ChannelPosition from{}, to{};
        // When either list runs out of channels the walk ends and the call still succeeds, with
        // fewer channels moved than asked for.
        if (!LocateChannel(sourceBlocks, sourceFirstChannel + moved, matchDisabled, from) ||
            !LocateChannel(destinationBlocks, destinationFirstChannel + moved, matchDisabled, to))
            break;
        // The shortest limit wins. Copying 8 channels from blocks of 2 and 6 into one block of 8
        // gives a run of 2, then one of 6. Located runs hold at least one channel, so the loop
        // always advances.
        const uint32_t run = std::min({from.runLength, to.runLength, channelCount - moved});
        const ChannelBlock& sourceBlock = sourceBlocks[from.block];
        const ChannelBlock& destinationBlock = destinationBlocks[to.block];
        const void* source = sourceBuffers[from.block];
        void* destination = destinationBuffers[to.block];
        if (source != nullptr && destination != nullptr) {
            // Frame sizes count all of a block's channels, reserved and disabled ones included, as
            // those take up space in the buffer too.
            const size_t sourceFrameBytes = size_t(BytesPerSample(sourceBlock.format)) * sourceBlock.channels;
            const size_t destinationFrameBytes =
                size_t(BytesPerSample(destinationBlock.format)) * destinationBlock.channels;
            const HResult result = BlockCopy(
                frames, mix, {sourceBlock.format, sourceBlock.channels, from.channel, run},
                static_cast<const uint8_t*>(source) + sourceFrameOffset * sourceFrameBytes,
                {destinationBlock.format, destinationBlock.channels, to.channel, run},
                static_cast<uint8_t*>(destination) + destinationFrameOffset * destinationFrameBytes,
                gains ? gains + moved : nullptr);
            // Runs copied before a failure stay written.
            if (!Succeeded(result))
                return result;
        }
        // Also advances past a run skipped for a null buffer, so later channels keep their own
        // positions and gains.
        moved += run;
    }
    return kResultOk;
}

namespace {

// Takes the sample layout as a template argument, so decoding is fixed at compile time. Each
// channel is walked separately through all frames.
template <SampleKind K>
void PeakOfChannels(uint32_t frames, const ChannelRun& run, const uint8_t* buffer, uint32_t* peaks)
{
    using C = Samples::Codec<K>;
    const size_t stride = size_t(C::kBytes) * run.frameChannels;
    for (uint32_t c = 0; c < run.channelCount; ++c) {
        const uint8_t* p = buffer + size_t(run.firstChannel + c) * C::kBytes;
        // Starts from the caller's value, so peaks build up over successive calls until the caller
        // resets them.
        uint32_t peak = peaks[c];
        for (uint32_t f = 0; f < frames; ++f, p += stride) {
            // Shifting as unsigned puts the sample's sign bit at bit 31. A 16-bit 0x4000 becomes
            // 0x40000000, while -32768 becomes 0x80000000 and its complement 0x7FFFFFFF. Negating
            // that value instead would overflow.
            const int32_t justified = int32_t(uint32_t(C::Load(p)) << (32 - C::kBits));
            const uint32_t magnitude = uint32_t(justified < 0 ? ~justified : justified);
            peak = std::max(peak, magnitude);
        }
        peaks[c] = peak;
    }
}

} // namespace

HResult PeakOfRun(uint32_t frames, const ChannelRun& run, const void* buffer, uint32_t* peaks)
{
    SampleKind kind{};
    // Unlike BlockCopy, the run's full channel count must fit, and `peaks` needs an entry for each
    // of those channels. A refused run leaves the peaks as they were.
    if (!SampleKindOf(run.format, kind) || run.firstChannel > run.frameChannels ||
        run.channelCount > run.frameChannels - run.firstChannel)
        return kResultInvalidArg;
    auto* p = static_cast<const uint8_t*>(buffer);
    switch (kind) {
    case SampleKind::Int16: PeakOfChannels<SampleKind::Int16>(frames, run, p, peaks); break;
    case SampleKind::Int24: PeakOfChannels<SampleKind::Int24>(frames, run, p, peaks); break;
    case SampleKind::Int32: PeakOfChannels<SampleKind::Int32>(frames, run, p, peaks); break;
    case SampleKind::Int16BigEndian: PeakOfChannels<SampleKind::Int16BigEndian>(frames, run, p, peaks); break;
    case SampleKind::Int24BigEndian: PeakOfChannels<SampleKind::Int24BigEndian>(frames, run, p, peaks); break;
    case SampleKind::Quadlet: PeakOfChannels<SampleKind::Quadlet>(frames, run, p, peaks); break;
    }
    return kResultOk;
}

} // namespace Streaming
