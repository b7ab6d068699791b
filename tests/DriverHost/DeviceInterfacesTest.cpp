// Listing and watching device interfaces by class, as the driver host publishes them.
#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/DeviceInterfaces.h"
#include "Platform/Event.h"
#include "Platform/Posix/UnixSocket.h"
#include "tests/Platform/TempRoots.h"

namespace DriverHostTest {
namespace DeviceInterfacesTests {

// In the class text the last eight bytes split after the second: 0xA0, 0x50 print as a050, and the
// other six as 405705c10000.
const Platform::InterfaceClass kClass{0xDDA54A40, 0x1E4C, 0x11D1, {0xA0, 0x50, 0x40, 0x57, 0x05, 0xC1, 0x00, 0x00}};

// Leaves an empty file at the path. Its folder must exist by then, since the result of fopen goes
// straight to fclose.
void Touch(const std::string& path) { std::fclose(std::fopen(path.c_str(), "w")); }

TEST(DeviceInterfaces, ClassesAreNamedInLowerCaseAndTheirEntriesListedInOrder)
{
    TestSupport::TempRoots roots;
    EXPECT_EQ(Platform::InterfaceClassText(kClass), "{dda54a40-1e4c-11d1-a050-405705c10000}");
    EXPECT_TRUE(Platform::ListDeviceInterfaces(kClass).empty());
    const std::string folder = Platform::InterfaceClassFolder(kClass);
    ASSERT_TRUE(Platform::Posix::MakeFolders(folder, 0750));
    // Made in the reverse of name order, so the expected list cannot come from creation order.
    Touch(folder + "/usb#b#2#{x}");
    Touch(folder + "/usb#a#1#{x}");
    Touch(folder + "/.publish-1"); // not yet published
    EXPECT_EQ(Platform::ListDeviceInterfaces(kClass),
              (std::vector<std::string>{folder + "/usb#a#1#{x}", folder + "/usb#b#2#{x}"}));
}

TEST(DeviceInterfaces, AWatchReportsArrivalsAndRemovalsEvenOfAFolderMadeLater)
{
    TestSupport::TempRoots roots;
    std::mutex lock;
    std::vector<std::pair<std::string, bool>> seen;
    Platform::Event reported(Platform::EventReset::Auto);
    Platform::DeviceInterfaceWatch watch;
    // The entry is recorded before the event is set, so a waiter woken by it finds the entry in
    // place.
    ASSERT_TRUE(watch.Start({&kClass, 1}, [&](const Platform::InterfaceClass&, const std::string& path, bool arrived) {
        std::lock_guard guard(lock);
        seen.emplace_back(path, arrived);
        reported.Set();
    }));
    // Counts entries rather than signals, because an auto-reset event can merge several reports
    // into one. Twenty waits of 500 ms bound it at about 10 seconds.
    auto waitFor = [&](size_t count) {
        for (int i = 0; i < 20; ++i) {
            {
                std::lock_guard guard(lock);
                if (seen.size() >= count)
                    return true;
            }
            reported.Wait(500);
        }
        return false;
    };

    // The folder does not exist yet: the first entry arrives with it.
    const std::string folder = Platform::InterfaceClassFolder(kClass);
    ASSERT_TRUE(Platform::Posix::MakeFolders(folder, 0750));
    Touch(folder + "/.publish-1");
    ASSERT_EQ(std::rename((folder + "/.publish-1").c_str(), (folder + "/first").c_str()), 0);
    // Without this wait the unlink below could remove the first entry before the watch had looked
    // into the new folder.
    ASSERT_TRUE(waitFor(1));
    Touch(folder + "/.publish-2");
    ASSERT_EQ(std::rename((folder + "/.publish-2").c_str(), (folder + "/second").c_str()), 0);
    ASSERT_EQ(::unlink((folder + "/first").c_str()), 0);
    ASSERT_TRUE(waitFor(3));
    watch.Stop();
    std::lock_guard guard(lock);
    // Exactly three: neither the hidden names nor the renames away from them are reported.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], std::make_pair(folder + "/first", true));
    EXPECT_EQ(seen[1], std::make_pair(folder + "/second", true));
    EXPECT_EQ(seen[2], std::make_pair(folder + "/first", false));
}

} // namespace DeviceInterfacesTests
} // namespace DriverHostTest
