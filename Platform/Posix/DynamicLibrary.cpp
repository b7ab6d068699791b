#include "Platform/DynamicLibrary.h"

#include <dlfcn.h>
#include <utility>

namespace Platform {

DynamicLibrary::~DynamicLibrary()
{
    Unload();
}

DynamicLibrary::DynamicLibrary(DynamicLibrary&& other) noexcept : mHandle(std::exchange(other.mHandle, nullptr)) {}

DynamicLibrary& DynamicLibrary::operator=(DynamicLibrary&& other) noexcept
{
    if (this != &other) {
        Unload();
        mHandle = std::exchange(other.mHandle, nullptr);
    }
    return *this;
}

bool DynamicLibrary::Load(const TrustedProgram& file, std::string& reason)
{
    Unload();
    reason.clear();
    if (!file.IsOpen()) {
        reason = "no checked file to load";
        return false;
    }
    // The checked path, links resolved: every folder on it is one that only the
    // administrator or this user may change, so it still names the checked file. The
    // library is not loaded through the open handle, because a library that looks for
    // its own folder would then find a name under /proc instead.
    mHandle = ::dlopen(file.GetPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (mHandle == nullptr) {
        const char* error = ::dlerror();
        reason = error != nullptr ? error : file.GetPath() + " cannot be loaded";
        return false;
    }
    return true;
}

void* DynamicLibrary::FindSymbol(const char* name) const
{
    if (mHandle == nullptr || name == nullptr)
        return nullptr;
    return ::dlsym(mHandle, name);
}

void DynamicLibrary::Unload()
{
    if (void* handle = std::exchange(mHandle, nullptr))
        ::dlclose(handle);
}

} // namespace Platform
