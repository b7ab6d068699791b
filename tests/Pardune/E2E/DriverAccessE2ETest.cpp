#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <algorithm>
#include <vector>

#include "Pardune/E2E/DriverHostProcess.h"
#include "Pardune/ServerApp/Driver.h"
#include "Pardune/ServerApp/DriverCodes.h"
#include "Pardune/ServerApp/KsRequests.h"
#include "Pardune/Unit/DriverTestSupport.h"
#include "Platform/DeviceIo.h"
#include "Platform/DeviceNotification.h"
#include "Platform/TempRoots.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/LittleEndian.h"

namespace DriverAccessE2ETests {

class DriverAccessE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mHost = std::make_unique<TestSupport::DriverHostProcess>();
        ASSERT_TRUE(mHost->IsReady());
        mPath = QS::WString(TestSupport::PublishedControlFilterPath().c_str());
        ASSERT_FALSE(mPath.IsEmpty());
        mDriver = QS::RCPtr<LDriver>(new LDriver(mPath, &mReceiver));
        ASSERT_TRUE(mDriver->IsOpen());
    }
    void TearDown() override
    {
        if (!mDriver.IsNull()) {
            mDriver->Stop();
            mDriver->SetReceiver(nullptr);
        }
    }

    int32_t Read(int32_t code, std::vector<uint8_t>& out, uint32_t room = LDriver::kValueRoom)
    {
        out.assign(room, 0xEE);
        uint32_t length = room;
        const int32_t result = mDriver->GetValue(code, nullptr, 0, out.data(), length);
        if (result >= 0)
            out.resize(length);
        return result;
    }

    TestSupport::TempRoots mRoots;
    std::unique_ptr<TestSupport::DriverHostProcess> mHost;
    QS::WString mPath;
    TestSupport::DriverReportRecorder mReceiver;
    QS::RCPtr<LDriver> mDriver;
};

TEST_F(DriverAccessE2ETest, ReadsNeedTheirRoom)
{
    struct Case {
        int32_t code;
        uint32_t room;
        uint32_t given; // the audio status item only takes writes: a read gives no value
    };
    const Case cases[] = {
        {DriverCodes::kSampleRate, 8, 8},     {DriverCodes::kLatencies, 8, 8},
        {DriverCodes::kBufferSize, 4, 4},     {DriverCodes::kBufferSizeRange, 12, 12},
        {DriverCodes::kClockStatus, 4, 4},    {DriverCodes::kStreaming, 4, 4},
        {DriverCodes::kAudioStatus, 4, 0},    {DriverCodes::kStatusFlag, 4, 4},
        {DriverCodes::kUsbStateFlag, 4, 4},   {DriverCodes::kQueue1, 256, 256},
        {DriverCodes::kQueue2, 256, 256},     {DriverCodes::kClockSource, 4, 4},
    };
    std::vector<uint8_t> out;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(Read(c.code, out, c.room - 1), QS::QS_E_NOTIMPL);
        ASSERT_EQ(Read(c.code, out, c.room), QS::QS_S_OK);
        EXPECT_EQ(out.size(), c.given);
    }
    // The range gives the driver's minimum, maximum and granularity, without its default.
    ASSERT_EQ(Read(DriverCodes::kBufferSizeRange, out), QS::QS_S_OK);
    EXPECT_EQ(QS::LoadLE32(out.data()), 16u);
    EXPECT_EQ(QS::LoadLE32(out.data() + 4), 1024u);
    EXPECT_EQ(QS::LoadLE32(out.data() + 8), 16u);
    // The device table does not fit the store's room.
    EXPECT_EQ(Read(DriverCodes::kDeviceTable, out), QS::QS_E_NOTIMPL);

    ASSERT_EQ(Read(DriverCodes::kSampleRate, out), QS::QS_S_OK);
    const double rate = std::bit_cast<double>(QS::LoadLE(out.data(), 8));
    EXPECT_GT(rate, 0.0);
    EXPECT_EQ(rate, std::floor(rate));
}

TEST_F(DriverAccessE2ETest, ListsAndTexts)
{
    std::vector<uint8_t> out;
    ASSERT_EQ(Read(DriverCodes::kSampleRateList, out), QS::QS_S_OK);
    ASSERT_GE(out.size(), 24u);
    EXPECT_EQ(out.size() % 8, 0u);
    // Every rate is a whole number of hertz; the running index is one of the rates or -1.
    const size_t count = out.size() / 8 - 2;
    const double running = std::bit_cast<double>(QS::LoadLE(out.data() + 8, 8));
    EXPECT_TRUE(running == -1.0 || (running >= 0.0 && running < static_cast<double>(count)));
    EXPECT_EQ(Read(DriverCodes::kSampleRateList, out, 16), QS::QS_E_FAIL); // no room for a rate

    // Reading the clock-source list reports it, changed or not.
    mReceiver.Clear();
    ASSERT_EQ(Read(DriverCodes::kClockSourceList, out), QS::QS_S_OK);
    EXPECT_EQ(out.size() % 16, 0u);
    ASSERT_EQ(Read(DriverCodes::kClockSourceList, out), QS::QS_S_OK);
    EXPECT_EQ(mReceiver.Count(DriverCodes::kClockSourceList), 2u);

    for (int32_t code : {DriverCodes::kDriverVersion, DriverCodes::kFirmwareVersion}) {
        SCOPED_TRACE(code);
        ASSERT_EQ(Read(code, out, 64), QS::QS_S_OK);
        ASSERT_EQ(out.size(), 64u);
        const std::string text(reinterpret_cast<const char*>(out.data()));
        EXPECT_EQ(std::count(text.begin(), text.end(), '.'), code == DriverCodes::kDriverVersion ? 3 : 2) << text;
        EXPECT_EQ(Read(code, out, 0), QS::QS_E_NOTIMPL); // never a byte written before the room
    }
}

TEST_F(DriverAccessE2ETest, WritesOutsideWhatTheCodeTakesAreRefused)
{
    auto setDouble = [this](double value) {
        uint8_t bytes[8];
        QS::StoreLE(bytes, std::bit_cast<uint64_t>(value), 8);
        return mDriver->SetValue(DriverCodes::kSampleRate, nullptr, 0, bytes, 8);
    };
    EXPECT_EQ(setDouble(std::nan("")), QS::QS_E_INVALIDARG);
    EXPECT_EQ(setDouble(-48000.0), QS::QS_E_INVALIDARG);
    EXPECT_EQ(setDouble(1e12), QS::QS_E_INVALIDARG);
    const uint8_t four[4] = {0x80, 0xBB, 0, 0};
    EXPECT_EQ(mDriver->SetValue(DriverCodes::kSampleRate, nullptr, 0, four, 4), QS::QS_E_INVALIDARG);
    EXPECT_EQ(mDriver->SetValue(DriverCodes::kBufferSize, nullptr, 0, four, 3), QS::QS_E_INVALIDARG);

    std::vector<uint8_t> big(129, 0);
    EXPECT_EQ(mDriver->SetValue(DriverCodes::kDeviceRequest, nullptr, 0, big.data(), 129), QS::QS_E_INVALIDARG);
    EXPECT_EQ(mDriver->SetValue(DriverCodes::kDeviceRequest, big.data(), 69, big.data(), 4), QS::QS_E_INVALIDARG);
    uint32_t length = 128;
    EXPECT_EQ(mDriver->GetValue(DriverCodes::kDeviceRequest, big.data(), 69, big.data(), length), QS::QS_E_INVALIDARG);

    // Codes outside the driver-code table are refused, not sent as raw device requests.
    for (int32_t code : {DriverCodes::kSampleRate - 1, DriverCodes::kQueue2 + 1, -1, 0}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(mDriver->SetValue(code, nullptr, 0, four, 4), QS::QS_E_INVALIDARG);
        length = 4;
        EXPECT_EQ(mDriver->GetValue(code, nullptr, 0, big.data(), length), QS::QS_E_INVALIDARG);
    }

    // A clock source past the list is no request at all.
    std::vector<uint8_t> sources;
    ASSERT_EQ(Read(DriverCodes::kClockSourceList, sources), QS::QS_S_OK);
    uint8_t index[4];
    QS::StoreLE32(index, static_cast<uint32_t>(sources.size() / 16));
    EXPECT_EQ(mDriver->SetValue(DriverCodes::kClockSource, nullptr, 0, index, 4), QS::QS_S_OK);
}

// The driver refuses to select the source it has; a client that asks for that source has
// what it asked for, every time.
TEST_F(DriverAccessE2ETest, TheClockSourceTheDriverHoldsIsTaken)
{
    std::vector<uint8_t> current;
    ASSERT_EQ(Read(DriverCodes::kClockSource, current), QS::QS_S_OK);
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(mDriver->SetValue(DriverCodes::kClockSource, nullptr, 0, current.data(), 4), QS::QS_S_OK) << round;
    std::vector<uint8_t> after;
    ASSERT_EQ(Read(DriverCodes::kClockSource, after), QS::QS_S_OK);
    EXPECT_EQ(after, current);
}

TEST_F(DriverAccessE2ETest, EventsWaitUntilReadyThenPollOnce)
{
    std::vector<uint8_t> out;
    ASSERT_EQ(Read(DriverCodes::kBufferSize, out), QS::QS_S_OK);
    const uint32_t current = QS::LoadLE32(out.data());
    // Two changes while not ready: remembered, not handled.
    int changes = 0;
    for (uint32_t size : {64u, 128u, 256u, 512u}) {
        if (size == current || changes == 2)
            continue;
        uint8_t bytes[4];
        QS::StoreLE32(bytes, size);
        if (mDriver->SetValue(DriverCodes::kBufferSize, nullptr, 0, bytes, 4) == QS::QS_S_OK)
            ++changes;
    }
    ASSERT_EQ(changes, 2);
    mReceiver.Clear();
    EXPECT_FALSE(mReceiver.WaitFor(DriverCodes::kStatusFlag, 1, 300));
    EXPECT_TRUE(mReceiver.Reports().empty());

    mDriver->MarkReady();
    // The poll after ready reports what changed since the values were last read: the
    // status flag, read for the first time, and the sources list always; the buffer
    // size is the one this handle set. The poll runs in MarkReady, or on the event's
    // thread when that thread had not yet taken the event in, so the test waits for it.
    ASSERT_TRUE(mReceiver.WaitFor(DriverCodes::kStatusFlag));
    EXPECT_GE(mReceiver.Count(DriverCodes::kClockSourceList), 1u);
    EXPECT_EQ(mReceiver.Count(DriverCodes::kStatusFlag), 1u);
    EXPECT_EQ(mReceiver.Count(DriverCodes::kBufferSize), 0u);
}

// Another program changes the driver-wide buffer size: of the range only the default
// moves, which is not reported; the size is.
TEST_F(DriverAccessE2ETest, AChangeOfTheRangesDefaultAloneIsNotReported)
{
    mDriver->MarkReady();
    std::vector<uint8_t> range;
    ASSERT_EQ(Read(DriverCodes::kBufferSizeRange, range), QS::QS_S_OK);
    std::vector<uint8_t> out;
    ASSERT_EQ(Read(DriverCodes::kBufferSize, out), QS::QS_S_OK);
    const uint32_t size = QS::LoadLE32(out.data()) == 128 ? 256 : 128;

    Platform::DeviceHandle other;
    ASSERT_EQ(other.Open(QS::NString(mPath).GetString()), Platform::kDeviceIoSuccess);
    uint8_t bytes[4];
    QS::StoreLE32(bytes, size);
    const auto request = KsRequests::Identifier(KsRequests::kDeviceControlSet, KsRequests::kBufferSize,
                                                KsRequests::kPropertySet);
    ASSERT_TRUE(other.Control(KsRequests::kIoctlProperty, request, bytes).Succeeded());
    // The range's default is that size now.
    uint8_t full[16] = {};
    const auto rangeRequest = KsRequests::Identifier(KsRequests::kDirectBufferSet, KsRequests::kBufferSizeRange,
                                                     KsRequests::kPropertyGet);
    ASSERT_TRUE(other.Control(KsRequests::kIoctlProperty, rangeRequest, full).Succeeded());
    ASSERT_EQ(QS::LoadLE32(full + 8), size);

    ASSERT_TRUE(mReceiver.WaitFor(DriverCodes::kBufferSize));
    size_t rangeReports = 0;
    for (const TestSupport::DriverReportRecorder::Report& report : mReceiver.Reports()) {
        if (report.code == DriverCodes::kBufferSize) {
            EXPECT_EQ(QS::LoadLE32(report.bytes.data()), size);
        }
        rangeReports += report.code == DriverCodes::kBufferSizeRange;
    }
    EXPECT_EQ(rangeReports, 0u);
    ASSERT_EQ(Read(DriverCodes::kBufferSizeRange, out), QS::QS_S_OK);
    EXPECT_EQ(out, range);
}

TEST_F(DriverAccessE2ETest, AHostThatEndsIsReportedOnceAndAnswersNoMore)
{
    mDriver->MarkReady();
    EXPECT_FALSE(mDriver->IsLost());
    mHost->Kill();
    ASSERT_TRUE(mReceiver.WaitFor(DriverCodes::kDriverLost));
    EXPECT_TRUE(mDriver->IsLost());
    EXPECT_EQ(mReceiver.Count(DriverCodes::kDriverLost), 1u);
    std::vector<uint8_t> out;
    EXPECT_EQ(Read(DriverCodes::kBufferSize, out), QS::QS_E_FAIL);
}

TEST(DriverAccess, OpensOnlyAControlFilterOfTheDriverHost)
{
    TestSupport::TempRoots roots;
    TestSupport::DriverReportRecorder receiver;
    for (const char* path : {"/etc/passwd", "", "devices/../../etc/passwd#{6e9aac96-aeda-4f9a-b222-13ea83facee8}"}) {
        QS::RCPtr<LDriver> driver(new LDriver(QS::WString(path), &receiver));
        EXPECT_FALSE(driver->IsOpen()) << path;
        std::vector<uint8_t> out(8);
        uint32_t length = 8;
        EXPECT_EQ(driver->GetValue(DriverCodes::kSampleRate, nullptr, 0, out.data(), length), QS::QS_E_FAIL);
        driver->Stop();
    }
    const std::string folder = Platform::DeviceInterfaceFolder(TestSupport::kTopologyCategory);
    EXPECT_FALSE(ControlFilterHandle::IsControlFilterPath(QS::WString((folder + "/x#{other}").c_str())));
    EXPECT_FALSE(ControlFilterHandle::IsControlFilterPath(QS::WString((folder + "/a/b#{6e9aac96-aeda-4f9a-b222-13ea83facee8}").c_str())));
    EXPECT_TRUE(ControlFilterHandle::IsControlFilterPath(QS::WString((folder + "/usb#1#{6E9AAC96-AEDA-4F9A-B222-13EA83FACEE8}").c_str())));
}

} // namespace DriverAccessE2ETests
