#include "Platform/SdlWindowSystem.h"

namespace Platform {

std::unique_ptr<IWindowSystem> CreateSdlWindowSystem(const std::string& /*className*/, std::string& error)
{
    error = "the SDL window system is not built yet";
    return nullptr;
}

} // namespace Platform
