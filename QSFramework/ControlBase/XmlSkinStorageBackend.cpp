#include "QSFramework/ControlBase/XmlSkinStorageBackend.h"

#include "Platform/Directory.h"
#include "QSFramework/ControlBase/ControlDescriptor.h"
#include "QSFramework/ControlBase/StringTable.h"

namespace QS {

XmlSkinStorageBackend::XmlSkinStorageBackend(const WString& applicationName) : mApplicationName(applicationName) {}

XmlSkinStorageBackend::~XmlSkinStorageBackend() = default;

void XmlSkinStorageBackend::SetFolder(const WString& folder)
{
    mFolder = folder;
    if (folder.GetLength() >= 2 && folder.GetString()[0] == static_cast<WChar>(':') &&
        folder.GetString()[1] == static_cast<WChar>(':'))
        return;
    const int32_t length = mFolder.GetLength();
    const WChar last = length > 0 ? mFolder.GetString()[length - 1] : static_cast<WChar>(0);
    const bool endsInSeparator =
        last == static_cast<WChar>('\\') || (Platform::kPathSeparator == '/' && last == static_cast<WChar>('/'));
    if (!endsInSeparator)
        mFolder.AppendChar(static_cast<WChar>(Platform::kPathSeparator));
}

// No document is read yet: nothing is found, so the maps and lists stay empty.
Result XmlSkinStorageBackend::LoadStringTables(const WString&, const WString&)
{
    return QS_E_FAIL;
}

Result XmlSkinStorageBackend::LoadSkins(const WString&)
{
    return QS_E_FAIL;
}

void XmlSkinStorageBackend::GetImageNames(Array<WString>& names) const
{
    names.RemoveAll();
}

void XmlSkinStorageBackend::GetImagePath(WString& path, const WString&) const
{
    path = WString();
}

} // namespace QS
