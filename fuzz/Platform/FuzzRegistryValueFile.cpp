// A value file as another process, a crash or a hand edit may have left it. Whatever
// decodes must encode back to the very same bytes, and read as its own type.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Platform/Posix/RegistryValueFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Platform::RegistryValue value;
    if (Platform::RegistryValueFile::Decode(std::span(data, size), value) != Platform::RegistryStatus::Ok)
        return 0;
    const std::vector<uint8_t> encoded = Platform::RegistryValueFile::Encode(value);
    if (encoded.size() != size || !std::equal(encoded.begin(), encoded.end(), data))
        std::abort();

    std::u16string text;
    uint32_t dword = 0;
    uint64_t qword = 0;
    std::vector<std::u16string> texts;
    const bool read = value.ReadText(text) == Platform::RegistryStatus::Ok ||
                      value.ReadDword(dword) == Platform::RegistryStatus::Ok ||
                      value.ReadQword(qword) == Platform::RegistryStatus::Ok ||
                      value.ReadMultiString(texts) == Platform::RegistryStatus::Ok ||
                      value.type == Platform::RegistryType::Binary;
    if (!read)
        std::abort(); // a decoded value always reads as its own type
    return 0;
}
