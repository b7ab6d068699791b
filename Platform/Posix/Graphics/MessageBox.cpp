#include <mutex>
#include <string>

#include "Platform/DebugOutput.h"
#include "Platform/Windowing.h"

namespace Platform {

namespace {

std::mutex gRecorderLock;
MessageBoxRecorder gRecorder;

// UTF-8 for the debug line. A stray surrogate becomes U+FFFD: a message about a failure
// must still come out whole.
void AppendUtf8(std::string& out, const std::u16string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
}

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
    std::string line = "Message box: ";
    AppendUtf8(line, caption);
    line += ": ";
    AppendUtf8(line, text);
    line += '\n';
    WriteDebugOutput(line);
}

void SetMessageBoxRecorder(MessageBoxRecorder recorder)
{
    std::lock_guard<std::mutex> lock(gRecorderLock);
    gRecorder = std::move(recorder);
}

} // namespace Platform
