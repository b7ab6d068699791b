#pragma once
// Loading a shared library at run time and finding its exported functions by name.
// A library is loaded only from a file that passed the trust check (FileTrust.h), so
// a program never runs code from a file that someone else could have put or swapped
// in its place.
//
//   Platform::TrustedProgram file;
//   std::string reason;
//   Platform::DynamicLibrary library;
//   if (Platform::OpenTrustedProgram(path, file, reason) == Platform::FileTrustStatus::Trusted &&
//       library.Load(file, reason))
//       auto* entry = reinterpret_cast<int32_t (*)()>(library.FindSymbol("Entry"));
//
// The loader counts loads of one file: each object holds one, and the library leaves
// the process when the last object that holds it unloads it.
//
// Threading: one owner thread per object; loads and unloads of different objects may
// run on any threads.
#include <string>
#include <string_view>

#include "Platform/FileTrust.h"

namespace Platform {

// "<prefix><base name><suffix>": "libLissek.so" here, "Lissek.dll" on Windows.
#ifdef _WIN32
inline constexpr const char* kLibraryFilePrefix = "";
inline constexpr const char* kLibraryFileSuffix = ".dll";
#else
inline constexpr const char* kLibraryFilePrefix = "lib";
inline constexpr const char* kLibraryFileSuffix = ".so";
#endif

inline std::string LibraryFileName(std::string_view baseName)
{
    return std::string(kLibraryFilePrefix) + std::string(baseName) + kLibraryFileSuffix;
}

class DynamicLibrary {
public:
    DynamicLibrary() = default;
    // Unloads.
    ~DynamicLibrary();
    DynamicLibrary(DynamicLibrary&& other) noexcept;
    DynamicLibrary& operator=(DynamicLibrary&& other) noexcept;
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // Loads the checked file, binding all its references at once, so a library that
    // lacks something it needs fails here and not in the middle of a call. False, with
    // the loader's one-line reason, when it is not a loadable library; an object that
    // held a library lets it go first.
    bool Load(const TrustedProgram& file, std::string& reason);
    // The address of the exported symbol; null when the library has none of that name
    // or none is loaded.
    void* FindSymbol(const char* name) const;
    bool IsLoaded() const { return mHandle != nullptr; }
    void Unload();

private:
    void* mHandle = nullptr;
};

} // namespace Platform
