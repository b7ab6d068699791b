/*
 * Runs the sample conversion kernels on small byte buffers and compares the destination bytes with
 * an independent answer: a per-sample model, the reference table's kernels, or bytes written by
 * hand. Kernels come either from a given table or through the Select functions, and take byte
 * strides plus a sample count. A mix reads the destination before writing it, so both sides of a
 * comparison must begin with identical destination bytes. Gains are signed fixed-point numbers
 * with 32 fraction bits, handed over as a low fraction word and a high integer word.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Streaming/Kernels/ConversionKernels.h"
#include "tests/Streaming/Support/SampleModel.h"

namespace Streaming {
namespace ConversionKernelsTests {

using Model::FormatModel;
using Model::Operation;

// Values that matter at a width: both full scales, zero, one LSB either way, and
// values next to them, so mixes of any two of them saturate or just fit.
std::vector<int64_t> EdgeValues(unsigned bits)
{
    // The shift is done in 64 bits so that a 32-bit width does not overflow. For 16 bits this
    // gives 32767, and min becomes -32768.
    const int64_t max = (int64_t(1) << (bits - 1)) - 1;
    const int64_t min = -max - 1;
    // At 16 bits, max / 2 + 1 is 16384, and two of them sum to 32768, one past full scale. Two of
    // min / 2 sum to -32768, which just fits. The two bytes of 0x1234 differ, so a swapped byte
    // order shows.
    return {0, 1, -1, max, min, max - 1, min + 1, max / 2 + 1, min / 2, 0x1234};
}

// A buffer of `count` samples at `stride` bytes, every byte between samples set to a
// fill pattern so stray writes show.
struct Strided {
    std::vector<uint8_t> bytes;
    ptrdiff_t stride;
    // The stride is cast to an unsigned type, so it must not be negative.
    uint8_t* At(size_t i) { return bytes.data() + i * size_t(stride); }
};

// Lays the values out `stride` bytes apart and leaves 8 spare fill bytes after the last slot, so a
// write past the end of the run shows up as well. The stride must be at least the size of one
// sample, or neighbours would overwrite each other.
Strided MakeBuffer(const FormatModel& f, const std::vector<int64_t>& values, ptrdiff_t stride, std::mt19937& random)
{
    Strided buffer{std::vector<uint8_t>(values.size() * size_t(stride) + 8, 0xA5), stride};
    for (size_t i = 0; i < values.size(); ++i) {
        Model::EncodeValue(f, buffer.At(i), values[i]);
        // Replaces the first byte after encoding, so the random label is what the kernel finds
        // there.
        if (f.quadlet)
            buffer.At(i)[0] = uint8_t(random());  // any label: kernels must ignore or keep it as the rules say
    }
    return buffer;
}

// Builds the trace text that identifies a failing case. A null gain means the plain kernel;
// otherwise the raw fixed-point integer is printed, so 1.0 appears as 4294967296.
std::string CaseName(const KernelTable& table, const FormatModel& s, const FormatModel& d, Operation op,
                     const int64_t* gain, ptrdiff_t ss, ptrdiff_t ds)
{
    return std::string(table.name) + " " + s.name + "->" + d.name + (op == Operation::Mix ? " mix" : " copy") +
           (gain ? " gain " + std::to_string(*gain) : "") + " strides " + std::to_string(ss) + "/" + std::to_string(ds);
}

const int64_t kConversionGains[] = {
    0,                       // silence: copy writes zeros, mix does nothing
    int64_t(1) << 32,        // 1.0
    int64_t(1) << 31,        // 0.5, rounds half up
    0x40000001,              // just over 0.25
    0xFFFFFFFF,              // just under 1.0
    -(int64_t(1) << 32),     // -1.0: minus full scale clips
    int64_t(3) << 31,        // 1.5 clips full-scale samples
    int64_t(2) << 32,        // 2.0
    -(int64_t(3) << 30),     // -0.75
    1,                       // smallest step: rounds to 0 or -0
};

// Every kernel of every variant against the model, over every format pair, dense and
// interleaved strides, edge samples mixed with edge destinations, and the gain table.
TEST(ConversionKernels, EveryVariantMatchesTheModel)
{
    // A fixed seed repeats the same labels on every run, so a failure can be reproduced.
    std::mt19937 random(7);
    for (const KernelTable* table : KernelVariants()) {
        for (const FormatModel& s : Model::Formats()) {
            for (const FormatModel& d : Model::Formats()) {
                // The model describes a format by its code while the tables are indexed by kind,
                // so each code is translated first.
                SampleKind sourceKind{}, destinationKind{};
                ASSERT_TRUE(SampleKindOf(s.code, sourceKind));
                ASSERT_TRUE(SampleKindOf(d.code, destinationKind));
                const std::vector<int64_t> sourceEdges = EdgeValues(s.bits), destinationEdges = EdgeValues(d.bits);
                std::vector<int64_t> sourceValues, destinationValues;
                // Pairs each source edge with each destination edge: 10 by 10 gives 100 samples,
                // so one kernel call covers the whole cross product.
                for (int64_t a : sourceEdges)
                    for (int64_t b : destinationEdges) {
                        sourceValues.push_back(a);
                        destinationValues.push_back(b);
                    }
                // Strides are in bytes. For a 16-bit source they are 2, 28, 3 and 4; the stride of
                // 3 puts every second sample at an odd offset.
                const std::pair<ptrdiff_t, ptrdiff_t> strides[] = {
                    {s.bytes, d.bytes},                // dense
                    {14 * s.bytes, 14 * d.bytes},      // one channel of 14 interleaved
                    {s.bytes + 1, 3 * d.bytes},        // odd, unaligned
                    {2 * s.bytes, d.bytes},
                };
                for (auto [ss, ds] : strides) {
                    for (Operation op : {Operation::Copy, Operation::Mix}) {
                        // The null entry stands for the plain kernel, which is a different
                        // function from the gain kernel given 1.0.
                        std::vector<const int64_t*> gains = {nullptr};
                        // Must iterate by reference: the stored pointers have to point into the
                        // static table, not at a loop copy that is gone after each step.
                        for (const int64_t& g : kConversionGains)
                            gains.push_back(&g);
                        for (const int64_t* gain : gains) {
                            SCOPED_TRACE(CaseName(*table, s, d, op, gain, ss, ds));
                            const Strided source = MakeBuffer(s, sourceValues, ss, random);
                            Strided actual = MakeBuffer(d, destinationValues, ds, random);
                            // Copied before the kernel runs, so the model starts from the same
                            // destination values, labels and fill bytes.
                            Strided expected = actual;
                            const bool mix = op == Operation::Mix;
                            const uint32_t n = uint32_t(sourceValues.size());
                            if (gain == nullptr)
                                table->Plain(sourceKind, destinationKind, mix)(source.bytes.data(), ss,
                                                                              actual.bytes.data(), ds, n);
                            else
                                table->WithGain(sourceKind, destinationKind, mix)(
                                    source.bytes.data(), ss, actual.bytes.data(), ds, n, GainLow(*gain),
                                    GainHigh(*gain));
                            // The model works in place on its own copy, one sample at a time,
                            // reading the same source bytes as the kernel.
                            for (uint32_t i = 0; i < n; ++i)
                                Model::ModelSample(s, source.bytes.data() + i * size_t(ss), d, expected.At(i), op,
                                                  gain);
                            // Compares whole buffers, so a changed byte in a gap or in the spare
                            // tail fails just like a wrong sample.
                            ASSERT_EQ(actual.bytes, expected.bytes);
                        }
                    }
                }
            }
        }
    }
}

// Random samples over long runs, where the optimised loops take their vector paths.
TEST(ConversionKernels, OptimisedEqualsReferenceOnLongRandomRuns)
{
    std::mt19937 random(11);
    const KernelTable& reference = ReferenceKernels();
    const KernelTable& optimised = OptimisedKernels();
    for (size_t s = 0; s < kSampleKindCount; ++s) {
        for (size_t d = 0; d < kSampleKindCount; ++d) {
            for (bool mix : {false, true}) {
                // The last two are about 0.618, which needs rounding nearly everywhere, and 2.5,
                // which clips many random samples.
                for (int64_t gain : {int64_t(0), int64_t(1) << 32, int64_t(0x9E3779B9), int64_t(5) << 31}) {
                    SCOPED_TRACE(std::to_string(s) + "->" + std::to_string(d) + (mix ? " mix " : " copy ") +
                                 std::to_string(gain));
                    // 1031 is 128 * 8 + 7, so steps of 4 or 8 samples leave a tail of 3 or 7 for
                    // the scalar code.
                    const uint32_t n = 1031;
                    // Four bytes is the widest sample, so these sizes hold a dense run of any
                    // kind.
                    std::vector<uint8_t> source(n * 4), first(n * 4), second;
                    for (auto& b : source)
                        b = uint8_t(random());
                    for (auto& b : first)
                        b = uint8_t(random());
                    second = first;
                    // Dense stride by kind index: 0 and 3 take 2 bytes, 1 and 4 take 3, and the
                    // other kinds take 4.
                    const ptrdiff_t sb = s == 0 || s == 3 ? 2 : s == 1 || s == 4 ? 3 : 4;
                    const ptrdiff_t db = d == 0 || d == 3 ? 2 : d == 1 || d == 4 ? 3 : 4;
                    reference.WithGain(SampleKind(s), SampleKind(d), mix)(source.data(), sb, first.data(), db, n,
                                                                         GainLow(gain), GainHigh(gain));
                    optimised.WithGain(SampleKind(s), SampleKind(d), mix)(source.data(), sb, second.data(), db, n,
                                                                         GainLow(gain), GainHigh(gain));
                    ASSERT_EQ(first, second);
                    // The plain kernels continue from the output of the gain kernels. That is a
                    // fair start only because the assertion above has shown both buffers to be
                    // equal.
                    reference.Plain(SampleKind(s), SampleKind(d), mix)(source.data(), sb, first.data(), db, n);
                    optimised.Plain(SampleKind(s), SampleKind(d), mix)(source.data(), sb, second.data(), db, n);
                    ASSERT_EQ(first, second);
                }
            }
        }
    }
}

// Golden bytes written out by hand from the rules.
struct Golden {
    const char* name;
    uint32_t source;
    uint32_t destination;
    bool mix;
    // Chooses between the gain kernel and the plain one. `gain` is read only when this is set, so
    // a 0 there means silence in one case and nothing in the other.
    bool withGain;
    Gain gain;
    // Holds exactly one sample; its length also serves as the stride.
    std::vector<uint8_t> sourceBytes;
    // What a mix adds to. For a copy it only has to have the right size.
    std::vector<uint8_t> destinationBefore;
    std::vector<uint8_t> destinationAfter;
};

// The rounding row works out as 3 * 0.5 = 1.5, which goes up to 2. In the row from 16-bit to
// quadlet, little-endian 34 12 is 0x1234; it lands high byte first after the label, with a zero
// low byte, giving 40 12 34 00.
const Golden kGolden[] = {
    {"16-bit full scale plus one LSB saturates", kFormatInt16, kFormatInt16, true, false, 0, {0xFF, 0x7F}, {0x01, 0x00}, {0xFF, 0x7F}},
    {"16-bit minus full scale minus one LSB saturates", kFormatInt16, kFormatInt16, true, false, 0, {0x00, 0x80}, {0xFF, 0xFF}, {0x00, 0x80}},
    {"24-bit narrowed to 16 keeps the high bytes", kFormatInt24, kFormatInt16, false, false, 0, {0x12, 0x34, 0x56}, {0, 0}, {0x34, 0x56}},
    {"16-bit into a quadlet gets the audio label", kFormatInt16, kFormatQuadlet, false, false, 0, {0x34, 0x12}, {0, 0, 0, 0}, {0x40, 0x12, 0x34, 0x00}},
    {"gain 0.5 on 3 rounds 1.5 up", kFormatInt32, kFormatInt32, false, true, MakeGain(0x80000000u, 0), {3, 0, 0, 0}, {0, 0, 0, 0}, {2, 0, 0, 0}},
    {"big-endian 16-bit mix saturates", kFormatInt16BigEndian, kFormatInt16BigEndian, true, false, 0, {0x00, 0x01}, {0x7F, 0xFF}, {0x7F, 0xFF}},
    {"big-endian 24-bit mix saturates low", kFormatInt24BigEndian, kFormatInt24BigEndian, true, false, 0, {0xFF, 0xFF, 0xFF}, {0x80, 0x00, 0x00}, {0x80, 0x00, 0x00}},
    {"quadlet mix saturates and labels", kFormatQuadlet, kFormatQuadlet, true, false, 0, {0x00, 0x00, 0x00, 0x01}, {0x00, 0x7F, 0xFF, 0xFF}, {0x40, 0x7F, 0xFF, 0xFF}},
    {"quadlet copy moves the label unchanged", kFormatQuadletLabelled, kFormatQuadlet, false, false, 0, {0x80, 0x01, 0x02, 0x03}, {0, 0, 0, 0}, {0x80, 0x01, 0x02, 0x03}},
    {"big-endian 16-bit mix into a quadlet keeps its label", kFormatInt16BigEndian, kFormatQuadlet, true, false, 0, {0x00, 0x01}, {0x80, 0x00, 0x00, 0x00}, {0x80, 0x00, 0x01, 0x00}},
    {"32-bit mix saturates", kFormatInt32, kFormatInt32, true, false, 0, {0x00, 0x00, 0x00, 0x80}, {0xFF, 0xFF, 0xFF, 0xFF}, {0x00, 0x00, 0x00, 0x80}},
    {"gain 2.0 clips instead of wrapping", kFormatInt16, kFormatInt16, false, true, MakeGain(0, 2), {0xFF, 0x7F}, {0, 0}, {0xFF, 0x7F}},
    {"gain copy into a quadlet labels it", kFormatQuadlet, kFormatQuadlet, false, true, MakeGain(0, 1), {0x00, 0x12, 0x34, 0x56}, {0, 0, 0, 0}, {0x40, 0x12, 0x34, 0x56}},
    {"gain 0 copy writes zeros", kFormatInt32, kFormatQuadlet, false, true, 0, {1, 2, 3, 4}, {0x40, 1, 2, 3}, {0, 0, 0, 0}},
    {"gain 0 mix leaves the destination", kFormatInt32, kFormatInt16, true, true, 0, {1, 2, 3, 4}, {0x34, 0x12}, {0x34, 0x12}},
};

TEST(ConversionKernels, GoldenBytes)
{
    for (const Golden& g : kGolden) {
        SCOPED_TRACE(g.name);
        std::vector<uint8_t> destination = g.destinationBefore;
        const auto ss = ptrdiff_t(g.sourceBytes.size()), ds = ptrdiff_t(destination.size());
        if (g.withGain)
            SelectGainKernel(g.source, g.destination, g.mix)(g.sourceBytes.data(), ss, destination.data(), ds, 1,
                                                            GainLow(g.gain), GainHigh(g.gain));
        else
            SelectConversionKernel(g.source, g.destination, g.mix)(g.sourceBytes.data(), ss, destination.data(), ds, 1);
        // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
        EXPECT_EQ(destination, g.destinationAfter);
    }
}

TEST(ConversionKernels, UnknownFormatsSelectNoKernel)
{
    // Each code is tried on either side with a known format opposite, so a null result can only be
    // due to the unknown one.
    for (uint32_t unknown : {0u, 0x80000000u, 0x80000004u, 0xC0000000u, 0xC1000001u, 0x00000001u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(unknown);
        for (bool mix : {false, true}) {
            EXPECT_EQ(SelectConversionKernel(unknown, kFormatInt16, mix), nullptr);
            EXPECT_EQ(SelectConversionKernel(kFormatInt16, unknown, mix), nullptr);
            EXPECT_EQ(SelectGainKernel(unknown, kFormatInt32, mix), nullptr);
            EXPECT_EQ(SelectGainKernel(kFormatInt32, unknown, mix), nullptr);
        }
    }
}

// A gain-0 copy into a strided destination writes zeros at each sample and nothing between.
TEST(ConversionKernels, SilentCopyIntoStridedDestination)
{
    // No source byte is zero, so zeros in the destination must come from the gain. The three
    // destination slots start at bytes 0, 6 and 12, each with 2 sample bytes and 4 that must stay
    // 0xEE.
    const uint8_t source[4 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<uint8_t> destination(6 * 3, 0xEE);
    SelectGainKernel(kFormatInt32, kFormatInt16, false)(source, 4, destination.data(), 6, 3, 0, 0);
    EXPECT_EQ(destination, (std::vector<uint8_t>{0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0, 0,
                                                 0xEE, 0xEE, 0xEE, 0xEE}));
}

} // namespace ConversionKernelsTests
} // namespace Streaming
