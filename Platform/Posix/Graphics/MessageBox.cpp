#include <mutex>
#include <string>

#include "Platform/DebugOutput.h"
#include "Platform/Posix/Graphics/HeadlessMessageBox.h"
#include "Platform/Posix/Graphics/Utf16.h"
#include "Platform/WindowSystem.h"
#include "Platform/Windowing.h"

namespace Platform {

namespace {

std::mutex gRecorderLock;
MessageBoxRecorder gRecorder;

MessageBoxRecorder CurrentRecorder()
{
    std::lock_guard<std::mutex> lock(gRecorderLock);
    return gRecorder;
}

} // namespace

void RecordOrLogMessageBox(const std::u16string& caption, const std::u16string& text)
{
    // Called outside the lock, so a recorder may show a box of its own or remove itself.
    if (const MessageBoxRecorder recorder = CurrentRecorder()) {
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

void ShowMessageBox(WindowHandle owner, const std::u16string& caption, const std::u16string& text)
{
    if (const MessageBoxRecorder recorder = CurrentRecorder()) {
        recorder(caption, text);
        return;
    }
    // On a display the user sees it there; the headless system logs it.
    GetWindowSystem().MessageBox(owner, text, caption, kBoxOk | kBoxIconError);
}

void SetMessageBoxRecorder(MessageBoxRecorder recorder)
{
    std::lock_guard<std::mutex> lock(gRecorderLock);
    gRecorder = std::move(recorder);
}

} // namespace Platform
