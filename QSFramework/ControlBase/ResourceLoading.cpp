#include "QSFramework/ControlBase/ResourceLoading.h"

#include <filesystem>
#include <fstream>
#include <new>
#include <optional>
#include <string_view>
#include <system_error>

#include "Platform/EmbeddedResources.h"

namespace QS {

namespace {

bool IsResourceLocation(const WString& location)
{
    const WChar* text = location.GetString();
    return location.GetLength() >= 2 && text[0] == static_cast<WChar>(':') && text[1] == static_cast<WChar>(':');
}

WString ResourceNameOf(const WString& location)
{
    WString name = location.MidFrom(2).ToUpper();
    name.ReplaceAny(QSW(". "), static_cast<WChar>('_'));
    return name;
}

// The location as a native path; nothing when the text cannot be one (a lone surrogate
// has no native form).
std::optional<std::filesystem::path> NativePathOf(const WString& location)
{
    try {
        return std::filesystem::path(
            std::basic_string_view<WChar>(location.GetString(), static_cast<size_t>(location.GetLength())));
    } catch (const std::system_error&) {
        return std::nullopt;
    }
}

// A regular file that can be opened; nothing for a missing path, a folder, or a status
// the system would not give (searching a folder on the way was refused, say): the
// caller fails in every such case, so none is raised.
std::optional<std::ifstream> OpenExistingFile(const WString& location)
{
    const std::optional<std::filesystem::path> path = NativePathOf(location);
    if (!path)
        return std::nullopt;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(*path, error);
    if (error || !std::filesystem::exists(status))
        return std::nullopt;
    // A folder opens for reading on some systems, and has no bytes of its own.
    if (std::filesystem::is_directory(status))
        return std::nullopt;
    std::ifstream in(*path, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    return in;
}

// The stream's size from its end position, and the stream back at the start.
std::optional<int64_t> SizeOf(std::ifstream& in)
{
    const std::streamoff end = in.tellg();
    if (end < 0 || !in.seekg(0))
        return std::nullopt;
    return static_cast<int64_t>(end);
}

bool ReadAll(std::ifstream& in, uint8_t* destination, size_t size)
{
    if (size == 0)
        return true;
    in.read(reinterpret_cast<char*>(destination), static_cast<std::streamsize>(size));
    return in.good() && static_cast<size_t>(in.gcount()) == size;
}

} // namespace

Result FindResourceBytes(const WString& name, const WString& type, const uint8_t** data, int32_t* size)
{
    const NString narrowName = name.ToUtf8();
    const NString narrowType = type.ToUtf8();
    const auto found = Platform::FindEmbeddedResource(
        std::string_view(narrowName.GetString(), static_cast<size_t>(narrowName.GetLength())),
        std::string_view(narrowType.GetString(), static_cast<size_t>(narrowType.GetLength())));
    if (!found || found->empty() || found->size() > static_cast<size_t>(INT32_MAX))
        return QS_E_FAIL;
    *data = found->data();
    *size = static_cast<int32_t>(found->size());
    return QS_S_OK;
}

namespace {

// The bytes a location names, read whole into a vector of the caller's: a resource of
// the program, or a file of at most kMaxLoadedFileBytes. False for anything else, or
// when the memory cannot be had; the vector then holds nothing of value, and the
// loaders below keep their caller's output as it was.
bool ReadLocation(const WString& location, const WString& type, std::vector<uint8_t>& bytes)
{
    try {
        if (IsResourceLocation(location)) {
            const uint8_t* data = nullptr;
            int32_t size = 0;
            if (FindResourceBytes(ResourceNameOf(location), type, &data, &size) != QS_S_OK)
                return false;
            bytes.assign(data, data + size);
            return true;
        }
        std::optional<std::ifstream> in = OpenExistingFile(location);
        if (!in)
            return false;
        const std::optional<int64_t> size = SizeOf(*in);
        if (!size || *size > kMaxLoadedFileBytes)
            return false;
        bytes.resize(static_cast<size_t>(*size));
        return ReadAll(*in, bytes.data(), bytes.size());
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

Result LoadBytes(const WString& location, const WString& type, std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> read;
    if (!ReadLocation(location, type, read))
        return QS_E_FAIL;
    bytes = std::move(read);
    return QS_S_OK;
}

Result LoadBytesToHGlobal(const WString& location, const WString& type, GlobalMemoryBlock& block)
{
    std::vector<uint8_t> read;
    if (!ReadLocation(location, type, read))
        return QS_E_FAIL;
    block.Assign(std::move(read));
    return QS_S_OK;
}

} // namespace QS
