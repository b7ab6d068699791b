/*
 * Does file access through Platform calls and handles path text. Open stores the path and flags
 * and puts the descriptor in a counted holder, from which the reading, writing, seeking and sizing
 * calls fetch it. Close needs the stored flags and path to decide on deletion and carry it out.
 * The static functions keep no state; those that ask the system something convert the path to
 * UTF-8 first.
 */
#include "QSFramework/Utilities/Storage/File.h"

#include <algorithm>
#include <cstdint>

#include "Platform/Directory.h"
#include "Platform/File.h"

namespace QS {
namespace {

constexpr WChar kBackslash = '\\';
constexpr WChar kSlash = '/';

NString Utf8(const WString& text) { return text.ToUtf8(); }

bool IsFolderSeparator(WChar unit)
{
    // Where the system separator is a backslash, a slash is an ordinary character here, so "a/b"
    // has no folder part.
    return unit == kBackslash || (Platform::kPathSeparator == '/' && unit == kSlash);
}

int32_t LastFolderSeparator(const WString& path)
{
    // The index is signed, so an empty path starts at -1, skips the loop and answers -1.
    for (int32_t i = path.GetLength() - 1; i >= 0; --i)
        if (IsFolderSeparator(path.GetString()[i]))
            return i;
    return -1;
}

int32_t LastIndexOf(const WString& text, WChar unit)
{
    for (int32_t i = text.GetLength() - 1; i >= 0; --i)
        if (text.GetString()[i] == unit)
            return i;
    return -1;
}

// The folder with the system's separator and the name after it.
WString Join(const WString& folder, const WString& name)
{
    WString path = folder;
    // Added even when the folder ends with a separator: on Linux "a/" and "b" give "a//b".
    path.AppendChar(static_cast<WChar>(Platform::kPathSeparator));
    path.Append(name);
    return path;
}

} // namespace

File::File() = default;

File::File(const WString& folder, const WString& name, uint32_t flags)
{
    // The result is dropped, so a caller learns of a failed open from IsOpen. An override of Open
    // in a derived class is not reached from a constructor.
    Open(folder, name, flags);
}

File::~File()
{
    Close();
}

Result File::Open(const WString& folder, const WString& name, uint32_t flags)
{
    if (IsOpen())
        return QS_S_FALSE;
    if (!name.IsEmpty()) {
        mName = name;
        mPath = Join(folder, name);
    } else {
        if (folder.IsEmpty())
            QS_THROW(RuntimeError, "invalid pathname");
        mPath = folder;
    }
    // Path and flags are stored before the attempt and stay after a failed one.
    mFlags = flags;
    Platform::FileOpenMode mode;
    mode.readWrite = (flags & kReadWrite) != 0;
    mode.create = (flags & kCreate) != 0;
    mode.exclusive = (flags & kExclusive) != 0;
    const int descriptor = Platform::OpenFile(Utf8(mPath).GetString(), mode);
    // Zero is a valid descriptor. A holder is made only on success, which lets IsOpen test for the
    // holder alone.
    if (descriptor >= 0)
        mDescriptor = new LHolder<int>(descriptor);
    return IsOpen() ? QS_S_OK : QS_E_FAIL;
}

Result File::Close()
{
    // While other copies share the descriptor, closing is theirs to do.
    if (IsOpen() && mDescriptor->GetRefCount() == 1) {
        // The order matters: the descriptor is read from the holder before the holder is dropped,
        // and the file is closed before it is deleted, since some systems refuse to delete an open
        // file.
        Platform::CloseFile(mDescriptor->GetValue());
        if (mFlags & kDeleteOnClose)
            Platform::RemoveFile(Utf8(mPath).GetString());
        mDescriptor.Reset();
    }
    return QS_S_OK;
}

void File::SeekForAccess(int32_t offset) const
{
    if (Platform::SeekFile(Descriptor(), offset, 0) != offset)
        QS_THROW(RuntimeError, "lseek");
}

int32_t File::Read(void* destination, int32_t count, int32_t offset)
{
    if (offset != -1)
        SeekForAccess(offset);
    // A negative count fails without a call, because cast to size_t it would become a huge length.
    const int64_t got = count < 0 ? -1 : Platform::ReadFile(Descriptor(), destination, static_cast<size_t>(count));
    if (got < 0)
        QS_THROW(RuntimeError, "read");
    return static_cast<int32_t>(got);
}

int32_t File::Write(const void* source, int32_t count, int32_t offset)
{
    // A File never opened also stops here: its flags are 0x10000, which lack the 0x20000 bit.
    if ((mFlags & kReadWrite) == 0)
        QS_THROW(RuntimeError, "file is read only");
    if (offset != -1)
        SeekForAccess(offset);
    // The number written is returned without being compared with count, so a short write is the
    // caller's to notice.
    const int64_t put = count < 0 ? -1 : Platform::WriteFile(Descriptor(), source, static_cast<size_t>(count));
    if (put < 0)
        QS_THROW(RuntimeError, "write");
    return static_cast<int32_t>(put);
}

int32_t File::Seek(int32_t offset, int32_t origin)
{
    const int64_t position = Platform::SeekFile(Descriptor(), offset, origin);
    // A position above 2147483647 does not fit the result and also answers -1.
    return position < 0 || position > INT32_MAX ? -1 : static_cast<int32_t>(position);
}

int32_t File::GetLength() const
{
    if (!IsOpen())
        return 0;
    const int64_t size = Platform::GetFileSize(Descriptor());
    if (size < 0)
        QS_THROW(RuntimeError, "fstat");
    return static_cast<int32_t>(size);
}

int32_t File::Trunc(int32_t size)
{
    if ((mFlags & kReadWrite) == 0)
        QS_THROW(RuntimeError, "file is read only");
    if (!Platform::SetFileSize(Descriptor(), size))
        QS_THROW(RuntimeError, "ftruncate");
    return 0;
}

Result File::CreateDirectories(const WString& path)
{
    const NString utf8 = Utf8(path);
    switch (Platform::GetPathKind(utf8.GetString())) {
    case Platform::PathKind::Folder:
        return QS_S_FALSE;
    case Platform::PathKind::Missing:
        break;
    default:
        return QS_E_FAIL;
    }
    // Every level is tried; one that exists already simply fails to be made.
    const char* text = utf8.GetString();
    // Starts at 1 so that a leading separator does not yield an empty name. "a/b/c" makes "a",
    // then "a/b"; the call after the loop makes the full path.
    for (int32_t i = 1; i < utf8.GetLength(); ++i)
        if (text[i] == '\\' || text[i] == '/')
            Platform::MakeFolder(std::string_view(text, static_cast<size_t>(i)));
    Platform::MakeFolder(text);
    // The results of the single steps are ignored; only this final look decides.
    return FolderExists(path) ? QS_S_OK : QS_E_FAIL;
}

bool File::FileExists(const WString& path)
{
    const Platform::PathKind kind = Platform::GetPathKind(Utf8(path).GetString());
    return kind == Platform::PathKind::File || kind == Platform::PathKind::Other;
}

bool File::FolderExists(const WString& path)
{
    // Kept in a variable because the view below points into its text.
    NString utf8 = Utf8(path);
    std::string_view text(utf8.GetString(), static_cast<size_t>(utf8.GetLength()));
    // A trailing separator is dropped, except from a root: "/" or a drive's "C:\".
    const bool driveRoot = text.size() == 3 && text[1] == ':';
    // Only one separator goes: on Linux "dir//" is looked up as "dir/".
    if (text.size() > 1 && !driveRoot && IsFolderSeparator(static_cast<WChar>(text.back())))
        text.remove_suffix(1);
    return Platform::GetPathKind(text) == Platform::PathKind::Folder;
}

bool File::PathExists(const WString& path)
{
    return Platform::GetPathKind(Utf8(path).GetString()) != Platform::PathKind::Missing;
}

int32_t File::FindFiles(const WString& folder, const WString& pattern, StringArrayT<WChar, char>& files)
{
    // Emptied before the checks, so a missing folder leaves no entries from an earlier search.
    files.RemoveAll();
    if (!FolderExists(folder))
        return QS_E_NOTIMPL;
    std::vector<std::string> names;
    const Platform::ListResult result = Platform::ListFiles(Utf8(folder).GetString(), Utf8(pattern).GetString(), names);
    // The folder can vanish between the check above and the listing.
    if (result == Platform::ListResult::NoFolder)
        return QS_E_NOTIMPL;
    for (const std::string& name : names)
        files.Add(Join(folder, WString(name.c_str())));
    return result == Platform::ListResult::Ok ? static_cast<int32_t>(files.GetCount()) : QS_E_FAIL;
}

WString File::GetLongPath(const WString& path)
{
    return WString(Platform::LongPath(Utf8(path).GetString()).c_str());
}

WString File::GetFolder(const WString& path)
{
    const int32_t separator = LastFolderSeparator(path);
    return separator < 0 ? path : path.Mid(0, separator);
}

WString File::GetFileName(const WString& path)
{
    // Both characters count on every system, unlike in GetFolder. The later one wins: "a\b/c"
    // gives "c".
    const int32_t separator = std::max(LastIndexOf(path, kBackslash), LastIndexOf(path, kSlash));
    if (separator < 0 || separator == path.GetLength() - 1)
        return path;
    return path.MidFrom(separator + 1);
}

WString File::RemoveExtension(const WString& path)
{
    const int32_t dot = LastIndexOf(path, static_cast<WChar>('.'));
    // "name.tar.gz" has its last dot at index 8 and becomes "name.tar".
    return dot > 0 ? path.Mid(0, dot) : path;
}

bool File::EndsWithSeparator(const WString& path)
{
    // The empty test comes first, as the last index would otherwise be -1.
    return !path.IsEmpty() && IsFolderSeparator(path.GetString()[path.GetLength() - 1]);
}

WString File::MakeValidFileName(const WString& name)
{
    WString valid = name;
    // Separators are replaced too, so this takes a bare name and not a path: "a/b?.txt" becomes
    // "a_b_.txt".
    valid.ReplaceAny(QSW("\\/:*?\"<>|&;,^()"), static_cast<WChar>('_'));
    return valid;
}

} // namespace QS
