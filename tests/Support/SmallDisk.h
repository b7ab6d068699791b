#pragma once
// A small file system of the test's own (a tmpfs) on a folder, which the test fills to
// the last block and frees again, to show what the system does when the disk refuses
// a write. Mounting needs root, which the machines and CI have; where the system
// refuses the mount, Mounted() is false and Why() says what it answered, so the test
// can say so and skip.
//
//   TestSupport::SmallDisk disk(roots.StateRoot());
//   if (!disk.Mounted())
//       GTEST_SKIP() << disk.Why();
//   ASSERT_TRUE(disk.Fill());
//   ...
//   disk.Free();
//
// Made after the test's roots and gone before them: the folder is unmounted when the
// object goes, whatever is still open in it.
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TestSupport {

class SmallDisk {
public:
    explicit SmallDisk(std::string folder, size_t bytes = 1u << 20) : mFolder(std::move(folder))
    {
        ::mkdir(mFolder.c_str(), 0755);
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
        if (::mount("tmpfs", mFolder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0)
            mMounted = true;
        else
            mWhy = std::string("a tmpfs cannot be mounted here: ") + std::strerror(errno);
    }
    ~SmallDisk()
    {
        if (mMounted)
            ::umount2(mFolder.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mMounted; }
    const std::string& Why() const { return mWhy; }

    // Takes every free block with one file; true when the disk then refuses a byte more.
    bool Fill()
    {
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
    void Free() { ::unlink(FillerPath().c_str()); }

private:
    std::string FillerPath() const { return mFolder + "/.filler"; }

    std::string mFolder;
    bool mMounted = false;
    std::string mWhy;
};

} // namespace TestSupport
