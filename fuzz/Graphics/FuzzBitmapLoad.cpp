// Image decoding as the skin loads it: the input is written to a file and loaded by
// name through LBitmap::Load (file read, decode, first-pixel check, registry).
// Oracle: whatever loads lies within the decoding bounds; every pixel read one at a
// time agrees with the locked pixels of the whole image; a second Load while the first
// is held gives the same object; and the registry holds the image exactly while it is
// held. Whatever does not load registers nothing.
//
// Chunk checksums are set right before the input is written, so that mutations reach
// the decoding of the chunks instead of stopping at a checksum mismatch.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "QSFramework/Utilities/Graphics/Bitmap.h"

namespace {

// A folder of this process's own for the input file, removed at exit.
class PrivateFolder {
public:
    PrivateFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-bitmap-load-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr)
            std::abort();
        mPath = pattern;
    }
    ~PrivateFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(mPath, ignored);
    }
    const std::filesystem::path& Path() const { return mPath; }

private:
    std::filesystem::path mPath;
};

uint32_t Crc32(const uint8_t* bytes, size_t count)
{
    static const auto table = [] {
        std::array<uint32_t, 256> entries{};
        for (uint32_t n = 0; n < 256; ++n) {
            uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            entries[n] = c;
        }
        return entries;
    }();
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < count; ++i)
        c = table[(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Walks the chunks after the 8-byte signature (big-endian length, type, data, checksum)
// and writes each whole chunk's checksum over its type and data.
void SetChunkChecksums(std::vector<uint8_t>& png)
{
    size_t at = 8;
    while (at + 12 <= png.size()) {
        const uint64_t length = uint64_t{png[at]} << 24 | uint64_t{png[at + 1]} << 16 | uint64_t{png[at + 2]} << 8 | png[at + 3];
        if (length > png.size() - at - 12)
            break;
        const size_t end = at + 8 + static_cast<size_t>(length);
        const uint32_t crc = Crc32(png.data() + at + 4, static_cast<size_t>(length) + 4);
        png[end] = static_cast<uint8_t>(crc >> 24);
        png[end + 1] = static_cast<uint8_t>(crc >> 16);
        png[end + 2] = static_cast<uint8_t>(crc >> 8);
        png[end + 3] = static_cast<uint8_t>(crc);
        at = end + 4;
    }
}

void Check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "bitmap load oracle failed: %s\n", what);
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PrivateFolder folder;
    static const std::string path = (folder.Path() / "input.png").string();
    static const QS::WString name(path.c_str());
    {
        std::vector<uint8_t> png(data, data + size);
        SetChunkChecksums(png);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }

    const uint32_t registered = QS::LBitmap::GetRegisteredCount();
    QS::RCPtr<QS::LBitmap> bitmap = QS::LBitmap::Load(name);
    if (!bitmap) {
        Check(QS::LBitmap::GetRegisteredCount() == registered, "a failed load registered something");
        return 0;
    }
    const int32_t width = bitmap->GetWidth();
    const int32_t height = bitmap->GetHeight();
    Check(width > 0 && height > 0 && width <= Platform::Imaging::kMaxImageSide &&
              height <= Platform::Imaging::kMaxImageSide &&
              static_cast<int64_t>(width) * height <= Platform::Imaging::kMaxImagePixels,
          "size outside the decoding bounds");
    Check(QS::LBitmap::GetRegisteredCount() == registered + 1, "not registered once");
    Check(QS::LBitmap::Load(name) == bitmap, "a second load gave another object");

    {
        const QS::RCPtr<QS::LBitmapData> pixels = bitmap->GetBitmapData();
        Check(pixels->IsLocked() && pixels->GetWidth() == width && pixels->GetHeight() == height, "lock of the image");
        // Every pixel of a small image; a spread of at most about 64 Ki of a large one.
        const int64_t count = static_cast<int64_t>(width) * height;
        const int64_t step = count <= 65536 ? 1 : count / 65536 + 1;
        for (int64_t i = 0; i < count; i += step) {
            const int32_t x = static_cast<int32_t>(i % width);
            const int32_t y = static_cast<int32_t>(i / width);
            const uint32_t* locked = pixels->GetPixelPointer(x, y);
            Check(locked != nullptr, "pixel inside the lock is null");
            Check(bitmap->GetPixelColor(x, y).ToARGB() == *locked, "pixel read differs from the locked pixel");
        }
        Check(pixels->GetPixelPointer(width, height - 1) == nullptr, "pixel past the lock");
        Check(bitmap->GetPixelColor(width, 0) == QS::Color(0, 0, 0, 0), "pixel outside is not all zeros");
    }

    bitmap = nullptr;
    Check(QS::LBitmap::GetRegisteredCount() == registered, "released image still registered");
    return 0;
}
