// Every optimised kernel table against the scalar reference, bit for bit: every format
// pair, copy and mix, plain and with gains (above 1.0 and negative included), lengths
// around each vector step, unaligned starts, and dense blocks with per-channel gains.
// Buffers are allocated to the byte, so the sanitizers catch a read or write past a
// run's last sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "Streaming/Kernels/ConversionKernels.h"

namespace Streaming {
namespace KernelTablesTests {

const char* KindName(SampleKind kind)
{
    static const char* const names[] = {"s16le", "s24le", "s32le", "s16be", "s24be", "quadlet"};
    return names[size_t(kind)];
}

std::vector<const KernelTable*> OptimisedTables()
{
    std::vector<const KernelTable*> tables;
    for (const KernelTable* table : KernelTables())
        if (table != &ReferenceKernels())
            tables.push_back(table);
    return tables;
}

class KernelTableTest : public ::testing::TestWithParam<const KernelTable*> {
protected:
    void SetUp() override
    {
        if (!ProcessorSupports(GetParam()->needs))
            GTEST_SKIP() << "the " << GetParam()->name << " table needs instructions this processor lacks";
    }
    const KernelTable& Table() const { return *GetParam(); }
    const KernelTable& Reference() const { return ReferenceKernels(); }

    std::vector<uint8_t> Random(size_t bytes)
    {
        std::vector<uint8_t> data(bytes);
        for (auto& b : data)
            b = uint8_t(mRandom());
        return data;
    }

private:
    std::mt19937 mRandom{21};
};

const Gain kTableGains[] = {
    0,                                   // copy writes zeros, mix leaves the destination
    kUnityGain,                          // 1.0
    MakeGain(0xB3333333u, 0),            // 0.7
    MakeGain(0x80000000u, 0),            // 0.5: ties round up
    MakeGain(0xFFFFFFFFu, 0),            // just under 1.0
    MakeGain(1, 0),                      // the smallest step
    MakeGain(0x80000000u, -1),           // -0.5
    MakeGain(0x40000000u, -1),           // -0.75
    MakeGain(0, -1),                     // -1.0: minus full scale clips
    MakeGain(0x80000000u, 1),            // 1.5: full-scale samples clip
    MakeGain(0xFFFFFFFFu, 1),            // just under 2.0
    MakeGain(0, 2),                      // 2.0
    MakeGain(0x12345678u, 0x7FFFFFFF),   // huge: everything but 0 clips
    MakeGain(0x80000000u, 0x7FFFFFFF),   // its integer part outgrows a lane
    MakeGain(0x80000000u, INT32_MIN),    // hugely negative
};

// Lengths around the 4- and 8-sample steps and the scalar tails, and a long run.
const uint32_t kLengths[] = {1, 2, 3, 4, 5, 7, 8, 9, 11, 12, 13, 16, 17, 23, 31, 33, 64, 67, 1031};

TEST_P(KernelTableTest, EveryKernelEqualsTheReference)
{
    for (size_t s = 0; s < kSampleKindCount; ++s) {
        for (size_t d = 0; d < kSampleKindCount; ++d) {
            const auto source = SampleKind(s), destination = SampleKind(d);
            const size_t sourceBytes = BytesPerSample(source), destinationBytes = BytesPerSample(destination);
            for (bool mix : {false, true}) {
                for (int g = -1; g < int(std::size(kTableGains)); ++g) {
                    for (uint32_t n : kLengths) {
                        // Dense with the starts off alignment by 0 to 3 bytes, and one
                        // channel of an interleaved block.
                        const struct {
                            size_t offset;
                            size_t sourceChannels, destinationChannels;
                        } layouts[] = {{0, 1, 1}, {1, 1, 1}, {3, 1, 1}, {2, 14, 3}};
                        for (const auto& layout : layouts) {
                            SCOPED_TRACE(std::string(Table().name) + " " + KindName(source) + "->" +
                                         KindName(destination) + (mix ? " mix" : " copy") +
                                         (g < 0 ? std::string(" plain") : " gain #" + std::to_string(g)) +
                                         " samples " + std::to_string(n) + " offset " +
                                         std::to_string(layout.offset) + " channels " +
                                         std::to_string(layout.sourceChannels) + "/" +
                                         std::to_string(layout.destinationChannels));
                            const ptrdiff_t ss = ptrdiff_t(sourceBytes * layout.sourceChannels);
                            const ptrdiff_t ds = ptrdiff_t(destinationBytes * layout.destinationChannels);
                            // Exactly to the last sample's end, so nothing past it is there to touch.
                            const std::vector<uint8_t> in = Random(layout.offset + (n - 1) * size_t(ss) + sourceBytes);
                            std::vector<uint8_t> ours = Random(layout.offset + (n - 1) * size_t(ds) + destinationBytes);
                            std::vector<uint8_t> expected = ours;
                            const uint8_t* from = in.data() + layout.offset;
                            if (g < 0) {
                                Reference().Plain(source, destination, mix)(from, ss, expected.data() + layout.offset,
                                                                            ds, n);
                                Table().Plain(source, destination, mix)(from, ss, ours.data() + layout.offset, ds, n);
                            } else {
                                const uint32_t low = GainLow(kTableGains[g]);
                                const int32_t high = GainHigh(kTableGains[g]);
                                if (g == 0 && !mix && layout.destinationChannels != 1)
                                    continue;  // a gain-0 copy is only defined into a dense destination
                                Reference().WithGain(source, destination, mix)(
                                    from, ss, expected.data() + layout.offset, ds, n, low, high);
                                Table().WithGain(source, destination, mix)(from, ss, ours.data() + layout.offset,
                                                                           ds, n, low, high);
                            }
                            ASSERT_EQ(ours, expected);
                        }
                    }
                }
            }
        }
    }
}

// Dense interleaved blocks with a gain per channel, against the reference's channel
// by channel definition: channel counts below, at and above a vector's lanes and the
// pattern's limit, frame counts that leave tails, and gain sets with 1.0 and 0 among
// others (where quadlet labels follow the plain and gain-0 rules).
TEST_P(KernelTableTest, BlocksWithPerChannelGainsEqualTheReference)
{
    const struct {
        const char* name;
        std::vector<Gain> gains;  // repeated over the channels
    } gainSets[] = {
        {"0.7 everywhere", {MakeGain(0xB3333333u, 0)}},
        {"1.5 everywhere", {MakeGain(0x80000000u, 1)}},
        {"below 1.0 with 1.0 and 0 among them", {MakeGain(0xB3333333u, 0), kUnityGain, 0, MakeGain(0x40000000u, -1)}},
        {"between 0 and 2.0 with 1.0 and 0 among them",
         {MakeGain(0xB3333333u, 0), MakeGain(0x80000000u, 1), kUnityGain, 0, MakeGain(0xFFFFFFFFu, 1)}},
        {"above 1.0, negative, 1.0 and 0", {MakeGain(0, 2), MakeGain(0, -1), kUnityGain, MakeGain(1, 0), 0,
                                            MakeGain(0x80000000u, 1), MakeGain(0x12345678u, 0x7FFFFFFF)}},
        {"an integer part that outgrows a lane", {kUnityGain, MakeGain(0x80000000u, 0x7FFFFFFF)}},
    };
    for (size_t s = 0; s < kSampleKindCount; ++s) {
        for (size_t d = 0; d < kSampleKindCount; ++d) {
            const auto source = SampleKind(s), destination = SampleKind(d);
            for (bool mix : {false, true}) {
                for (const auto& set : gainSets) {
                    for (uint32_t channels : {1u, 2u, 3u, 7u, 8u, 14u, 32u, 33u}) {
                        for (uint32_t frames : {1u, 5u, 48u, 49u}) {
                            SCOPED_TRACE(std::string(Table().name) + " " + KindName(source) + "->" +
                                         KindName(destination) + (mix ? " mix " : " copy ") + set.name + ", " +
                                         std::to_string(channels) + " channels x " + std::to_string(frames));
                            std::vector<Gain> gains(channels);
                            for (uint32_t c = 0; c < channels; ++c)
                                gains[c] = set.gains[c % set.gains.size()];
                            const std::vector<uint8_t> in = Random(size_t(frames) * channels * BytesPerSample(source));
                            std::vector<uint8_t> ours = Random(size_t(frames) * channels * BytesPerSample(destination));
                            std::vector<uint8_t> expected = ours;
                            Reference().BlockWithGains(source, destination, mix)(in.data(), expected.data(), frames,
                                                                                 channels, gains.data());
                            Table().BlockWithGains(source, destination, mix)(in.data(), ours.data(), frames,
                                                                             channels, gains.data());
                            ASSERT_EQ(ours, expected);
                        }
                    }
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Optimised, KernelTableTest, ::testing::ValuesIn(OptimisedTables()),
                         [](const ::testing::TestParamInfo<const KernelTable*>& info) {
                             std::string name = info.param->name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c)))
                                     c = '_';
                             return name;
                         });

TEST(KernelSelection, HandsOutTheBestTableTheProcessorRuns)
{
    const KernelTable& active = ActiveKernels();
    EXPECT_TRUE(ProcessorSupports(active.needs));
    EXPECT_EQ(&active, KernelVariants().back());
    for (const KernelTable* table : KernelTables()) {
        const bool listed =
            std::find(KernelVariants().begin(), KernelVariants().end(), table) != KernelVariants().end();
        EXPECT_EQ(listed, ProcessorSupports(table->needs)) << table->name;
    }
    EXPECT_EQ(SelectConversionKernel(kFormatInt24, kFormatInt32, true), active.mix[1][2]);
    EXPECT_EQ(SelectGainKernel(kFormatQuadletLabelled, kFormatInt16BigEndian, false), active.copyWithGain[5][3]);
}

} // namespace KernelTablesTests
} // namespace Streaming
