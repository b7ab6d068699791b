#pragma once
// Whether a program file is safe for a privileged process to start: the file and every
// folder above it belong to the administrator or to this process's own user, and no
// one else may write them, so no one else can have put or swapped the program there.
// A folder of the administrator's with the sticky bit (the temporary folder) counts
// as safe: no one else may replace what lies below it.
//
// The check opens the file and holds it open, and the program is started from that
// open file (Process::Start with a TrustedProgram), so what runs is what was checked,
// even if the path names something else by then.
//
//   Platform::TrustedProgram program;
//   std::string reason;
//   if (Platform::OpenTrustedProgram(path, program, reason) != Platform::FileTrustStatus::Trusted)
//       log(reason);
//   else
//       process.Start(program, {path, "DeviceID=..."});
//
// Paths are UTF-8 and absolute; a backslash is a separator, as in File.h.
#include <string>
#include <string_view>

namespace Platform {

enum class FileTrustStatus {
    Trusted,
    Missing,     // the file or a folder above it does not exist
    NotAProgram, // not an absolute path, or not a regular file that may be run
    Untrusted,   // it or a folder above it belongs to another user, or another may write it
    Failed,      // the system would not say
};

// An open, checked program file. Move-only; closing it ends nothing already started.
class TrustedProgram {
public:
    TrustedProgram() = default;
    ~TrustedProgram();
    TrustedProgram(TrustedProgram&& other) noexcept;
    TrustedProgram& operator=(TrustedProgram&& other) noexcept;
    TrustedProgram(const TrustedProgram&) = delete;
    TrustedProgram& operator=(const TrustedProgram&) = delete;

    bool IsOpen() const { return mHandle >= 0; }
    // The path the file was found by, with links resolved.
    const std::string& GetPath() const { return mPath; }
    // The system's handle, for the process facility.
    intptr_t GetHandle() const { return mHandle; }
    void Close();

private:
    friend FileTrustStatus OpenTrustedProgram(std::string_view, TrustedProgram&, std::string&);

    intptr_t mHandle = -1;
    std::string mPath;
};

// Opens the program and checks it and the folders above it. On anything but Trusted
// `program` stays closed and `reason` says in one line what was refused.
FileTrustStatus OpenTrustedProgram(std::string_view path, TrustedProgram& program, std::string& reason);

} // namespace Platform
