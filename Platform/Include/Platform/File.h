#pragma once
// Files of raw bytes, reached by descriptor as the C runtime's descriptor calls reach
// them. Paths are UTF-8; a backslash in a path is a separator, as in the paths that
// code written for Windows gives (so "C:\data\a.bin" and "dir\sub/x" both work).
//
// Each call reports failure by its result (-1 or false) and leaves the reason to
// errno-style inspection by no one: callers name the call that failed.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

struct FileOpenMode {
    bool readWrite = false; // otherwise read-only
    bool create = false;    // create when missing (read and write permission for everyone the umask allows)
    bool exclusive = false; // with create: fail when the file exists
};

// A descriptor, or -1. Always binary; others may open the file at the same time.
int OpenFile(std::string_view path, FileOpenMode mode);
void CloseFile(int descriptor);

// origin 0 start, 1 current, 2 end; the new position, or -1.
int64_t SeekFile(int descriptor, int64_t offset, int origin);
// Bytes moved (0 at the end of the file), or -1.
int64_t ReadFile(int descriptor, void* destination, size_t count);
int64_t WriteFile(int descriptor, const void* source, size_t count);
// The size in bytes, or -1.
int64_t GetFileSize(int descriptor);
// Cuts the file, or extends it with zero bytes.
bool SetFileSize(int descriptor, int64_t size);

bool RemoveFile(std::string_view path);

// Makes what was written through the descriptor durable before the file is put in place.
bool FlushFile(int descriptor);
// Puts the file at `source` in place of `target` in one step, replacing a file there: a
// reader finds the old file or the new one, never a mix.
bool ReplaceFile(std::string_view source, std::string_view target);

// Names a folder that a test makes a full disk of without mounting one: while a file
// ".full" is in it, replacing a file in or below it fails at the bytes with ENOSPC.
inline constexpr const char* kTestFullDiskVariable = "KOLDIVANT_TEST_FULL_DISK";

struct ReplaceFileOptions {
    // Permission bits the new file gets exactly; -1 gives what the umask leaves of
    // read and write for everyone, as for any new file.
    int permissions = -1;
    // Temporary files are named with this, then a unique part; empty gives "." and the
    // file's name and ".tmp-". A store that sweeps its own leftovers names its own.
    std::string_view temporaryPrefix;
};

// Makes `bytes` the whole content of the file at `path` so that no crash, of the
// process or of the machine, can leave a mix: the bytes go to a new temporary file in
// the same folder, every write and the close are checked, the file is flushed to disk
// and renamed over the old one, and the folder is flushed so that the rename lasts. A
// failure leaves the old file as it was and no temporary file, except a failed flush of
// the folder: the new file is then in place but may not outlast a machine crash.
// Temporary files of this name that a killed writer left are removed on the way, so
// they never pile up. 0, or the errno value of the step that failed (EIO when it set
// none).
int ReplaceFileContents(std::string_view path, std::string_view bytes, const ReplaceFileOptions& options = {});

// Several files replaced as one save, each the way ReplaceFileContents replaces one:
// Stage writes a file's bytes to a new temporary file beside it and flushes it to disk,
// Commit renames each over its target in staging order and flushes their folders.
// Nothing is in place before Commit, so a failure while staging leaves every target as
// it was. What was staged and not committed is removed with the set, and temporary
// files that a killed writer left beside a staged file are removed on the way.
//
//   Platform::StagedFiles files;
//   int error = files.Stage("skins/a.skn", a);
//   if (error == 0) error = files.Stage("skins/b.skn", b);
//   if (error == 0) error = files.Commit();
//
// Threading: one thread at a time.
class StagedFiles {
public:
    StagedFiles() = default;
    ~StagedFiles();
    StagedFiles(const StagedFiles&) = delete;
    StagedFiles& operator=(const StagedFiles&) = delete;

    // 0, or the errno value of the step that failed (EIO when it set none). A later
    // stage of the same path replaces the earlier one. A folder in the file's place is
    // refused here (EISDIR), before any other file is put in place.
    int Stage(std::string_view path, std::string_view bytes, const ReplaceFileOptions& options = {});
    // 0, or the errno value of the rename that failed (the files before it are in place
    // then, the rest removed) or of a folder's flush (every file is in place then, but
    // may not outlast a machine crash). The set is empty afterwards.
    int Commit();

    size_t GetCount() const { return mFiles.size(); }

private:
    struct Staged {
        int folderDescriptor = -1;
        std::string folder;
        std::string name;
        std::string temporary;
    };
    // Removes the temporary files from `first` on and closes every folder.
    void Release(size_t first);

    std::vector<Staged> mFiles;
};

} // namespace Platform
