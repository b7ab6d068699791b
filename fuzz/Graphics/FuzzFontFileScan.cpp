// The font-file scan over arbitrary bytes. The bytes are copied into a buffer of their
// exact size, so a read past the end is caught by the address checker. The scan's work
// stays within a quarter of the byte count, and every family it registers is spelt in
// the bytes (as UTF-8 or as UTF-16 big-endian) under the path it was given.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "QSFramework/Renderer/FontRenderer/FontFileInfo.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

bool Contains(const uint8_t* data, size_t size, const std::vector<uint8_t>& needle)
{
    return std::search(data, data + size, needle.begin(), needle.end()) != data + size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::unique_ptr<uint8_t[]> bytes(new uint8_t[size == 0 ? 1 : size]);
    std::copy(data, data + size, bytes.get());
    const QS::WString path(QSW("/fonts/fuzz.ttc"));

    QS::LFontFileInfo::Clear();
    const uint32_t visited = QS::LFontFileInfo::ScanFontFile(path, std::span<const uint8_t>(bytes.get(), size));
    Check(visited <= size / 4 + 1);

    for (uint32_t i = 0; i < QS::LFontFileInfo::GetEntryCount(); ++i) {
        const QS::ConstRCPtr<QS::LFontFileInfo> entry = QS::LFontFileInfo::GetEntry(i);
        const QS::WString& family = entry->GetFamily();
        Check(!family.IsEmpty());
        bool anyPath = false;
        for (int32_t slot = 0; slot < QS::LFontFileInfo::kSlotCount; ++slot) {
            const QS::WString& slotPath = entry->GetPath(slot);
            Check(slotPath.IsEmpty() || slotPath.Equals(path));
            anyPath = anyPath || !slotPath.IsEmpty();
        }
        Check(anyPath);

        const QS::NString utf8 = family.ToUtf8();
        const std::vector<uint8_t> asUtf8(utf8.GetString(), utf8.GetString() + utf8.GetLength());
        std::vector<uint8_t> asUtf16;
        for (int32_t k = 0; k < family.GetLength(); ++k) {
            const auto unit = static_cast<uint16_t>(family.GetString()[k]);
            asUtf16.push_back(static_cast<uint8_t>(unit >> 8));
            asUtf16.push_back(static_cast<uint8_t>(unit));
        }
        Check(Contains(data, size, asUtf8) || Contains(data, size, asUtf16));
    }
    QS::LFontFileInfo::Clear();
    return 0;
}
