#include <mutex>
#include <string>

#include "Platform/DebugOutput.h"
#include "Platform/Posix/Graphics/Utf16.h"
#include "Platform/Windowing.h"

namespace Platform {

namespace {

std::mutex gRecorderLock;
MessageBoxRecorder gRecorder;

} // namespace

void ShowMessageBox(WindowHandle /*owner*/, const std::u16string& caption, const std::u16string& text)
{
    MessageBoxRecorder recorder;
    {
        std::lock_guard<std::mutex> lock(gRecorderLock);
        recorder = gRecorder;
    }
    // Called outside the lock, so a recorder may show a box of its own or remove itself.
    if (recorder) {
        recorder(caption, text);
        return;
    }
    // A stray surrogate comes out as U+FFFD: a message about a failure must come out whole.
    std::string line = "Message box: ";
    Imaging::AppendUtf8(line, caption);
    line += ": ";
    Imaging::AppendUtf8(line, text);
    line += '\n';
    WriteDebugOutput(line);
}

void SetMessageBoxRecorder(MessageBoxRecorder recorder)
{
    std::lock_guard<std::mutex> lock(gRecorderLock);
    gRecorder = std::move(recorder);
}

} // namespace Platform
