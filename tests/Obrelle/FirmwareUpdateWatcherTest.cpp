/*
 * Exercises a registry watcher that turns a standing firmware request into a launch of the
 * updater, with the launch itself replaced by a recording. Request writes a complete set of
 * settings into temporary registry roots, and TestWatcher keeps the command line the watcher would
 * have started. The table test calls Run directly and then reads the recording, while the later
 * tests call Start and wait for launches made in the background. The recording is therefore shared
 * between threads and guarded by a lock. A separate counter shows when a watcher has really been
 * destroyed.
 */
#include "Obrelle/Common/FirmwareUpdateRegistryWatcher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "Obrelle/Common/DriverRegistryLayout.h"
#include "Platform/TempRoots.h"

namespace FirmwareUpdateWatcherTests {

using QS::WString;
using Arguments = std::vector<std::string>;

// Raised by the constructor and lowered by the destructor, so zero after a scope means the object
// is gone and not merely that one reference was dropped.
std::atomic<int> gWatchersAlive{0};

class TestWatcher : public Obrelle::LFirmwareUpdateRegistryWatcher {
public:
    explicit TestWatcher(const QS::RegistryKeyRCPtr& keyRCPtr) : LFirmwareUpdateRegistryWatcher(keyRCPtr) { ++gWatchersAlive; }
    ~TestWatcher() override { --gWatchersAlive; }

    // Stands in for the real launch, so no program starts. The arguments are turned into narrow
    // strings, which lets the tests compare them with plain literals.
    void LaunchInConsoleSession(const WString&, const std::vector<WString>& arguments) override
    {
        std::lock_guard<std::mutex> guard(mLock);
        Arguments launch;
        for (const WString& argument : arguments)
            launch.push_back(QS::NString(argument).GetString());
        // Stored before the notification and under the lock, so a waiter that wakes finds the
        // launch complete.
        mLaunches.push_back(launch);
        mChanged.notify_all();
    }

    // The index counts from zero: index 1 is met once two launches are recorded. Gives nullopt
    // after ten seconds, so a launch that never comes fails a test instead of hanging it.
    std::optional<Arguments> WaitForLaunch(size_t index)
    {
        std::unique_lock<std::mutex> lock(mLock);
        if (!mChanged.wait_for(lock, std::chrono::seconds(10), [&] { return mLaunches.size() > index; }))
            return std::nullopt;
        // Copied while the lock is held, because a later launch may move the vector's elements.
        return mLaunches[index];
    }
    std::vector<Arguments> Launches()
    {
        std::lock_guard<std::mutex> guard(mLock);
        return mLaunches;
    }

private:
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Arguments> mLaunches;
};

// Fresh roots with a complete request: the updater, its parameters and the device.
struct Request {
    // Everything a launch needs is written, but the flag ends as false, so a new Request launches
    // nothing until a test calls SetFlag(true). The software path ends in a backslash, yet the
    // expected program is "/opt/koldivant/Updater": the separator comes out as a slash.
    Request()
    {
        mDrivers = Obrelle::RecordKey(Obrelle::DriversGuidKeyPath());
        mUpdate = Obrelle::ChildKey(*mDrivers, "FirmwareUpdate");
        mRequest = Obrelle::ChildKey(*mDrivers, "FirmwareUpdateRequest");
        SetText(mDrivers, "SoftwarePath", "/opt/koldivant\\");
        SetText(mDrivers, "FirmwareUpdater", "Updater");
        SetText(mUpdate, "DFUTimeEstimate", "120");
        SetText(mUpdate, "ImagePath", "fw image.bin");
        SetText(mUpdate, "FirmwareUpdateVersion", "1.2");
        SetText(mRequest, "FirmwareUpdateDevicePath", "/run/devices/x#y");
        SetFlag(false);
    }

    // ASSERT_TRUE leaves only this function. After a failed write the test is marked as failed,
    // but the caller goes on with its next step.
    static void SetText(const QS::RegistryKeyRCPtr& key, const char* name, const char* text)
    {
        QS::Variant value;
        value.SetString(text);
        ASSERT_TRUE(QS::Succeeded(key->SetValue(WString(name), value)));
    }
    // The flag lives in the request key itself, beside the device path, so a write to either one
    // is a change to the key being watched.
    void SetFlag(bool flag)
    {
        QS::Variant value;
        value.SetBool(flag);
        ASSERT_TRUE(QS::Succeeded(mRequest->SetValue(WString(), value)));
    }

    // Declared before the keys, so the roots exist when the constructor body opens them and are
    // removed only after the keys are released.
    TestSupport::TempRoots mRoots;
    QS::RegistryKeyRCPtr mDrivers;
    QS::RegistryKeyRCPtr mUpdate;
    QS::RegistryKeyRCPtr mRequest;
};

// Inheriting Request gives each test its own roots and keys as plain members. Tests that also make
// a local Request must work through that one's keys, not the inherited ones.
class FirmwareUpdateWatcherTest : public ::testing::Test, public Request {};

TEST_F(FirmwareUpdateWatcherTest, LaunchesOnlyForAStandingRequestWithEverySetting)
{
    // Whole vectors are compared, so the order of the switches matters as well as their text. The
    // image name contains a space and still arrives as one unquoted argument.
    const Arguments full{"/opt/koldivant/Updater", "-DEVICE_PATH=/run/devices/x#y", "-UPDATE_TIME_ESTIMATE=120",
                         "-FIRMWARE_IMAGE_NAME=fw image.bin", "-FIRMWARE_UPDATE_VERSION=1.2"};
    Arguments automatic = full;
    automatic.push_back("-START_UPDATE_AUTOMATICALLY");
    struct Case {
        const char* name;
        std::function<void(Request&)> change;
        // Empty means that no launch may happen at all.
        std::optional<Arguments> launch;
    };
    const std::vector<Case> cases = {
        {"flag false", [](Request&) {}, std::nullopt},
        {"flag true", [](Request& t) { t.SetFlag(true); }, full},
        {"start at once", [](Request& t) {
             t.SetFlag(true);
             QS::Variant one;
             one.SetInt32(1);
             (void)t.mUpdate->SetValue(WString("DFUStartUpdateAutomatically"), one);
         }, automatic},
        {"start at once off", [](Request& t) {
             // The value exists here but is 0, and the expected command line is the plain one: the
             // extra switch depends on the value, not on its presence.
             t.SetFlag(true);
             QS::Variant zero;
             zero.SetInt32(0);
             (void)t.mUpdate->SetValue(WString("DFUStartUpdateAutomatically"), zero);
         }, full},
        {"no image", [](Request& t) {
             // The flag stands in this case and the two after it, but one setting is gone. The
             // watcher must then stay quiet rather than launch with a gap.
             t.SetFlag(true);
             (void)t.mUpdate->DeleteValue(WString("ImagePath"));
         }, std::nullopt},
        {"no device path", [](Request& t) {
             t.SetFlag(true);
             (void)t.mRequest->DeleteValue(WString("FirmwareUpdateDevicePath"));
         }, std::nullopt},
        {"no updater", [](Request& t) {
             t.SetFlag(true);
             (void)t.mDrivers->DeleteValue(WString("FirmwareUpdater"));
         }, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Request fresh;
        c.change(fresh);
        QS::RegistryKeyRCPtr key = fresh.mRequest;
        ASSERT_TRUE(QS::Succeeded(key->Open(true)));
        QS::RCPtr<TestWatcher> watcher(new TestWatcher(key));
        // Run gives 0 whether or not it launched, so the recorded launches are what tells the
        // cases apart.
        EXPECT_EQ(watcher->Run(), 0);
        const std::vector<Arguments> launches = watcher->Launches();
        // Stops the test on a wrong count, which also keeps launches[0] below from reading an
        // empty vector.
        ASSERT_EQ(launches.size(), c.launch ? 1u : 0u);
        if (c.launch) {
            EXPECT_EQ(launches[0], *c.launch);
        }
        (void)key->Close();
    }
}

TEST_F(FirmwareUpdateWatcherTest, WatchesTheRequestUntilReleased)
{
    {
        // The watcher holds its own key object open; the writes below go through another.
        // A request standing at the start launches from the first look.
        SetFlag(true);
        QS::RCPtr<TestWatcher> watcher(new TestWatcher(Obrelle::ChildKey(*mDrivers, "FirmwareUpdateRequest")));
        ASSERT_TRUE(QS::Succeeded(watcher->Start()));
        ASSERT_TRUE(watcher->WaitForLaunch(0).has_value());
        // Any further change while the flag stands is another request.
        SetText(mRequest, "FirmwareUpdateDevicePath", "/run/devices/second");
        const std::optional<Arguments> second = watcher->WaitForLaunch(1);
        ASSERT_TRUE(second.has_value());
        // Element 0 is the program, so the device path switch is element 1.
        EXPECT_EQ((*second)[1], "-DEVICE_PATH=/run/devices/second");
    }
    // The last outside reference stops the watcher's thread and frees it.
    EXPECT_EQ(gWatchersAlive.load(), 0);
}

// A request written while the watcher takes its first look is seen by that look or
// wakes it: the change is watched for before the flag is read. (Seeing it both ways
// launches twice, which is the lesser fault.) The window is narrow, so rounds.
TEST_F(FirmwareUpdateWatcherTest, ARequestWrittenAsTheWatcherStartsIsNotLost)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        Request fresh;
        // Made after the request and so destroyed before it: the watcher is released while its
        // registry roots still exist.
        QS::RCPtr<TestWatcher> watcher(new TestWatcher(Obrelle::ChildKey(*fresh.mDrivers, "FirmwareUpdateRequest")));
        ASSERT_TRUE(QS::Succeeded(watcher->Start()));
        // The flag was false when Start was called, so a launch can only come from this write,
        // which races the watcher's first look.
        fresh.SetFlag(true);
        ASSERT_TRUE(watcher->WaitForLaunch(0).has_value());
    }
}

TEST_F(FirmwareUpdateWatcherTest, AMissingRequestKeyLeavesTheWatcherSilent)
{
    // A key that does not exist is accepted when the watcher is made. The failure shows at Start,
    // and a direct check then reports no request.
    QS::RCPtr<TestWatcher> watcher(new TestWatcher(Obrelle::ChildKey(*mDrivers, "NoSuchRequest")));
    EXPECT_TRUE(QS::Failed(watcher->Start()));
    EXPECT_FALSE(watcher->CheckTrigger());
}

} // namespace FirmwareUpdateWatcherTests
