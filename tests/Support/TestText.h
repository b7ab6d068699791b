#pragma once
// Text conversions the tests use to build, compare and report the framework's wide
// strings: UTF-8 both ways, as the framework converts (a lone surrogate becomes U+FFFD).
#include <cstddef>
#include <string>
#include <string_view>

#include "QSFramework/Utilities/Storage/StringT.h"

namespace TestSupport {

inline std::string Utf8(const QS::WString& text)
{
    const QS::NString utf8 = text.ToUtf8();
    return std::string(utf8.GetString(), static_cast<size_t>(utf8.GetLength()));
}
inline std::string Utf8(std::u16string_view text)
{
    return Utf8(QS::WString(std::u16string(text).c_str()));
}
// Literals and the framework's own constants, which would otherwise fit both above.
inline std::string Utf8(const char16_t* text)
{
    return Utf8(std::u16string_view(text));
}

inline QS::WString Wide(std::string_view utf8)
{
    QS::WString text;
    text.AssignUtf8(utf8.data(), static_cast<int32_t>(utf8.size()));
    return text;
}
inline QS::WString Wide(std::u16string_view text)
{
    return QS::WString(std::u16string(text).c_str());
}
inline QS::WString Wide(const char16_t* text)
{
    return QS::WString(text);
}

} // namespace TestSupport
