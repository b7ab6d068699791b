#include "Pardune/ServerApp/ControlFilterHandle.h"

// Waits for the platform's device I/O: until then no control filter can be opened.
struct ControlFilterHandle::Device {};

ControlFilterHandle::ControlFilterHandle() = default;
ControlFilterHandle::~ControlFilterHandle() = default;

bool ControlFilterHandle::Open(const QS::WString&)
{
    return false;
}

bool ControlFilterHandle::IsOpen() const
{
    return mDevice != nullptr;
}

void ControlFilterHandle::Close()
{
    mDevice.reset();
}

bool ControlFilterHandle::Property(std::span<const uint8_t>, std::span<uint8_t>, uint32_t&)
{
    return false;
}

bool ControlFilterHandle::EnableEvent(std::span<const uint8_t>, std::span<uint8_t>, QS::Event&)
{
    return false;
}

bool ControlFilterHandle::DisableEvent(std::span<const uint8_t>, std::span<uint8_t>)
{
    return false;
}

bool ControlFilterHandle::IsControlFilterPath(const QS::WString&)
{
    return false;
}
