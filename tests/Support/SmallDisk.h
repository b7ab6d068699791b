#pragma once
// A folder the test can fill to the last block and free again, to show what the system
// does when the disk refuses a write. Where the process may mount (root, as on the
// machines and in CI) it is a small file system of the test's own (a tmpfs); elsewhere
// the platform layer's file replacement refuses the bytes of files replaced below the
// folder while it is full (Platform::kTestFullDiskVariable), so the refusal is tested for
// every user. The variable reaches the programs the test starts after making the disk.
//
//   TestSupport::SmallDisk disk(roots.StateRoot());
//   if (!disk.Ready())
//       QS_SKIP_OR_FAIL_IN_CI(disk.Why());
//   ASSERT_TRUE(disk.Fill());
//   ...
//   disk.Free();
//
// Made after the test's roots and gone before them: the folder is unmounted when the
// object goes, whatever is still open in it.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Platform/File.h"

namespace TestSupport {

class SmallDisk {
public:
    explicit SmallDisk(std::string folder, size_t bytes = 1u << 20) : mFolder(std::move(folder))
    {
        ::mkdir(mFolder.c_str(), 0755);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", mFolder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
            mMounted = true;
        } else if (::setenv(Platform::kTestFullDiskVariable, mFolder.c_str(), 1) == 0) {
            mInjected = true;
        } else {
            mWhy = std::string("neither a tmpfs can be mounted here nor a full disk named: ") + std::strerror(errno);
        }
    }
    ~SmallDisk()
    {
        if (mMounted)
            ::umount2(mFolder.c_str(), MNT_DETACH);
        if (mInjected) {
            Free();
            ::unsetenv(Platform::kTestFullDiskVariable);
        }
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Ready() const { return mMounted || mInjected; }
    const std::string& Why() const { return mWhy; }

    // Takes every free block with one file (or marks the folder full); true when the disk
    // then refuses a byte more.
    bool Fill()
    {
        if (mInjected) {
            const int marker = ::open(MarkerPath().c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            return marker >= 0 && ::close(marker) == 0;
        }
        const int fd = ::open(FillerPath().c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        bool full = false;
        const std::vector<char> zeros(64 * 1024, 0);
        for (size_t chunk = zeros.size(); chunk > 0 && !full; chunk /= 2) {
            ssize_t written = 0;
            while ((written = ::write(fd, zeros.data(), chunk)) == static_cast<ssize_t>(chunk)) {
            }
            full = chunk == 1 && written < 0 && errno == ENOSPC;
        }
        ::close(fd);
        return full;
    }
    // Gives the space back.
    void Free() { ::unlink(mInjected ? MarkerPath().c_str() : FillerPath().c_str()); }

private:
    std::string FillerPath() const { return mFolder + "/.filler"; }
    std::string MarkerPath() const { return mFolder + "/.full"; }

    std::string mFolder;
    bool mMounted = false;
    bool mInjected = false;
    std::string mWhy;
};

} // namespace TestSupport
