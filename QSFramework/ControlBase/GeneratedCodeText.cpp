/*
 * Guards what goes into generated source: it escapes bytes for a string literal, checks names
 * against a small ASCII grammar and writes the finished file. The checks only answer yes or no, so
 * a caller asks them before it builds the text. Type names go through a recursive scanner with one
 * position that only moves forward; a failed step fails the whole check, so nothing is rewound.
 * Writing first compares with the present file if asked to, then replaces it.
 */
#include "QSFramework/ControlBase/GeneratedCodeText.h"

#include <string>
#include <system_error>

#include "Platform/File.h"

namespace QS {

namespace {

// Plain range checks do not depend on the locale, and a byte of a multi-byte UTF-8 character,
// negative where char is signed, simply fails them.
bool IsAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool IsIdentifierStart(char c)
{
    return IsAsciiLetter(c) || c == '_';
}

bool IsIdentifierPart(char c)
{
    return IsIdentifierStart(c) || IsAsciiDigit(c);
}

// Recursive descent over the type-name grammar. Template arguments nest; the depth is
// bounded so a hostile class list cannot exhaust the stack.
class TypeNameScanner {
public:
    explicit TypeNameScanner(std::string_view text) : mText(text) {}

    bool ScanWhole()
    {
        // The end test refuses leftovers: "LButton x" scans as a type up to the blank, then fails
        // because the position is 7 and the size 9.
        return ScanType(0) && mPosition == mText.size();
    }

private:
    static constexpr int kMaxDepth = 32;

    bool At(char c) const { return mPosition < mText.size() && mText[mPosition] == c; }
    bool AtScope() const { return mText.substr(mPosition, 2) == "::"; }

    void SkipBlanks()
    {
        while (At(' '))
            ++mPosition;
    }

    bool ScanIdentifier()
    {
        if (mPosition >= mText.size() || !IsIdentifierStart(mText[mPosition]))
            return false;
        while (mPosition < mText.size() && IsIdentifierPart(mText[mPosition]))
            ++mPosition;
        return true;
    }

    bool ScanNumber()
    {
        const size_t start = mPosition;
        while (mPosition < mText.size() && IsAsciiDigit(mText[mPosition]))
            ++mPosition;
        return mPosition > start;
    }

    // One template argument: a number or a type name.
    bool ScanArgument(int depth)
    {
        // A digit cannot start an identifier, so one character decides. "3x" reads as the number
        // 3, and the x then fails the test for '>' or ','.
        if (mPosition < mText.size() && IsAsciiDigit(mText[mPosition]))
            return ScanNumber();
        return ScanType(depth);
    }

    // '<' arguments '>' after a component; "<>" is allowed, as C++ allows it.
    bool ScanTemplateArguments(int depth)
    {
        // The outermost list has depth 0, so 32 nested lists pass and the thirty-third is refused.
        if (depth >= kMaxDepth)
            return false;
        ++mPosition; // '<'
        SkipBlanks();
        if (At('>')) {
            ++mPosition;
            return true;
        }
        for (;;) {
            if (!ScanArgument(depth + 1))
                return false;
            SkipBlanks();
            if (At('>')) {
                ++mPosition;
                return true;
            }
            if (!At(','))
                return false;
            // An argument must follow the comma, so "A<int,>" fails in ScanArgument at the '>'.
            ++mPosition;
            SkipBlanks();
        }
    }

    bool ScanType(int depth)
    {
        if (AtScope())
            mPosition += 2;
        for (;;) {
            if (!ScanIdentifier())
                return false;
            // A scope may follow the closing '>', as in "A<int>::B", and the loop then needs
            // another identifier, so a trailing "::" fails.
            if (At('<') && !ScanTemplateArguments(depth))
                return false;
            if (!AtScope())
                return true;
            mPosition += 2;
        }
    }

    // Only a view, so the scanned text must outlive the scanner. The position never passes its
    // end; AtScope relies on that, as substr throws for a start beyond the size.
    std::string_view mText;
    size_t mPosition = 0;
};

std::string Utf8Of(const WString& text)
{
    const NString utf8 = text.ToUtf8();
    return std::string(utf8.GetString(), static_cast<size_t>(utf8.GetLength()));
}

WString WideOf(const std::string& utf8)
{
    WString text;
    // A reason is shown to a person: what converts is better than nothing.
    static_cast<void>(text.AssignUtf8(utf8.data(), static_cast<int32_t>(utf8.size())));
    return text;
}

// The whole current content, or false when the file cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    const int descriptor = Platform::OpenFile(path, Platform::FileOpenMode{});
    if (descriptor < 0)
        return false;
    // Cleared only once the file is open. After a failed read it holds the part read so far, so
    // the content counts only when the answer is true.
    bytes.clear();
    char buffer[16384];
    bool ok = true;
    for (;;) {
        const int64_t read = Platform::ReadFile(descriptor, buffer, sizeof buffer);
        if (read < 0) {
            ok = false;
            break;
        }
        if (read == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(read));
    }
    Platform::CloseFile(descriptor);
    return ok;
}

} // namespace

std::string CppStringLiteralBody(std::string_view bytes)
{
    std::string literal;
    literal.reserve(bytes.size());
    char previous = '\0';
    for (const char c : bytes) {
        // Unsigned, because bytes from 0x80 up would otherwise be negative where char is signed
        // and pass for control characters; they are copied unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            literal.push_back('\\');
            literal.push_back(c);
        } else if (c == '?' && previous == '?') {
            literal += "\\?";
        } else if (byte < 0x20 || byte == 0x7F) {
            // The digits are bits 7-6, 5-3 and 2-0 of the byte: 0x0A gives \012 and 0x7F gives
            // \177.
            literal.push_back('\\');
            literal.push_back(static_cast<char>('0' + ((byte >> 6) & 7)));
            literal.push_back(static_cast<char>('0' + ((byte >> 3) & 7)));
            literal.push_back(static_cast<char>('0' + (byte & 7)));
        } else {
            literal.push_back(c);
        }
        previous = c;
    }
    return literal;
}

bool IsCppIdentifier(std::string_view text)
{
    if (text.empty() || !IsIdentifierStart(text.front()))
        return false;
    for (const char c : text)
        if (!IsIdentifierPart(c))
            return false;
    return true;
}

bool IsCppTypeName(std::string_view text)
{
    return TypeNameScanner(text).ScanWhole();
}

bool IsGeneratedClassName(std::string_view text)
{
    return text.size() >= 2 && text.front() == 'L' && IsCppIdentifier(text);
}

Result WriteGeneratedFile(const WString& path, std::string_view text, bool leaveWhenEqual, WString& reason)
{
    const std::string nativePath = Utf8Of(path);
    if (leaveWhenEqual) {
        // A file that cannot be read is simply replaced; the write says whether it can be.
        std::string current;
        if (ReadWholeFile(nativePath, current) && current == text)
            return QS_S_FALSE;
    }
    const int error = Platform::ReplaceFileContents(nativePath, text);
    if (error != 0) {
        // The error number is read as an errno value. This is the one path that sets the reason.
        reason = WideOf("Cannot write \"" + nativePath + "\": " + std::generic_category().message(error));
        return QS_E_FAIL;
    }
    return QS_S_OK;
}

} // namespace QS
