/*
 * Resolves numeric folder ids to paths, creates the application's own data folder below one of
 * them and tells whether a file can be kept in a folder. An empty path means that there is no such
 * folder and is handed on to the caller, while an unknown id throws.
 */
#include "QSFramework/Application/ApplicationFolders.h"

#include "Platform/Directory.h"
#include "Platform/KnownFolders.h"
#include "QSFramework/ObjectBase/Exception.h"
#include "QSFramework/Utilities/Storage/File.h"

namespace QS {
namespace {

constexpr uint32_t kProgramFolderId = 0;
constexpr uint32_t kResourceFolderId = 1;
constexpr uint32_t kCommonAppDataId = 2;
constexpr uint32_t kLocalAppDataId = 3;
constexpr uint32_t kDocumentsId = 4;

#ifdef _WIN32
constexpr WChar kSeparator = u'\\';
#else
constexpr WChar kSeparator = u'/';
#endif

WString Known(Platform::KnownFolder folder)
{
    return WString(Platform::GetKnownFolder(folder).c_str());
}

// The separator is added without a look at the end of the folder. An empty folder would give a
// path at the root, so both callers turn that case away first.
WString Joined(const WString& folder, const WString& name)
{
    WString path = folder;
    path.AppendChar(kSeparator);
    path.Append(name);
    return path;
}

} // namespace

WString GetFrameworkFolder(uint32_t id)
{
    switch (id) {
    case kProgramFolderId: return Known(Platform::KnownFolder::Program);
    case kResourceFolderId: return WString(QSW("::"));
    case kCommonAppDataId: return Known(Platform::KnownFolder::CommonAppData);
    case kLocalAppDataId: return Known(Platform::KnownFolder::LocalAppData);
    case kDocumentsId: return Known(Platform::KnownFolder::Documents);
    default: QS_THROW(OutOfRange, "Unknown Path ID.");
    }
}

WString GetApplicationDataFolder(uint32_t id, const WString& companyName)
{
    // Stricter than GetFrameworkFolder: the documents id, 4, is valid there but throws here,
    // before anything is created.
    if (id != kCommonAppDataId && id != kLocalAppDataId)
        QS_THROW(OutOfRange, "Unknown Path ID.");
    const WString base = GetFrameworkFolder(id);
    if (base.IsEmpty())
        return base;
    const WString company = Joined(base, File::MakeValidFileName(companyName));
    File::CreateDirectories(company);
    const WString application = Joined(company, WString(kApplicationDataFolderName));
    File::CreateDirectories(application);
    return application;
}

bool MayKeepFileIn(const WString& folder, const WString& name)
{
    if (folder.IsEmpty() || !Platform::MayChange(folder.ToUtf8().GetString()))
        return false;
    // A missing file is made by the first save, which the folder's right allows.
    const NString file = Joined(folder, name).ToUtf8();
    // An existing file needs its own right to change, even when the folder grants one.
    return Platform::GetPathKind(file.GetString()) == Platform::PathKind::Missing || Platform::MayChange(file.GetString());
}

} // namespace QS
