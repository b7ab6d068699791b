// The main window's stored placement ("WP"), which any program of the user may have
// written. Whatever the reader accepts must be one well-formed record that writes back
// to the very same 44 bytes; whatever it refuses leaves the output untouched.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "QSFramework/Application/WindowPlacementRecord.h"

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Platform::WindowPlacement placement;
    placement.flags = 0xA5A5A5A5u;
    const Platform::WindowPlacement untouched = placement;
    if (!QS::DecodeWindowPlacement(std::span<const uint8_t>(data, size), placement)) {
        Check(std::memcmp(&placement, &untouched, sizeof placement) == 0);
        return 0;
    }
    Check(size == QS::kWindowPlacementRecordSize);
    Check(placement.right > placement.left && placement.bottom > placement.top);
    const QS::WindowPlacementBytes written = QS::EncodeWindowPlacement(placement);
    Check(std::memcmp(written.data(), data, size) == 0);
    return 0;
}
