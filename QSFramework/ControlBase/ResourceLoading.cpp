#include "QSFramework/ControlBase/ResourceLoading.h"

#include <new>

#include "Platform/Directory.h"
#include "Platform/EmbeddedResources.h"
#include "Platform/File.h"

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

class OpenedFile {
public:
    explicit OpenedFile(int descriptor) : mDescriptor(descriptor) {}
    ~OpenedFile()
    {
        if (mDescriptor >= 0)
            Platform::CloseFile(mDescriptor);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    int Get() const { return mDescriptor; }

private:
    int mDescriptor;
};

// Reads the whole file into the block; the block takes its new bytes before they are
// read, as a movable block is handed over before it is filled.
Result LoadFile(const WString& location, GlobalMemoryBlock& block)
{
    const NString path = location.ToUtf8();
    const std::string_view pathView(path.GetString(), static_cast<size_t>(path.GetLength()));
    const Platform::PathKind kind = Platform::GetPathKind(pathView);
    if (kind == Platform::PathKind::Missing)
        return QS_E_FAIL;
    // A folder opens for reading on some systems, and has no bytes of its own.
    if (kind == Platform::PathKind::Folder)
        return QS_E_FAIL;
    OpenedFile file(Platform::OpenFile(pathView, Platform::FileOpenMode{}));
    if (file.Get() < 0)
        return QS_E_FAIL;
    const int64_t size = Platform::GetFileSize(file.Get());
    if (size < 0 || size > kMaxLoadedFileBytes)
        return QS_E_FAIL;
    std::vector<uint8_t> bytes;
    try {
        bytes.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
        return QS_E_FAIL;
    }
    block.Assign(std::move(bytes));
    size_t done = 0;
    while (done < block.GetSize()) {
        const int64_t read = Platform::ReadFile(file.Get(), block.GetData() + done, block.GetSize() - done);
        if (read <= 0)
            return QS_E_FAIL; // an error, or a file that shrank under us
        done += static_cast<size_t>(read);
    }
    return QS_S_OK;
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

Result LoadBytesToHGlobal(const WString& location, const WString& type, GlobalMemoryBlock& block)
{
    if (!IsResourceLocation(location))
        return LoadFile(location, block);
    const uint8_t* data = nullptr;
    int32_t size = 0;
    if (FindResourceBytes(ResourceNameOf(location), type, &data, &size) != QS_S_OK)
        return QS_E_FAIL;
    std::vector<uint8_t> bytes;
    try {
        bytes.assign(data, data + size);
    } catch (const std::bad_alloc&) {
        // A block that could not be had is still handed over, empty: the resource was found.
        bytes.clear();
    }
    block.Assign(std::move(bytes));
    return QS_S_OK;
}

} // namespace QS
