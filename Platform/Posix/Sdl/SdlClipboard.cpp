#include "Platform/Posix/Sdl/SdlClipboard.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <string>
#include <utility>

namespace Platform {

namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The UTF-16 text before the first NUL of a block, as UTF-8; a lone surrogate becomes
// U+FFFD, since X11 carries only well-formed UTF-8.
std::string Utf8FromUtf16Block(const std::vector<uint8_t>& block)
{
    std::u16string units(block.size() / sizeof(char16_t), u'\0');
    std::memcpy(units.data(), block.data(), units.size() * sizeof(char16_t));
    std::string out;
    for (size_t i = 0; i < units.size() && units[i] != 0; ++i) {
        const char16_t unit = units[i];
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] < 0xE000) {
            AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (unit >= 0xD800 && unit < 0xE000) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

std::string TextBeforeNul(const std::vector<uint8_t>& block)
{
    size_t length = 0;
    while (length < block.size() && block[length] != 0)
        ++length;
    return std::string(reinterpret_cast<const char*>(block.data()), length);
}

// Another program's UTF-8 as UTF-16; an ill-formed sequence becomes U+FFFD.
std::u16string Utf16FromUtf8(const std::string& text)
{
    std::u16string out;
    size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // Continuation bytes, the lead's payload bits, and the least value that needs
        // this length (shorter forms are ill-formed).
        struct Lead {
            unsigned char mask;
            unsigned char value;
            size_t extra;
            char32_t least;
        };
        static constexpr Lead kLeads[] = {
            {0x80, 0x00, 0, 0}, {0xE0, 0xC0, 1, 0x80}, {0xF0, 0xE0, 2, 0x800}, {0xF8, 0xF0, 3, 0x10000}};
        const Lead* form = nullptr;
        for (const Lead& candidate : kLeads) {
            if ((lead & candidate.mask) == candidate.value) {
                form = &candidate;
                break;
            }
        }
        if (form == nullptr) {
            out.push_back(static_cast<char16_t>(kReplacement));
            ++i;
            continue;
        }
        const size_t extra = form->extra;
        const char32_t least = form->least;
        char32_t c = lead & static_cast<unsigned char>(~form->mask & 0x7F);
        size_t taken = 1;
        while (taken <= extra && i + taken < text.size() && (static_cast<unsigned char>(text[i + taken]) & 0xC0) == 0x80) {
            c = (c << 6) | (static_cast<unsigned char>(text[i + taken]) & 0x3F);
            ++taken;
        }
        i += taken;
        if (taken != extra + 1 || c < least || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            out.push_back(static_cast<char16_t>(kReplacement));
        } else if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

// SDL's text now; empty when there is none or it cannot be read.
std::string ClipboardText()
{
    char* text = SDL_GetClipboardText();
    if (text == nullptr)
        return {};
    std::string copy(text);
    SDL_free(text);
    return copy;
}

bool IsTextFormat(uint32_t format)
{
    return format == kClipboardText || format == kClipboardUnicodeText;
}

} // namespace

SdlClipboard::SdlClipboard(std::function<void(WindowHandle)> sendDestroy) : mSendDestroy(std::move(sendDestroy)) {}

uint32_t SdlClipboard::GetSequenceNumber()
{
    if (!mHeld && !mOwnerNow)
        ++mSequence;
    return mSequence;
}

bool SdlClipboard::IsFormatAvailable(uint32_t format)
{
    if (format == kClipboardPrivateFirst)
        return mClaimed;
    if (!IsTextFormat(format))
        return false;
    if (mPending.count(format) != 0)
        return true;
    // SDL tells no empty text from none: both mean no text here.
    return !mClaimed && SDL_HasClipboardText() == SDL_TRUE;
}

bool SdlClipboard::Open(WindowHandle owner)
{
    if (mOpen)
        return false;
    mOpen = true;
    mOpenOwner = owner;
    mEmptiedInOpen = false;
    return true;
}

bool SdlClipboard::Close()
{
    if (!mOpen)
        return false;
    bool cleared = true;
    // Emptied and nothing put: the clipboard holds nothing of anyone's.
    if (mEmptiedInOpen && mPending.empty()) {
        cleared = SDL_SetClipboardText("") == 0;
        NoteOwnWrite();
    }
    mOpen = false;
    mOpenOwner = nullptr;
    mEmptiedInOpen = false;
    return cleared;
}

bool SdlClipboard::Empty()
{
    if (!mOpen)
        return false;
    // Told before the new owner takes over, also when it takes the clipboard from itself.
    if (mOwner != nullptr)
        mSendDestroy(mOwner);
    mOwner = mOpenOwner;
    mPending.clear();
    mClaimed = false;
    mHeld = true;
    mEmptiedInOpen = true;
    ++mSequence;
    return true;
}

bool SdlClipboard::SetData(uint32_t format, const std::vector<uint8_t>* data)
{
    if (!mOpen)
        return false;
    if (format == kClipboardPrivateFirst) {
        // Only this program's cache has the value: the clipboard is taken with no text.
        if (SDL_SetClipboardText("") != 0)
            return false;
        NoteOwnWrite();
        mClaimed = true;
        mPending[format] = {};
        ++mSequence;
        return true;
    }
    // Text can only go out with its bytes: nothing renders a format later.
    if (!IsTextFormat(format) || data == nullptr)
        return false;
    const std::string utf8 = format == kClipboardUnicodeText ? Utf8FromUtf16Block(*data) : TextBeforeNul(*data);
    // Both formats stand for one SDL text: the second form of the same text is not
    // written again.
    const uint32_t other = format == kClipboardUnicodeText ? kClipboardText : kClipboardUnicodeText;
    auto written = mPending.find(other);
    const bool same = written != mPending.end() &&
                      (other == kClipboardUnicodeText ? Utf8FromUtf16Block(written->second) : TextBeforeNul(written->second)) ==
                          utf8;
    if (!same) {
        if (SDL_SetClipboardText(utf8.c_str()) != 0)
            return false;
        NoteOwnWrite();
    }
    mClaimed = false;
    mPending[format] = *data;
    ++mSequence;
    return true;
}

bool SdlClipboard::GetData(uint32_t format, std::vector<uint8_t>& out)
{
    if (!mOpen || !IsTextFormat(format))
        return false;
    auto pending = mPending.find(format);
    if (pending != mPending.end()) {
        out = pending->second;
        return true;
    }
    if (mClaimed)
        return false;
    const std::string text = ClipboardText();
    if (text.empty())
        return false;
    if (format == kClipboardText) {
        out.assign(text.begin(), text.end());
        out.push_back(0);
        return true;
    }
    const std::u16string wide = Utf16FromUtf8(text);
    out.assign((wide.size() + 1) * sizeof(char16_t), 0);
    std::memcpy(out.data(), wide.data(), wide.size() * sizeof(char16_t));
    return true;
}

void SdlClipboard::OnClipboardUpdate()
{
    ++mSequence;
    mHeld = false;
    mClaimed = false;
    mPending.clear();
    // Another program took the clipboard from our window.
    if (mOwner != nullptr) {
        const WindowHandle previous = mOwner;
        mOwner = nullptr;
        mSendDestroy(previous);
    }
}

void SdlClipboard::OnWindowDestroyed(WindowHandle window)
{
    if (mOwner == window)
        mOwner = nullptr;
    if (mOpenOwner == window)
        mOpenOwner = nullptr;
}

void SdlClipboard::FollowOwnerChanges(std::function<unsigned long()> ownerNow)
{
    mOwnerNow = std::move(ownerNow);
}

void SdlClipboard::OnOwnerChanged(unsigned long owner)
{
    // Our own write, whose number moved when it was made.
    if (owner != 0 && owner == mOwnOwner)
        return;
    ++mSequence;
}

void SdlClipboard::NoteOwnWrite()
{
    if (mOwnerNow)
        mOwnOwner = mOwnerNow();
}

} // namespace Platform
