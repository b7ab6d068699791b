#pragma once
// The failure numbers of the OpenGL facility: EGL's own error codes as EGL gives them,
// and below them the facility's numbers for what it refuses itself. Kept per thread,
// as each window draws on its own.
#include <cstdint>
#include <string>

namespace Platform::OpenGL {

enum ContextError : uint32_t {
    kErrorNone = 0,
    kErrorInvalidHandle = 1,
    kErrorInvalidPixelFormat = 2,
    kErrorNoPixelFormat = 3,
    kErrorPixelFormatAlreadySet = 4,
    kErrorNoDisplay = 5,
    kErrorInvalidAttribute = 6,
    kErrorNotCurrent = 7,
    kErrorNoMatchingFormat = 8,
};

void SetLastContextError(uint32_t error);
uint32_t LastContextError();
// Takes EGL's error as this thread's last one; kErrorNoDisplay when EGL has none.
void SetLastContextErrorFromEgl();
std::u16string DescribeContextError(uint32_t error);

} // namespace Platform::OpenGL
