#include "QSFramework/Application/DebugConsoleOption.h"

#include <limits>

#include "QSFramework/System/DebugOutput.h"

namespace QS {

namespace {

constexpr std::string_view kSwitch = "-DEBUG_CONSOLE";
constexpr std::string_view kSwitchWithValue = "-DEBUG_CONSOLE:";

// The C locale's toupper, byte by byte: bytes of multi-byte characters stay as they are.
std::string UpperCaseBytes(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

bool IsCSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// atoi's reading: leading white space, a sign, then digits up to the first non-digit.
// Saturates where atoi would overflow.
int32_t ReadDecimal(std::string_view text)
{
    size_t i = 0;
    while (i < text.size() && IsCSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > kLimit)
            value = kLimit;
    }
    if (negative)
        return static_cast<int32_t>(-value);
    return static_cast<int32_t>(value > kLimit - 1 ? kLimit - 1 : value);
}

} // namespace

DebugConsoleSetup ParseDebugConsoleOption(std::string_view commandLineUtf8)
{
    DebugConsoleSetup setup;
    const std::string upper = UpperCaseBytes(commandLineUtf8);
    if (upper.find(kSwitch) == std::string::npos)
        return setup;

    const size_t valueAt = upper.find(kSwitchWithValue);
    if (valueAt == std::string::npos) {
        setup.kind = DebugConsoleSetup::Kind::Console;
        return setup;
    }
    const size_t start = valueAt + kSwitchWithValue.size();
    size_t end = upper.find(' ', start);
    if (end == std::string::npos)
        end = upper.size();
    // The second colon is looked for past the value's end too: a port followed by a
    // space and more text then reads as its digits, with no host.
    size_t colon = upper.find(':', start);
    if (colon == std::string::npos)
        colon = end;
    if (colon <= start + 1)
        return setup;

    setup.kind = DebugConsoleSetup::Kind::Network;
    setup.portBegin = start;
    setup.portEnd = colon;
    setup.port = ReadDecimal(std::string_view(upper).substr(start, colon - start));
    if (colon + 1 < end) {
        setup.hostBegin = colon + 1;
        setup.hostEnd = end;
        setup.host = upper.substr(colon + 1, end - colon - 1);
    }
    return setup;
}

void ApplyDebugConsoleOption(const DebugConsoleSetup& setup, DebugOutput& record)
{
    switch (setup.kind) {
    case DebugConsoleSetup::Kind::None:
        return;
    case DebugConsoleSetup::Kind::Console:
        OpenDebugConsole(record);
        return;
    case DebugConsoleSetup::Kind::Network:
        record.SetDestination(setup.host.empty() ? record.GetHostName() : setup.host, setup.port);
        return;
    }
}

} // namespace QS
