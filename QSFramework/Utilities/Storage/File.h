#pragma once
// A file of raw bytes named by a folder and a file name, read and written at explicit
// offsets, and the path utilities the system uses on file and folder names.
//
// Copies of a File share one open descriptor (and so one file position); the file is
// closed, and with kDeleteOnClose deleted, by the Close of the only holder left, which
// the destructor calls.
// Failures of the descriptor calls raise Runtime Error with the failing call's name
// ("lseek", "read", "write", "fstat", "ftruncate") or "file is read only".
//
//   QS::File file(folder, QSW("StringTables.h"), QS::File::kReadWrite | QS::File::kCreate);
//   file.Trunc(0);
//   file.Write(text.GetString(), text.GetLength(), 0);
//
// Paths may use backslashes, as code written for Windows gives them; the paths this
// class builds (Open's path, FindFiles's entries) use the system's own separator. On
// Linux the folder utilities take '/' as a separator as well as '\'.
//
// Threading: no lock; one owner uses a File (and its copies) from one thread.
#include <cstdint>

#include "QSFramework/ObjectBase/RefCountedObject.h"
#include "QSFramework/ObjectBase/Result.h"
#include "QSFramework/Utilities/Storage/StringArray.h"
#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

class File {
public:
    // Open flags.
    static constexpr uint32_t kNotOpened = 0x10000; // the flags of a File made without opening
    static constexpr uint32_t kReadWrite = 0x20000;
    static constexpr uint32_t kExclusive = 0x40000; // with kCreate: fail when the file exists
    static constexpr uint32_t kCreate = 0x80000;
    static constexpr uint32_t kDeleteOnClose = 0x100000;

    File();
    // Opens at once; "invalid pathname" from Open raises from here.
    File(const WString& folder, const WString& name, uint32_t flags);
    File(const File&) = default;
    File& operator=(const File&) = default;
    virtual ~File();

    // QS_S_OK when open afterwards, QS_S_FALSE when it was open already (nothing
    // changes), QS_E_FAIL when the open failed. An empty name opens the folder path
    // itself; both empty raise Runtime Error "invalid pathname".
    virtual Result Open(const WString& folder, const WString& name, uint32_t flags);
    // Closes when this is the last holder of the descriptor; while copies share it,
    // does nothing. Always QS_S_OK.
    virtual Result Close();
    // Bytes read (0 at the end); offset -1 reads at the current position.
    virtual int32_t Read(void* destination, int32_t count, int32_t offset);
    virtual int32_t Write(const void* source, int32_t count, int32_t offset);
    // origin 0 start, 1 current, 2 end; the new position, or -1 (never raises).
    virtual int32_t Seek(int32_t offset, int32_t origin);
    // The size in bytes; 0 when not open.
    int32_t GetLength() const;
    // Cuts or extends (with zero bytes) the file to `size`; 0.
    int32_t Trunc(int32_t size);

    bool IsOpen() const { return !mDescriptor.IsNull(); }
    const WString& GetName() const { return mName; }
    const WString& GetPath() const { return mPath; }
    uint32_t GetFlags() const { return mFlags; }

    // QS_S_FALSE when the path is a folder already, QS_E_FAIL when it names a file;
    // otherwise makes each missing level and answers QS_S_OK when the folder exists then.
    static Result CreateDirectories(const WString& path);
    // An existing path that is not a folder.
    static bool FileExists(const WString& path);
    static bool FolderExists(const WString& path);
    // Whether the system reports anything at the path: a file, a folder or another kind
    // of entry. A link counts by what it points to.
    static bool PathExists(const WString& path);
    // Empties `files`, then adds folder, separator and name for every file (not folder)
    // that matches the pattern. The count found; QS_E_NOTIMPL when the folder does not
    // exist; QS_E_FAIL when the listing broke off (what was found stays).
    static int32_t FindFiles(const WString& folder, const WString& pattern, StringArrayT<WChar, char>& files);
    static WString GetLongPath(const WString& path);
    // The text before the last separator; the whole path when it has none.
    static WString GetFolder(const WString& path);
    // The text after the last backslash or slash; the whole path when it has neither or
    // ends with one.
    static WString GetFileName(const WString& path);
    // The text before the last dot, unless that dot is the first character.
    static WString RemoveExtension(const WString& path);
    static bool EndsWithSeparator(const WString& path);
    // Each of \ / : * ? " < > | & ; , ^ ( ) replaced by an underscore.
    static WString MakeValidFileName(const WString& name);

private:
    int Descriptor() const { return mDescriptor.IsNull() ? -1 : mDescriptor->GetValue(); }
    // Moves to `offset` from the start; Runtime Error "lseek" when that fails.
    void SeekForAccess(int32_t offset) const;

    ConstRCPtr<LHolder<int>> mDescriptor;
    WString mName;
    WString mPath;
    uint32_t mFlags = kNotOpened;
};

} // namespace QS
