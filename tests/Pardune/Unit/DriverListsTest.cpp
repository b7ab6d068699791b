// The driver access's answers to what the mixer's own driver never does, against a
// scripted control filter: a sample-rate list whose generation changes between its
// header and its entries, and a buffer-size range whose limits change.
#include <gtest/gtest.h>

#include <bit>
#include <mutex>
#include <vector>

#include "Pardune/ServerApp/DriverCodes.h"
#include "Pardune/Unit/DriverTestSupport.h"
#include "Pardune/Unit/ScriptedControlFilter.h"
#include "Platform/TempRoots.h"
#include "QSFramework/ObjectBase/Result.h"

namespace DriverListsTests {

using TestSupport::ScriptedControlFilter;

constexpr int32_t kRefused = static_cast<int32_t>(0xC0000001);

// What the scripted driver holds. A list's generation is its number; odd and even
// generations hold different lists, so an answer that mixes two of them shows.
struct ScriptedState {
    std::mutex lock;
    uint32_t generation = 1;
    // Reading entry `changeAt` moves the list to the next generation first, `changes`
    // times in all.
    uint32_t changeAt = 0;
    uint32_t changes = 0;
    uint32_t headerReads = 0;
    uint32_t range[4] = {16, 1024, 256, 16};

    static std::vector<uint32_t> Rates(uint32_t generation)
    {
        return generation % 2 == 1 ? std::vector<uint32_t>{44100, 48000} : std::vector<uint32_t>{88200, 96000, 192000};
    }
    static uint32_t DefaultIndex(uint32_t generation) { return generation % 2 == 1 ? 0 : 1; }
    static int32_t RunningIndex(uint32_t generation) { return generation % 2 == 1 ? -1 : 2; }

    int32_t Answer(const ScriptedControlFilter::Read& read, std::span<uint8_t> data)
    {
        std::lock_guard guard(lock);
        if (read.set == KsRequests::kDirectBufferSet && read.id == KsRequests::kBufferSizeRange) {
            for (uint32_t i = 0; i < 4; ++i)
                QS::StoreLE32(data.data() + 4 * i, range[i]);
            return 0;
        }
        if (read.set != KsRequests::kDeviceControlSet)
            return kRefused;
        if (read.id == KsRequests::kSampleRates) {
            ++headerReads;
            QS::StoreLE32(data.data(), generation);
            QS::StoreLE32(data.data() + 4, uint32_t(Rates(generation).size()));
            QS::StoreLE32(data.data() + 8, DefaultIndex(generation));
            QS::StoreLE32(data.data() + 12, uint32_t(RunningIndex(generation)));
            return 0;
        }
        if (read.id == KsRequests::kSampleRateEntry) {
            if (read.index == changeAt && changes > 0) {
                --changes;
                ++generation;
            }
            const std::vector<uint32_t> rates = Rates(generation);
            if (read.index >= rates.size())
                return kRefused;
            QS::StoreLE32(data.data(), generation);
            QS::StoreLE32(data.data() + 4, read.index);
            QS::StoreLE32(data.data() + 8, rates[read.index]);
            return 0;
        }
        // Every other value the change poll reads: zeros (no clock sources).
        return 0;
    }
};

class DriverListsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFilter = std::make_unique<ScriptedControlFilter>(
            [this](const ScriptedControlFilter::Read& read, std::span<uint8_t> data) { return mState.Answer(read, data); });
        mDriver = QS::RCPtr<LDriver>(new LDriver(mFilter->Path(), &mReceiver));
        ASSERT_TRUE(mDriver->IsOpen());
    }
    void TearDown() override
    {
        mDriver->Stop();
        mDriver->SetReceiver(nullptr);
    }

    // The doubles of a -1023 answer.
    static std::vector<double> Doubles(const uint8_t* bytes, uint32_t length)
    {
        std::vector<double> values;
        for (uint32_t offset = 0; offset + 8 <= length; offset += 8)
            values.push_back(std::bit_cast<double>(QS::LoadLE(bytes + offset, 8)));
        return values;
    }

    TestSupport::TempRoots mRoots;
    ScriptedState mState;
    std::unique_ptr<ScriptedControlFilter> mFilter;
    TestSupport::DriverReportRecorder mReceiver;
    QS::RCPtr<LDriver> mDriver;
};

TEST_F(DriverListsTest, ARateListThatChangesWhileReadIsReadAgainWhole)
{
    struct Case {
        const char* name;
        uint32_t changeAt;
        uint32_t changes;
        int32_t result;
        std::vector<double> list; // default index, running index, rates
        uint32_t headerReads;
    };
    const Case cases[] = {
        {"unchanged", 0, 0, QS::QS_S_OK, {0, -1, 44100, 48000}, 1},
        {"changed before its first entry", 0, 1, QS::QS_S_OK, {1, 2, 88200, 96000, 192000}, 2},
        {"changed before its last entry", 1, 1, QS::QS_S_OK, {1, 2, 88200, 96000, 192000}, 2},
        {"changed twice", 1, 2, QS::QS_S_OK, {0, -1, 44100, 48000}, 3},
        {"changing at every read", 0, 1000, QS::QS_E_FAIL, {}, LDriver::kMaxListRestarts + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard guard(mState.lock);
            mState.generation = 1;
            mState.changeAt = c.changeAt;
            mState.changes = c.changes;
            mState.headerReads = 0;
        }
        uint8_t out[LDriver::kValueRoom];
        uint32_t length = sizeof out;
        ASSERT_EQ(mDriver->GetValue(DriverCodes::kSampleRateList, nullptr, 0, out, length), c.result);
        if (c.result == QS::QS_S_OK) {
            EXPECT_EQ(Doubles(out, length), c.list);
        }
        std::lock_guard guard(mState.lock);
        EXPECT_EQ(mState.headerReads, c.headerReads);
    }
}

// The change poll reports the range when a limit or the step changed; a new default
// alone (another program's buffer size) is not worth a report.
TEST_F(DriverListsTest, TheRangeIsReportedWhenALimitOrTheStepChanges)
{
    mDriver->MarkReady();
    // The first poll reports the range it has not seen yet.
    ASSERT_TRUE(mFilter->SignalChange());
    ASSERT_TRUE(mReceiver.WaitFor(DriverCodes::kClockSourceList));
    ASSERT_EQ(mReceiver.Count(DriverCodes::kBufferSizeRange), 1u);

    struct Case {
        const char* name;
        uint32_t range[4]; // minimum, maximum, default, granularity
        bool reported;
    };
    const Case cases[] = {
        {"default", {16, 1024, 512, 16}, false},
        {"minimum", {32, 1024, 512, 16}, true},
        {"maximum", {32, 2048, 512, 16}, true},
        {"granularity", {32, 2048, 512, 32}, true},
        {"nothing", {32, 2048, 512, 32}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            std::lock_guard guard(mState.lock);
            std::copy(std::begin(c.range), std::end(c.range), mState.range);
        }
        mReceiver.Clear();
        ASSERT_TRUE(mFilter->SignalChange());
        // The sources list is reported by every poll, after the range.
        ASSERT_TRUE(mReceiver.WaitFor(DriverCodes::kClockSourceList));
        std::vector<std::vector<uint8_t>> ranges;
        for (const TestSupport::DriverReportRecorder::Report& report : mReceiver.Reports())
            if (report.code == DriverCodes::kBufferSizeRange)
                ranges.push_back(report.bytes);
        ASSERT_EQ(ranges.size(), c.reported ? 1u : 0u);
        if (c.reported) {
            ASSERT_EQ(ranges[0].size(), 12u);
            EXPECT_EQ(QS::LoadLE32(ranges[0].data()), c.range[0]);
            EXPECT_EQ(QS::LoadLE32(ranges[0].data() + 4), c.range[1]);
            EXPECT_EQ(QS::LoadLE32(ranges[0].data() + 8), c.range[3]);
        }
    }
}

} // namespace DriverListsTests
