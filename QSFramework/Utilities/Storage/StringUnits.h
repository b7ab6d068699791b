#pragma once
// A wide string's code units as the standard library's types, for code that walks them
// or hands them to the platform layer.
#include <cstddef>
#include <span>
#include <string>

#include "QSFramework/Utilities/Storage/StringT.h"

namespace QS {

inline std::span<const WChar> UnitsOf(const WString& text)
{
    return {text.GetString(), static_cast<size_t>(text.GetLength())};
}

inline std::u16string ToU16String(const WString& text)
{
    return std::u16string(text.GetString(), static_cast<size_t>(text.GetLength()));
}

} // namespace QS
