#include "QSFramework/Utilities/Storage/TextTemplate.h"

#include <cstddef>

namespace QS {

namespace {

constexpr WChar kPercent = static_cast<WChar>('%');

// The kind a placeholder letter asks for; false for a letter that makes no placeholder.
bool PlaceholderKind(WChar letter, TemplateArgument::Kind& kind)
{
    switch (letter) {
    case static_cast<WChar>('u'):
        kind = TemplateArgument::Kind::Unsigned;
        return true;
    case static_cast<WChar>('d'):
    case static_cast<WChar>('i'):
        kind = TemplateArgument::Kind::Signed;
        return true;
    case static_cast<WChar>('s'):
        kind = TemplateArgument::Kind::String;
        return true;
    default:
        return false;
    }
}

} // namespace

WString TemplateArgument::ToText() const
{
    switch (mKind) {
    case Kind::Unsigned:
        return WString(mUnsigned, -1);
    case Kind::Signed:
        return WString(mSigned, -1);
    case Kind::String:
        break;
    }
    return mText;
}

WString FillTextTemplate(const WString& text, std::span<const TemplateArgument> arguments)
{
    const WChar* units = text.GetString();
    const size_t length = static_cast<size_t>(text.GetLength());
    size_t nextArgument = 0;
    WString filled;
    // Runs of plain text are copied whole rather than unit by unit.
    size_t runStart = 0;
    const auto flushRun = [&](size_t end) {
        if (end > runStart)
            filled.Append(text.Mid(static_cast<int32_t>(runStart), static_cast<int32_t>(end - runStart)));
    };
    size_t at = 0;
    while (at < length) {
        if (units[at] != kPercent || at + 1 == length) {
            ++at;
            continue;
        }
        const WChar letter = units[at + 1];
        TemplateArgument::Kind kind{};
        if (PlaceholderKind(letter, kind) && nextArgument < arguments.size() &&
            arguments[nextArgument].GetKind() == kind) {
            flushRun(at);
            filled.Append(arguments[nextArgument].ToText());
            ++nextArgument;
            runStart = at + 2;
        }
        // Either way the pair is passed over whole, so the second "%" of "%%" starts
        // nothing.
        at += 2;
    }
    flushRun(length);
    return filled;
}

} // namespace QS
